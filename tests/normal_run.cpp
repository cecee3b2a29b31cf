#include "normal_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace testing_support {

const std::string console_transcript =
    "\r\n"
    " Slip Velocity Function using Gaussian Distribution\r\n"
    "\r\n"
    "  dt,nt=  0.01 8192\r\n"
    "  mu=(1/fc).sigma(=1/5mu),delay Time =  3.8  0.76  1.9\r\n"
    "\r\n"
    "  Slip functions are stored in Gauss_Slip.csv\r\n"
    "  Fourier spectrum is stored in Gauss_Amp.csv\r\n"
    "\r\n"
    "  DUR,DOM,NOM,EOM=  81.92  0.0766990394 4096  314.159265\r\n"
    "  Highest Frequency (hz)=  50.\r\n"
    "\r\n"
    " Hit any key to stop\r\n";

const std::string introduction = console_transcript.substr(0, console_transcript.find("\r\n\r\n  DUR") + 2);

std::string report(const std::string& first_line, int unit, const std::string& name, bool format_line,
                   const char* direction) {
    std::string text = first_line + "\r\napparent state: unit " + std::to_string(unit) + " named " + name + "\r\n";
    if (format_line) text += "last format: list io\r\n";
    return text + "lately " + direction + " sequential formatted external IO\r\n";
}

const NormalRun& normal_run() {
    static const NormalRun run = [] {
        TempDir dir;
        NormalRun n;
        n.result = testing_support::run({.program = program_path(), .dir = dir.path()});
        n.slip = read_file(dir / "Gauss_Slip.csv");
        n.amp = read_file(dir / "Gauss_Amp.csv");
        return n;
    }();
    return run;
}

RunResult signal_while_waiting(const std::string& dir, int sig, bool interrupt_ignored) {
    RunOptions o{.program = program_path(), .dir = dir, .keep_input_open = true};
    o.in_child = [interrupt_ignored] { (void)::signal(SIGINT, interrupt_ignored ? SIG_IGN : SIG_DFL); };
    o.while_running = [&](pid_t pid, int input) {
        EXPECT_TRUE(wait_for_size(dir + "/Gauss_Amp.csv", amp_file_size));
        ::usleep(50000);
        (void)::kill(pid, sig);
        if (interrupt_ignored) {
            // The interrupt is ignored: the program goes on waiting until the line comes.
            ::usleep(100000);
            EXPECT_EQ(::write(input, "\n", 1), 1);
        }
        ::usleep(100000);
    };
    return run(o);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

long double number_of_field(std::string field) {
    // A three-digit exponent stands without its letter E.
    const auto sign = field.find_last_of("+-");
    if (sign != std::string::npos && sign > 0 && field[sign - 1] != 'E' && field[sign - 1] != ' ') {
        field = field.substr(0, sign) + "E" + field.substr(sign);
    }
    return std::strtold(field.c_str(), nullptr);
}

std::vector<long double> numbers_of(const std::string& row) {
    std::vector<long double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = row.find(',', start);
        numbers.push_back(number_of_field(row.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return numbers;
}

}  // namespace testing_support
