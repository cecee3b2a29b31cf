// Inside the text runtime: the field renderers writing straight into a row.
#pragma once

namespace textio {

// Render the field into the w characters at out, which the caller has
// filled with blanks: only the characters that are not leading blanks are
// written.
void put_fixed_field(char* out, int w, int d, double x);
void put_scientific_field(char* out, int w, int d, double x);

// The same with the decimals fixed when compiled, for the files' layouts:
// put_fixed for 4 and 7 decimals, put_scientific for 4.
template <int D>
void put_fixed(char* out, int w, double x);
template <int D>
void put_scientific(char* out, int w, double x);

}  // namespace textio
