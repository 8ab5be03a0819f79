#pragma once

// Positions in a list of names, found by name with ASCII letter case ignored: one hash probe per look-up,
// so that a list of any length is indexed in time linear in its length. The names stay in the caller's
// list; the index keeps positions and their names' hashes, and asks the caller for the name at a position
// only where the hashes agree.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace settings {

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

class NameIndex {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // Room for `names` names without growing.
    explicit NameIndex(std::size_t names) {
        std::size_t size = 16;
        while (size < 2 * names)
            size *= 2;
        slots_.assign(size, Slot{none, 0});
    }

    // The position stored for `name`, which the caller may change; `none` for a name not stored yet, and
    // assigning a position to it stores the name. `nameAt(position)` gives the name at a stored position.
    // The reference holds until the next call.
    template <class NameAt> std::size_t& positionOf(std::string_view name, NameAt nameAt) {
        if (2 * (used_ + 1) > slots_.size())
            grow();
        const std::size_t h = hash(name);
        for (std::size_t slot = h & mask();; slot = (slot + 1) & mask()) {
            Slot& at = slots_[slot];
            if (at.position == none) {
                ++used_; // at most once too many, should the caller store nothing: it only grows sooner
                at.hash = h;
                return at.position;
            }
            if (at.hash == h && sameNameIgnoringCase(nameAt(at.position), name))
                return at.position;
        }
    }

private:
    struct Slot {
        std::size_t position; // `none` where the slot is free
        std::size_t hash;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    // Eight upper-cased bytes at a time (the bytes 'a' to 'z' less 0x20, found without a branch), each word
    // multiplied in, then mixed so that the low bits the table uses depend on every bit.
    static std::size_t hash(std::string_view name) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highBits = 0x8080808080808080ull;
        std::uint64_t h = name.size() * 0x9e3779b97f4a7c15ull;
        for (std::size_t at = 0; at < name.size(); at += 8) {
            std::uint64_t word = 0;
            if (name.size() - at >= 8)
                std::memcpy(&word, name.data() + at, 8);
            else
                for (std::size_t i = at; i < name.size(); ++i)
                    word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - at));
            const std::uint64_t low7 = word & ~highBits;
            const std::uint64_t fromA = low7 + (0x80 - 'a') * ones;     // high bit set where low7 >= 'a'
            const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones; // high bit set where low7 > 'z'
            const std::uint64_t lower = fromA & ~pastZ & ~word & highBits;
            h = (h ^ (word - (lower >> 2))) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
        return static_cast<std::size_t>(h ^ (h >> 33));
    }

    void grow() {
        std::vector<Slot> old(2 * slots_.size(), Slot{none, 0});
        old.swap(slots_);
        used_ = 0;
        for (const Slot& moved : old)
            if (moved.position != none)
                for (std::size_t slot = moved.hash & mask();; slot = (slot + 1) & mask())
                    if (slots_[slot].position == none) {
                        slots_[slot] = moved;
                        ++used_;
                        break;
                    }
    }

    std::vector<Slot> slots_; // a power of two long, at most half in use
    std::size_t used_ = 0;
};

} // namespace settings
