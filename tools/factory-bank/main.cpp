// factory-bank: writes or checks engine/FactoryPatches.cpp, the ROM patches made
// from the sound templates of this folder.
//   factory-bank --write FILE   regenerate FILE
//   factory-bank --check FILE   exit 0 when FILE is exactly what would be written
// The levels come from CalibratedLevelTable.cpp, which factory-bank-levels
// measures; run it first when a sound has changed.
#include "BankSource.h"
#include "FactoryBank.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::cerr << "usage: factory-bank --write FILE | --check FILE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::string_view mode = argv[1];
    const std::string path = argv[2];
    const std::string source = factorybank::bankSource(factorybank::buildFactoryBank());

    if (mode == "--write") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << source;
        out.close();
        if (!out) {
            std::cerr << "factory-bank: cannot write " << path << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "--check") {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "factory-bank: cannot read " << path << "\n";
            return 1;
        }
        const std::string existing((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (existing != source) {
            std::cerr << "factory-bank: " << path
                      << " differs from the generated bank; run factory-bank --write\n";
            return 1;
        }
        return 0;
    }
    return usage();
}
