// korvan-samples DIR: writes the demo's sample pictures into DIR.
#include <cstdio>
#include <cstring>

#include "host/pictures.h"
#include "host/text.h"
#include "samples/samples.h"

namespace {

const char* const help = R"(usage: korvan-samples DIR
       korvan-samples --help

Writes the sample pictures that the demo scripts start from into the folder DIR, which
must exist: landscape.png, pattern.png, mask.png, picture.png and lights.png, computed
here and the same on every build, and prints a line for each file written.

Exit status: 0 when every picture was written; 1 when one could not be; 2 for a bad
command line.
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(help, stdout);
        return 0;
    }
    // A leading dash counts as a mistyped option, so a folder named -out must be given as ./-out.
    // An empty DIR is refused because writeSamples would add no slash and write to the current
    // folder.
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: korvan-samples DIR (korvan-samples --help for more)\n");
        return 2;
    }
    // The report is returned only after the last picture, so a failure part-way prints no "wrote"
    // lines.
    try {
        std::fputs(korvan::samples::writeSamples(argv[1]).c_str(), stdout);
    } catch (const korvan::host::PictureError& error) {
        // printable() turns a line break into \x0a, which keeps the message on one line.
        std::fprintf(stderr, "korvan-samples: %s\n", korvan::host::printable(error.message()).c_str());
        return 1;
    }
    return 0;
}
