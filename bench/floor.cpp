// The floor: the cheapest program that writes the same bytes as a normal
// run (embedded at build time), then waits for its line of input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

extern "C" {
extern const char gsv_slip_bytes[];
extern const char gsv_slip_end[];
extern const char gsv_amp_bytes[];
extern const char gsv_amp_end[];
extern const char gsv_console_bytes[];
extern const char gsv_console_end[];
}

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

}  // namespace

int main() {
    write_file("Gauss_Slip.csv", gsv_slip_bytes, gsv_slip_end);
    write_file("Gauss_Amp.csv", gsv_amp_bytes, gsv_amp_end);
    write_all(1, gsv_console_bytes, gsv_console_end);
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') {
    }
    return 0;
}
