/*
 * Detects windows that vanished from the X server by remembering their ids. The first gone() call
 * connects; later calls for an unknown title search the window tree, and once an id is in seen
 * they query that id alone. A title that was never found is reported as present, because it may
 * not have been created yet. Without a connection the answer is false throughout.
 */
#include "XWindowWatch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The property's value as bytes; empty when the window has none.
std::string propertyBytes(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    // The value points into the reply, so it is copied out before the reply is freed.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return "";
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

}  // namespace

void XWindowWatch::connect() {
    tried = true;
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!display || !*display || (platform && *platform && std::strcmp(platform, "xcb") != 0))
        return;
    int screen = 0;
    connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, which still has to be disconnected; the null
    // pointer then tells gone() and the destructor there is nothing to use.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen number that xcb_connect took from DISPLAY, as each screen has its own
    // root.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    root = it.data->root;
    const char* pidName = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(pidName)), pidName), nullptr);
    if (atom) pidAtom = atom->atom;
    std::free(atom);
}

XWindowWatch::~XWindowWatch() {
    if (connection) xcb_disconnect(connection);
}

bool XWindowWatch::gone(const std::string& name) {
    if (!tried) connect();
    if (!connection) return false;
    const auto known = seen.find(name);
    if (known == seen.end()) {
        const auto now = std::chrono::steady_clock::now();
        // The limit is shared by all titles: if a search for one runs at 0 ms, a call for another
        // at 40 ms returns false unsearched, and one at 100 ms searches.
        if (now - lastSearch < searchInterval) return false;
        lastSearch = now;
        if (const uint32_t id = find(name)) seen[name] = id;
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, known->second), &error);
    std::free(attributes);
    std::free(error);
    return !attributes;
}

// Walks the window tree level by level (a window manager puts each client
// window inside a frame of its own), asking for every level's titles and
// owners at once.
uint32_t XWindowWatch::find(const std::string& name) {
    const uint32_t pid = uint32_t(getpid());
    std::vector<xcb_window_t> level{root};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        // All requests go out before the first reply is read, so a level costs about one round
        // trip rather than one per window.
        for (xcb_window_t w : level) trees.push_back(xcb_query_tree(connection, w));
        std::vector<xcb_window_t> children;
        for (xcb_query_tree_cookie_t cookie : trees) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, cookie, nullptr);
            // A window may be destroyed between being listed and being queried; its subtree is
            // skipped.
            if (!tree) continue;
            const xcb_window_t* ids = xcb_query_tree_children(tree);
            children.insert(children.end(), ids, ids + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
        // Lengths count four-byte units: up to 4096 bytes of title, and 4 bytes for the process
        // id.
        for (xcb_window_t w : children)
            asked.emplace_back(xcb_get_property(connection, 0, w, XCB_ATOM_WM_NAME,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               xcb_get_property(connection, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        uint32_t found = 0;
        // Runs on after a match so that each reply is still collected and freed.
        for (size_t i = 0; i < asked.size(); ++i) {
            const std::string title = propertyBytes(connection, asked[i].first);
            const std::string owner = propertyBytes(connection, asked[i].second);
            uint32_t ownerPid = 0;
            // A missing or odd-sized property leaves ownerPid at 0, which does not match this
            // process.
            if (owner.size() == sizeof ownerPid) std::memcpy(&ownerPid, owner.data(), sizeof ownerPid);
            if (!found && pidAtom && title == name && ownerPid == pid) found = children[i];
        }
        if (found) return found;
        level = std::move(children);
    }
    return 0;
}
