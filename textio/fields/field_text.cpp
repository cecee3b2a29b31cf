// A field made alone, the way a row's field is made: the renderer a row
// writer would take for it, from blanks.
#include <cstdint>
#include <string>

#include "fields.h"
#include "renderers.h"

namespace textio {

Renderer renderer_for(const Field& f) {
    return f.kind == FieldKind::fixed ? fixed_renderer(f.decimals) : scientific_renderer(f.decimals);
}

std::string field_text(const Field& f, double x) {
    std::string text(static_cast<std::size_t>(f.width), ' ');
    std::uint64_t shown = unknown_text;
    renderer_for(f)(text.data(), f, x, shown);
    return text;
}

}  // namespace textio
