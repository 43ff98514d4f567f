#include "host/text.h"

#include <cstdio>

namespace korvan::host {
namespace {

// What decode() gives for a byte that does not start a well-formed sequence.
constexpr char32_t illFormed = 0xFFFFFFFF;
constexpr char32_t replacement = 0xFFFD;

// Decodes the UTF-8 sequence at `at` and steps past it; an ill-formed one gives
// `illFormed` and steps past its first byte only.
char32_t decode(const std::string& bytes, std::size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // C0 and C1 could only start overlong forms of ASCII, and F5 to FF values past U+10FFFF.
    int length = 0;
    char32_t value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return illFormed;
    }
    if (bytes.size() - at < static_cast<std::size_t>(length)) {
        ++at;
        return illFormed;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return illFormed;
        }
        value = value << 6 | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return illFormed;
    }
    at += length;
    return value;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            // A surrogate pair carries the 20 bits of c − 0x10000, 10 in each half.
            out += static_cast<wchar_t>(0xD800 | (c - 0x10000) >> 10);
            out += static_cast<wchar_t>(0xDC00 | ((c - 0x10000) & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

// Characters that show nothing, that look like a space, or that move or reorder the text
// after them: C1 controls, the no-break and other spaces, the soft hyphen, the combining
// grapheme joiner, the fillers, format characters, the line and paragraph separators,
// bidirectional controls, variation selectors, the byte-order mark, the interlinear
// annotations and the tag characters.
bool invisible(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static const Range ranges[] = {
        {0x80, 0xA0},     {0xAD, 0xAD},     {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},
        {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},
        {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
    };
    for (const Range& range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

}  // namespace

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::wstring widen(const std::string& utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = decode(utf8, at);
        appendWide(wide, c == illFormed ? replacement : c);
    }
    return wide;
}

std::string narrow(const std::wstring& wide) {
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t at = 0; at < wide.size(); ++at) {
        char32_t c = static_cast<char32_t>(wide[at]);
        if constexpr (sizeof(wchar_t) == 2) c &= 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < wide.size()) {
            const char32_t low = static_cast<char32_t>(wide[at + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++at;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement;
        appendUtf8(utf8, c);
    }
    return utf8;
}

bool isUtf8(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();)
        if (decode(bytes, at) == illFormed) return false;
    return true;
}

bool reservedByWindows(const std::string& path) {
    std::string stem = path.substr(path.find_last_of("/\\") + 1);
    // A drive's letter and colon before the name, as in "C:nul", are not part of it.
    if (stem.size() >= 2 && stem[1] == ':' && ((stem[0] | 0x20) >= 'a' && (stem[0] | 0x20) <= 'z')) stem.erase(0, 2);
    stem = stem.substr(0, stem.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    if (stem.rfind("COM", 0) != 0 && stem.rfind("LPT", 0) != 0) return false;
    const std::string number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string printable(const std::string& bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        const char32_t c = decode(bytes, at);
        char escape[16];
        if (c == illFormed || c < 0x20 || c == 0x7F) {
            const unsigned byte = static_cast<unsigned char>(bytes[start]);
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else if (invisible(c)) {
            std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
            shown += escape;
        } else {
            shown.append(bytes, start, at - start);
        }
    }
    return shown;
}

}  // namespace korvan::host
