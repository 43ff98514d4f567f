/*
 * Pins down how text crosses between UTF-8 and wide strings, and how it is made fit to show, by
 * comparing fixed inputs with exact results. Malformed input must still give a result: replacement
 * characters when converted, hex escapes when shown.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/text.h"

namespace korvan::host {
namespace {

TEST(Text, WidenAndNarrowCarryEveryCharacterBothWays) {
    // U+0041, U+00E9, U+65E5 and U+1F600: one to four bytes of UTF-8.
    const std::string utf8 = "A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80";
    const std::wstring wide = widen(utf8);
    // U+1F600 takes a surrogate pair where wide characters have 16 bits.
    const std::wstring expected = sizeof(wchar_t) == 2
                                      ? std::wstring{L'A', wchar_t(0xE9), wchar_t(0x65E5), wchar_t(0xD83D), wchar_t(0xDE00)}
                                      : std::wstring{L'A', wchar_t(0xE9), wchar_t(0x65E5), wchar_t(0x1F600)};
    EXPECT_EQ(wide, expected);
    // With 16-bit wide characters, the pair D83D DE00 must join again into the four bytes f0 9f 98
    // 80.
    EXPECT_EQ(narrow(wide), utf8);
}

TEST(Text, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const wchar_t r = wchar_t(0xFFFD);
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring wide;
    };
    // One replacement stands for each bad byte, not each bad sequence: e6 97 before z gives two,
    // and z itself survives.
    const Case cases[] = {
        {"a stray continuation byte", "a\x80", {L'a', r}},
        {"a sequence cut short", "\xc3", {r}},
        {"a lead byte before ASCII", "\xe6\x97z", {r, r, L'z'}},
        {"an overlong slash", "\xc0\xaf", {r, r}},
        {"an overlong three-byte form", "\xe0\x80\xaf", {r, r, r}},
        {"a surrogate", "\xed\xa0\x80", {r, r, r}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {r, r, r, r}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widen(c.bytes), c.wide) << c.what;
        EXPECT_FALSE(isUtf8(c.bytes)) << c.what;
    }
    // f4 8f bf bf is U+10FFFF, the last code point, just below the rejected f4 90 80 80.
    EXPECT_TRUE(isUtf8("caf\xc3\xa9 \xf4\x8f\xbf\xbf"));
    // A surrogate without its partner cannot be written as UTF-8.
    EXPECT_EQ(narrow(std::wstring{wchar_t(0xD800), L'x'}), "\xef\xbf\xbdx");
}

TEST(Text, PrintableShowsWhatCouldSteerOrHideAsEscapes) {
    struct Case {
        // A std::string can hold a NUL; that row passes its length, 8, or the text would end at
        // "nul".
        std::string bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"load 1 caf\xc3\xa9.png", "load 1 caf\xc3\xa9.png"},
        {"\xf0\x9f\x98\x80 C:\\x.png", "\xf0\x9f\x98\x80 C:\\x.png"},
        {"\x1b[2J", "\\x1b[2J"},
        {"a\tb\r\n", "a\\x09b\\x0d\\x0a"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"\xef\xbb\xbfver", "\\uFEFFver"},
        {"\xc2\x9b" "31m", "\\u009B31m"},  // the C1 control that starts a terminal sequence
        {"abc\xe2\x80\xaegnp.exe", "abc\\u202Egnp.exe"},  // right-to-left override
        {"zero\xe2\x80\x8bwidth", "zero\\u200Bwidth"},
        {"tag\xf3\xa0\x80\x81", "tag\\U000E0001"},
        {"cut \xc3", "cut \\xc3"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace korvan::host
