/*
 * Turns Windows error codes into short one-line text for messages. Common codes get a fixed
 * wording from a switch; for the others the system's own text is fetched as wide characters,
 * converted to UTF-8 and tidied, and the code's number is put before it. No state is kept between
 * calls.
 */
#include "host/system_messages.h"

#include "host/text.h"

namespace korvan::host {

std::string systemMessage(DWORD error, const std::string& subject) {
    // Stays null when the lookup fails, and LocalFree accepts null, so both outcomes share one
    // path.
    wchar_t* text = nullptr;
    // The inserts are filled here, not by the system, which would read arguments for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copies the text, so the system's buffer can be freed straight after.
    std::string message = length != 0 ? narrow(std::wstring(text, length)) : "";
    LocalFree(text);
    std::string filled;
    for (size_t at = 0; at < message.size(); ++at) {
        if (message[at] == '%' && at + 1 < message.size() && message[at + 1] >= '1' && message[at + 1] <= '9') {
            // The subject goes to a separate string, so a %1 inside it is not expanded again.
            filled += subject;
            ++at;
        } else if (message[at] == '\r' || message[at] == '\n') {
            // A closing ".\r\n" becomes a full stop and two spaces, which the trimming below
            // removes.
            filled += ' ';
        } else {
            filled += message[at];
        }
    }
    while (!filled.empty() && (filled.back() == ' ' || filled.back() == '.')) filled.pop_back();
    return filled;
}

std::string win32Reason(DWORD error, const std::string& subject) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return "no such file";
        case ERROR_PATH_NOT_FOUND: return "no such folder";
        case ERROR_ACCESS_DENIED: return "permission denied";
        case ERROR_WRITE_PROTECT: return "permission denied (the disk is write-protected)";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "the file is in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "disk full";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "out of memory";
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return "the name is not valid here";
        case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
        case ERROR_CANT_RESOLVE_FILENAME: return "its symbolic links lead round in a loop";
        default: break;
    }
    // With the default subject, a text of "%1 is not valid." for code 193 gives "Windows error
    // 193: the file is not valid".
    const std::string message = systemMessage(error, subject);
    return "Windows error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace korvan::host
