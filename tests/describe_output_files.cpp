// Prints the program's description of its output files, one line a file:
// name, header and fields (kind width decimals), separated by tabs. Read by
// the companion's tests, which keep a table of their own.
#include <cstdio>
#include <string>

#include "slip.h"

int main() {
    for (const slip::OutputFileView& f : slip::output_files) {
        std::string line = std::string(f.name) + "\t" + std::string(f.header);
        for (const textio::Field& field : f.row.fields()) {
            line += "\t";
            line += field.kind == textio::FieldKind::fixed ? "fixed" : "scientific";
            line += " " + std::to_string(field.width) + " " + std::to_string(field.decimals);
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
