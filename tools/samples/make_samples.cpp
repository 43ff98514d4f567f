// korvan-samples DIR: writes the demo's sample pictures into DIR.
#include <cstdio>

#include "host/pictures.h"
#include "samples/samples.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: korvan-samples DIR\n");
        return 2;
    }
    try {
        std::fputs(korvan::samples::writeSamples(argv[1]).c_str(), stdout);
    } catch (const korvan::host::PictureError& error) {
        std::fprintf(stderr, "korvan-samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
