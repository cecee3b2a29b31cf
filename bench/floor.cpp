// The floor: the cheapest program that does a run's unavoidable work the
// plainest way: writes the same bytes as a normal run (embedded at build
// time) to the same files, in the order the program writes them and emptied
// first as the program empties them, fills and reads as much fresh memory as
// the transform's buffer, then waits for its line of input.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "floor_files.h"
#include "slip.h"

namespace {

void write_all(int fd, const char* p, const char* end) {
    while (p < end) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(end - p));
        if (n <= 0) return;
        p += n;
    }
}

void write_file(const char* name, const char* begin, const char* end) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    write_all(fd, begin, end);
    ::close(fd);
}

// The transform's 8192 complex values: 128 KiB, written and read once.
double transform_buffer[2 * 8192];

double touch_transform_buffer() {
    for (std::size_t i = 0; i < sizeof transform_buffer / sizeof transform_buffer[0]; ++i) {
        transform_buffer[i] = static_cast<double>(i);
    }
    double sum = 0;
    for (const double v : transform_buffer) sum += v;
    return sum;
}

// The described files' names in the run's order, taken when compiled: the
// floor links none of the program's code.
constexpr auto described_names = [] {
    std::array<std::string_view, slip::output_files.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = slip::output_files[i].name;
    return names;
}();

}  // namespace

int main() {
    const double sum = touch_transform_buffer();
    // In the program's order: in another the floor measured about 10 %
    // slower (emptying the old files is most of a run's kernel work), so
    // another order would measure other work.
    std::size_t written = 0;
    for (const std::string_view described : described_names) {
        for (const FloorFile& f : floor_files) {
            if (std::string_view(f.name) != described) continue;
            write_file(f.name, f.begin, f.end);
            ++written;
        }
    }
    write_all(1, gsv_console_bytes, gsv_console_end);
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') {
    }
    // A file left out would make the yardstick lighter: fail, and the timing with it.
    if (written != std::size(floor_files)) return 2;
    return sum > 0 ? 0 : 1;
}
