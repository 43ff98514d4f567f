// korvan-samples DIR: makes DIR if need be and writes the demo's sample pictures into it.
#ifdef _WIN32
// windows.h, as the host includes it, comes first.
#include "host/system_messages.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

#include "host/pictures.h"
#include "host/text.h"
#include "samples/samples.h"

namespace {

const char* const help = R"(usage: korvan-samples DIR
       korvan-samples --help

Writes the sample pictures that the demo scripts start from into the folder DIR, made
with its parents if it does not exist: landscape.png, pattern.png, mask.png, picture.png
and lights.png, computed here and the same on every build, and prints a line for each
file written.

Exit status: 0 when every picture was written; 1 when the folder could not be made or a
picture could not be written; 2 for a bad command line.
)";

#ifdef _WIN32
// Whether `path` (UTF-8) names a folder that exists.
bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(korvan::host::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#endif

// Makes `folder` (UTF-8) and each of its parents that is missing; throws PictureError.
void makeFolder(const std::string& folder) {
#ifdef _WIN32
    if (isFolder(folder)) return;
    // Each prefix that ends before a separator, then the whole: "a", "a/b", "a/b/c".
    for (size_t end = folder.find_first_of("/\\", 1);; end = folder.find_first_of("/\\", end + 1)) {
        const std::string part = folder.substr(0, end);
        // A drive ("C:") and a run of separators make no folder of their own.
        const bool makesFolder = !part.empty() && part.back() != ':' && part.back() != '/' && part.back() != '\\';
        if (makesFolder && !isFolder(part) && !CreateDirectoryW(korvan::host::widen(part).c_str(), nullptr) &&
            !isFolder(part)) {
            const DWORD error = GetLastError();
            throw korvan::host::PictureError(
                "cannot make the folder '" + part + "': " +
                (error == ERROR_ALREADY_EXISTS ? "a file of that name is in the way"
                                               : korvan::host::win32Reason(error, "the folder")));
        }
        if (end == std::string::npos) return;
    }
#else
    (void)folder;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(help, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: korvan-samples DIR (korvan-samples --help for more)\n");
        return 2;
    }
    try {
        makeFolder(argv[1]);
        std::fputs(korvan::samples::writeSamples(argv[1]).c_str(), stdout);
    } catch (const korvan::host::PictureError& error) {
        std::fprintf(stderr, "korvan-samples: %s\n", korvan::host::printable(error.message()).c_str());
        return 1;
    }
    return 0;
}
