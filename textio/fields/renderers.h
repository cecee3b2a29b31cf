// Inside the fields: the renderers writing straight into a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fields.h"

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

// The renderer made for d decimals (1 to 8), or the one over the general
// renderers above.
Renderer fixed_renderer(int d);
Renderer scientific_renderer(int d);

}  // namespace textio
