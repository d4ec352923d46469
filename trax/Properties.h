// Named arguments of a TraX message (key=value pairs). Keeps the order in
// which keys were first set so that a message is written the same way every
// time; setting a key again replaces its value in place.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trax {

// Longest key the protocol accepts.
constexpr size_t TRAX_MAX_KEY_LENGTH = 64;

// True for 0 to 64 ASCII letters, digits, '.' and '_'.
bool isValidKey(std::string_view key);

class Properties {
public:
    using Entry = std::pair<std::string, std::string>;

    Properties() = default;

    // Keys must satisfy isValidKey (std::invalid_argument otherwise).
    // Integers are written as "%d", reals as "%f" (six decimals).
    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, int value);
    void set(const std::string& key, double value);

    bool contains(std::string_view key) const;
    std::string get(std::string_view key, const std::string& fallback) const;
    std::string get(std::string_view key, const char* fallback) const
    {
        return get(key, std::string(fallback));
    }
    // The value read as a number; fallback when absent or not a number.
    int get(std::string_view key, int fallback) const;
    double get(std::string_view key, double fallback) const;

    void erase(std::string_view key);
    void clear() { entries.clear(); }
    // Copies every entry of other, replacing values of keys present in both.
    void merge(const Properties& other);

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

    bool operator==(const Properties& other) const { return entries == other.entries; }
    bool operator!=(const Properties& other) const { return !(*this == other); }

private:
    const Entry* find(std::string_view key) const;

    std::vector<Entry> entries;
};

}  // namespace trax
