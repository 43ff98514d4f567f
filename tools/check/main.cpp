// korvan-check: checks Korvan.dll on the processor it runs on. It loads the library as a
// host does, says which kernels start-up chose, and runs every export, on whole screens and
// in region mode, on random screens against a reference of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check/check.h"

namespace {

const char* const help = R"(usage: korvan-check [--seed N]
       korvan-check --version
       korvan-check --help

Checks the Korvan.dll beside the program (or on the usual search path) on this processor:
it says which kernels the library's start-up chose, then runs every export, on whole
screens and in region mode, on random screens, and compares each result and every byte
with a reference that lives in this program. It prints one line a check and exits with 0
when all pass, 1 when any fails and 2 when no library can be loaded. --seed N makes other
random screens (1 unless given). Under Linux, run it under Wine: wine korvan-check.exe
)";

}  // namespace

int main(int argc, char** argv) {
    korvan::check::CheckOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help") {
            std::fputs(help, stdout);
            return 0;
        }
        if (word == "--version") {
            std::printf("korvan-check %s\n", KORVAN_CHECK_VERSION);
            return 0;
        }
        char* end = nullptr;
        if (word == "--seed" && i + 1 < argc) {
            const unsigned long seed = std::strtoul(argv[++i], &end, 10);
            if (*end == 0 && *argv[i] != 0 && *argv[i] != '-') {
                options.seed = static_cast<uint32_t>(seed);
                continue;
            }
        }
        std::fprintf(stderr, "usage: korvan-check [--seed N] (korvan-check --help for more)\n");
        return 2;
    }
    return korvan::check::checkLibrary(stdout, options);
}
