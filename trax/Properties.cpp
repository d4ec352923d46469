/*
 * Holds string pairs in a vector and searches it from the front, so a lookup costs time linear in
 * the number of entries. The number overloads of set turn their value into text and go through the
 * string overload, which checks the key and keeps keys unique; merge takes the same path. Reads go
 * through find, and the integer get builds on the real one.
 */
#include "trax/Properties.h"

#include "trax/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace trax {

bool isValidKey(std::string_view key)
{
    if (key.size() > TRAX_MAX_KEY_LENGTH)
        return false;
    // Spelled-out ranges keep the test independent of the locale and well defined for bytes that
    // are negative as char, unlike std::isalnum.
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_';
    });
}

const Properties::Entry* Properties::find(std::string_view key) const
{
    for (const Entry& entry : entries)
        if (entry.first == key)
            return &entry;
    return nullptr;
}

void Properties::set(const std::string& key, const std::string& value)
{
    if (!isValidKey(key))
        throw std::invalid_argument("trax::Properties: invalid key " + excerpt(key));
    for (Entry& entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.emplace_back(key, value);
}

void Properties::set(const std::string& key, int value)
{
    std::string text;
    appendInt(text, value);
    set(key, text);
}

void Properties::set(const std::string& key, double value)
{
    std::string text;
    appendFixed(text, value, 6);
    set(key, text);
}

bool Properties::contains(std::string_view key) const
{
    return find(key) != nullptr;
}

std::string Properties::get(std::string_view key, const std::string& fallback) const
{
    const Entry* entry = find(key);
    return entry ? entry->second : fallback;
}

double Properties::get(std::string_view key, double fallback) const
{
    const Entry* entry = find(key);
    double value = 0;
    if (!entry || !parseNumber(entry->second, value))
        return fallback;
    return value;
}

int Properties::get(std::string_view key, int fallback) const
{
    // NaN as the fallback folds an absent key and unparsable text into one value, which fails both
    // comparisons below.
    const double value = get(key, std::numeric_limits<double>::quiet_NaN());
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return fallback;  // absent, not a number, or out of range
    // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(std::trunc(value));
}

void Properties::erase(std::string_view key)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return entry.first == key; }),
                  entries.end());
}

void Properties::merge(const Properties& other)
{
    for (const Entry& entry : other.entries)
        set(entry.first, entry.second);
}

}  // namespace trax
