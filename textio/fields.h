// Inside the text runtime: the field renderers writing straight into a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textio {

// Blanks a field's w characters, the padding of its right-justified text:
// two overlapping stores where it is 8 to 16 wide, as the files' fields are.
inline void blank_field(char* out, std::size_t w) {
    constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (w >= 8 && w <= 16) {
        std::memcpy(out, blanks, 8);
        std::memcpy(out + w - 8, blanks, 8);
    } else {
        std::memset(out, ' ', w);
    }
}

// Render the field into the w characters at out, which the caller has
// filled with blanks: only the characters that are not leading blanks are
// written. For any number of decimals.
void put_fixed_field(char* out, int w, int d, double x);
void put_scientific_field(char* out, int w, int d, double x);

// What a field's characters show, as a number: two values with the same
// key have the same text in the same field. unknown_text matches no key.
inline constexpr std::uint64_t unknown_text = ~std::uint64_t{0};

// A renderer made for one number of decimals when compiled: the value in
// the field's w characters at out, blanks included, unless `shown` (the
// key of what they show now) says they show it already; `shown` becomes
// the new text's key. Made for fixed and scientific fields of 1 to 8
// decimals; nullptr for others, which then take the general renderers.
using Renderer = void (*)(char* out, int w, double x, std::uint64_t& shown);
Renderer fixed_renderer(int d);
Renderer scientific_renderer(int d);

}  // namespace textio
