// Inside the text runtime: the field renderers writing straight into a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio.h"

namespace textio {

// Blanks a field's w characters, the padding of its right-justified text,
// eight at a time and the last eight overlapping (two stores for the files'
// fields), and never by a call, so that a renderer's fast path needs none.
inline void blank_field(char* out, std::size_t w) {
    constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (w < 8) {
        if (w >= 4) {
            std::memcpy(out, blanks, 4);
            std::memcpy(out + w - 4, blanks, 4);
        } else {
            if (w > 0) out[0] = ' ';
            if (w > 1) out[1] = ' ';
            if (w > 2) out[2] = ' ';
        }
        return;
    }
    std::memcpy(out, blanks, 8);
    if (w > 16) {
        for (std::size_t at = 8; at + 8 < w; at += 8) std::memcpy(out + at, blanks, 8);
    }
    std::memcpy(out + w - 8, blanks, 8);
}

// Render the field into the w characters at out, which the caller has
// filled with blanks: only the characters that are not leading blanks are
// written. For any number of decimals.
void put_fixed_field(char* out, int w, int d, double x);
void put_scientific_field(char* out, int w, int d, double x);

// What a field's characters show, as a number: two values with the same
// key have the same text in the same field. unknown_text matches no key.
inline constexpr std::uint64_t unknown_text = ~std::uint64_t{0};

// A field's renderer: the value in the field's f.width characters at out,
// blanks included, unless `shown` (the key of what they show now) says
// they show it already; `shown` becomes the new text's key. Fixed and
// scientific fields of 1 to 8 decimals have one made for their decimals
// when compiled; others have one over the general renderers above.
using Renderer = void (*)(char* out, const Field& f, double x, std::uint64_t& shown);
Renderer fixed_renderer(int d);
Renderer scientific_renderer(int d);
inline Renderer renderer_for(const Field& f) {
    return f.kind == FieldKind::fixed ? fixed_renderer(f.decimals) : scientific_renderer(f.decimals);
}

}  // namespace textio
