// Compiled, not run: a row layout is checked against the row when compiled.
// Built as it stands, it must compile; with GSV_ROW_TOO_WIDE (one field more
// than the row holds) or GSV_FIELD_UNRENDERABLE it must not.
#include "textio.h"

namespace {

using textio::Field;
using textio::FieldKind;
constexpr Field wide{FieldKind::fixed, 15, 7};

#if defined(GSV_ROW_TOO_WIDE)
constexpr textio::RowLayout<5> layout({wide, wide, wide, wide, Field{FieldKind::fixed, 1, 0}});  // 65 characters
#elif defined(GSV_FIELD_UNRENDERABLE)
constexpr textio::RowLayout<1> layout({Field{FieldKind::scientific, 12, 0}});
#else
constexpr textio::RowLayout<5> layout({wide, wide, wide, Field{FieldKind::fixed, 8, 4}, Field{FieldKind::fixed, 7, 1}});
static_assert(layout.width() == textio::row_capacity);
#endif

}  // namespace

int main() { return layout.width() > 0 ? 0 : 1; }
