// The numeric fields of a data row: what a field is, its characters for a
// value, and the renderers a row writer lays a row out with. Pure: no
// unit, stream or signal; the same value in the same field gives the same
// characters, every byte as the C library's "%#.*f" and "%#.*E" would give
// them laid out by the field's rules.
#pragma once

#include <cstdint>
#include <string>

namespace textio {

// A numeric field of a data row: fixed-point w.d ("%#.*f" laid out in w
// characters) or scientific w.d (a mantissa 0.d...d and a decimal exponent).
enum class FieldKind { fixed, scientific };
struct Field {
    FieldKind kind;
    int width;
    int decimals;
};

// Whether the renderers make the field: at least one character, and
// decimals from 0 (fixed) or 1 (scientific) to 17.
constexpr bool renderable(const Field& f) {
    const int fewest = f.kind == FieldKind::scientific ? 1 : 0;
    return f.width >= 1 && f.decimals >= fewest && f.decimals <= 17;
}

// The value in the field, made alone by the renderer a row writer would
// take for it: what the tests compare with the C library and the rows.
std::string field_text(const Field& f, double x);

// What a field's characters show, as a number: two values with the same
// key have the same text in the same field. unknown_text matches no key.
inline constexpr std::uint64_t unknown_text = ~std::uint64_t{0};

// A field's renderer: the value in the field's f.width characters at out,
// blanks included, unless `shown` (the key of what they show now) says
// they show it already; `shown` becomes the new text's key. Fixed and
// scientific fields of 1 to 8 decimals have one made for their decimals
// when compiled; others have one over the general renderers.
using Renderer = void (*)(char* out, const Field& f, double x, std::uint64_t& shown);
Renderer renderer_for(const Field& f);

}  // namespace textio
