#pragma once
// Asks the X server whether this process's top-level windows still exist.
// Qt does not notice when another client destroys one of its windows (as
// `xdotool windowclose` does): highgui then goes on reporting it visible,
// and the program would wait on a window nobody can see.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct xcb_connection_t;

class XWindowWatch {
public:
    XWindowWatch() = default;
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    // True when this process's window titled `name` was seen on the server
    // and exists no more. The first call connects to the X server when Qt
    // draws through one (DISPLAY set, no other Qt platform asked for);
    // without one every window counts as present.
    bool gone(const std::string& name);
    // Forgets the windows seen (they were destroyed by the program itself).
    void forget() { seen.clear(); }

private:
    void connect();
    // The id of this process's window titled `name`, 0 when there is none.
    uint32_t find(const std::string& name);

    bool tried = false;  // connect() was called
    xcb_connection_t* connection = nullptr;
    uint32_t root = 0, pidAtom = 0;
    std::map<std::string, uint32_t> seen;  // title -> window id
    // Windows not seen yet are looked for at most every searchInterval.
    std::chrono::steady_clock::time_point lastSearch;
    std::chrono::milliseconds searchInterval{100};
};
