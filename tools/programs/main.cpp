// vorn-programs: lists the 1,200 programs of the ROM, one a line: the program
// label, two spaces and the patch name without its trailing spaces.
#include "MatrixProtocol.h"

#include <cstdio>
#include <string>

int main() {
    for (std::int64_t n = 0; n < MatrixProtocol::patchCount(); ++n) {
        std::string name = MatrixProtocol::nameOfPatch(MatrixProtocol::romPatch(n));
        name.erase(name.find_last_not_of(' ') + 1);
        const std::string line = MatrixProtocol::labelForProgram(n) + "  " + name + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}
