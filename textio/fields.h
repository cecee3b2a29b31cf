// Inside the text runtime: the field renderers writing straight into a row.
#pragma once

namespace textio {

// Render the field into the w characters at out, which the caller has
// filled with blanks: only the characters that are not leading blanks are
// written.
void put_fixed_field(char* out, int w, int d, double x);
void put_scientific_field(char* out, int w, int d, double x);

// The same with the decimals fixed when compiled: the renderer a row's
// field is given once, when its layout is first used. nullptr where there
// is none made for d (fixed and scientific, 1 to 8 decimals, have one):
// the field then takes the general renderer above.
using Renderer = void (*)(char* out, int w, double x);
Renderer fixed_renderer(int d);
Renderer scientific_renderer(int d);

}  // namespace textio
