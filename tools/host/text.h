// Text as the host handles it: UTF-8 inside, wide characters at the file system, and
// every byte of a message shown so that a terminal cannot be steered by it.
#pragma once

#include <string>

namespace korvan::host {

// The UTF-8 text in wide characters (UTF-16 on Windows, UTF-32 elsewhere); each byte that
// does not belong to a well-formed sequence becomes U+FFFD.
std::wstring widen(const std::string& utf8);

// The wide text in UTF-8; a surrogate without its partner becomes U+FFFD.
std::string narrow(const std::wstring& wide);

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isUtf8(const std::string& bytes);

// The bytes as a message shows them: printable characters as they are; control bytes and
// bytes that are not UTF-8 as \xNN; invisible characters and those that reorder text as \uXXXX.
std::string printable(const std::string& bytes);

}  // namespace korvan::host
