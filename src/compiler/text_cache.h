#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace znmr {

// The last few texts made from a number, for descriptions that a listing repeats line after
// line: the same durations and output words recur, and formatting them is most of the cost of a
// listing line. Bounded, so a program of all-different values only pays the lookups.
class SmallTextCache {
public:
    template <class Make> const std::string& get(std::uint64_t key, Make&& make) {
        for (Entry& e : entries)
            if (e.filled && e.key == key)
                return e.text;
        Entry& e = entries[next];
        next = (next + 1) % entries.size();
        e.key = key;
        e.text = make();
        e.filled = true;
        return e.text;
    }

    void clear() {
        for (Entry& e : entries)
            e.filled = false;
    }

private:
    struct Entry {
        std::uint64_t key = 0;
        bool filled = false;
        std::string text;
    };
    std::array<Entry, 8> entries{};
    std::size_t next = 0;
};

} // namespace znmr
