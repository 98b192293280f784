// vorn-programs: lists the 1,200 programs of the ROM, one a line: the program
// label, two spaces and the patch name without its trailing spaces.
#include "MatrixProtocol.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: vorn-programs\n"
    "Lists the 1200 programs of the instrument's memory, one a line: the label that\n"
    "vorn-host render --program takes (000..999, A00..A99, B00..B99), two spaces and\n"
    "the program's name.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string word = argv[1];
        const bool help = word == "--help" || word == "-h" || word == "help";
        std::fputs(kUsage, help ? stdout : stderr);
        if (!help) std::fprintf(stderr, "vorn-programs: unknown argument \"%s\"\n", argv[1]);
        return help ? 0 : 2;
    }
    for (std::int64_t n = 0; n < MatrixProtocol::patchCount(); ++n) {
        std::string name = MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(n));
        name.erase(name.find_last_not_of(' ') + 1);
        const std::string line = MatrixProtocol::labelForProgram(n) + "  " + name + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}
