// Text as the host handles it: UTF-8 inside, wide characters at the file system, and
// every byte of a message shown so that a terminal cannot be steered by it.
#pragma once

#include <stdexcept>
#include <string>

namespace korvan::host {

// An error whose message is text of any bytes, NUL included: message() holds it whole,
// while what() is cut at its first NUL.
class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message), message_(message) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// The text in single quotes, as messages name words and files; printable() shows it safely.
std::string quoted(const std::string& text);

// The UTF-8 text in wide characters (UTF-16 on Windows, UTF-32 elsewhere); each byte that
// does not belong to a well-formed sequence becomes U+FFFD.
std::wstring widen(const std::string& utf8);

// The wide text in UTF-8; a surrogate without its partner becomes U+FFFD.
std::string narrow(const std::wstring& wide);

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isUtf8(const std::string& bytes);

// Whether Windows keeps the name, whatever its folder, for a device, so that opening it
// would reach the device: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT with a digit
// or a superscript 1, 2 or 3; in any case, with any extension, with trailing spaces, and
// with or without a colon and anything after it ("COM1:", "nul:.png", "aux .txt").
bool reservedByWindows(const std::string& path);

// The bytes as a message shows them: printable characters as they are; control bytes and
// bytes that are not UTF-8 as \xNN; invisible characters, spaces other than the ASCII space
// and characters that reorder text as \uXXXX.
std::string printable(const std::string& bytes);

}  // namespace korvan::host
