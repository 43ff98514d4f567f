// Windows' errors in words, for the host's messages.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace korvan::host {

// The system's own description of an error, as UTF-8 in one line without its closing full
// stop, each insert (%1 to %9) filled with `subject`; empty when the system has none.
std::string systemMessage(DWORD error, const std::string& subject);

// What a Windows error code means, in a few words: "no such file", "disk full", ...; or
// else the system's description with its code, its inserts filled with `subject`.
std::string win32Reason(DWORD error, const std::string& subject = "the file");

// Why a file that is open is not read as a script or a picture.
constexpr const char* notARegularFile = "it is not a regular file, but a device, a pipe or a socket";

}  // namespace korvan::host
