#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <filesystem>
#include <new>
#include <sstream>

#include "host/script.h"
#include "support/host_api.h"

namespace korvan::host {
namespace {

using test::CoreApi;

struct ScriptRun {
    // 0 when the script ran as expected, 2 when a line was bad, 3 when the library refused a call
    // that no expect line had announced.
    int status;
    std::string output, errors;
};

// Each call builds its own CoreApi and ScriptRunner, so screens made by one script are not there
// for the next. The summary is taken after the run whatever its status, and only when the caller
// passes a place for it.
ScriptRun runScript(const std::string& text, std::string* summary = nullptr, uint64_t maxPixels = defaultMaxPixels) {
    CoreApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output, maxPixels);
    std::istringstream script(text);
    const int status = runner.run("test.ks", script, errors);
    // The folder is there to be dropped: the expected summaries begin with "test.ks" alone, while
    // errors carry the name given to run().
    if (summary != nullptr) *summary = runner.summary("some/folder/test.ks");
    return {status, output.str(), errors.str()};
}

// Each error is compared whole, as name, line number, text and one line end, so a second message
// would fail the test as well. Blank and comment lines count: in "# fine", an empty line, "screen
// 1 8 8", "inc 1 2 3" the bad line is number 4.
TEST(Script, BadLinesGetOneLineNamingTheirPlace) {
    using namespace std::string_literals;
    struct Case {
        // A std::string and not a const char*, because some scripts hold NUL bytes. Such a literal
        // needs the s suffix; without it the text ends at its first NUL and the case tests
        // something else.
        std::string script;
        std::string error;
    };
    // Sizes are checked against 32 bits as a product: 40000 x 20000 pixels at 3 bytes each is
    // 2400000000, above 2147483647, though both numbers fit on their own. Names pass the quote,
    // UTF-8, NUL and device checks before a file is touched, so on Windows "no such file" for
    // com10.png or console.png shows that they were not taken for devices. Other builds refuse
    // every picture at that later step, which is why those entries differ by platform.
    const Case cases[] = {
        {"blur 1", "test.ks:1: unknown command 'blur'\n"},
        {"# fine\n\nscreen 1 8 8\ninc 1 2 3", "test.ks:4: 'inc' takes 4 arguments (inc ID R G B), not 3\n"},
        {"ver 1", "test.ks:1: 'ver' takes 0 arguments (ver), not 1\n"},
        {"set", "test.ks:1: 'set' takes 1 argument (set ID), not 0\n"},
        {"screen 1 8", "test.ks:1: 'screen' takes 3 or 6 arguments (screen ID WIDTH HEIGHT [R G B]), not 2\n"},
        {"screen 1 8 8 1 2", "test.ks:1: 'screen' takes 3 or 6 arguments (screen ID WIDTH HEIGHT [R G B]), not 5\n"},
        {"screen x 8 8", "test.ks:1: 'x' is not a number\n"},
        {"screen 1 8 8e", "test.ks:1: '8e' is not a number\n"},
        {"mod 1 - 1", "test.ks:1: '-' is not a number\n"},
        {"mod 1 0x 1", "test.ks:1: '0x' is not a number\n"},
        {"mod 2147483648 8 1", "test.ks:1: '2147483648' does not fit in 32 bits\n"},
        {"mod 1 -2147483649 1", "test.ks:1: '-2147483649' does not fit in 32 bits\n"},
        {"mod 1 99999999999999999999999 1", "test.ks:1: '99999999999999999999999' does not fit in 32 bits\n"},
        {"neg 3", "test.ks:1: there is no screen 3\n"},
        {"screen 1 8 8\nadd 2 1", "test.ks:2: there is no screen 2\n"},
        {"screen 1 -8 8", "test.ks:1: a screen's width and height must not be negative\n"},
        {"screen 1 40000 20000", "test.ks:1: a screen of 40000 x 20000 is too large for 32-bit sizes\n"},
        {"screen 1 8 8 0 256 0", "test.ks:1: a colour component must be 0 to 255\n"},
        {"screen 1 8 8\npalette 1 yes", "test.ks:2: 'palette' takes on or off, not 'yes'\n"},
        {"expect 0", "test.ks:1: 'expect' needs a library call before it\n"},
        {"screen 1 8 8\noutline 1 0 0 0 4 1 2 3", "test.ks:2: an outline's width and height must be at least 1\n"},
        {"screen 1 7 1\nmod 1 8 1\nneg 1\nexpect 0", "test.ks:4: expected 0, but the last call returned -1\n"},
        {"save 1 \"my picture.png", "test.ks:1: the quote before 'my picture.png' is not closed\n"},
        {"save 1 \"my\"picture.png",
         "test.ks:1: a closing quote must end its word, as it does not in '\"my\"picture.png'\n"},
        {"save 1 my\"picture\".png", "test.ks:1: 'my\"picture\".png' has a quote inside it: put the whole word in "
                                     "quotes, with \\\" for a quote\n"},
        {"screen 1 8 8\nsave 1 \"\xff.bmp\"", "test.ks:2: the name '\\xff.bmp' is not UTF-8\n"},
        // Bytes that would steer a terminal are shown escaped, whatever part of the message holds them.
        {"in\x1b[2Jc 1", "test.ks:1: unknown command 'in\\x1b[2Jc'\n"},
        {"ver\n\xef\xbb\xbfver", "test.ks:2: unknown command '\\uFEFFver'\n"},
        {"\xff\xfev\0", "test.ks:1: the script is UTF-16: save it as UTF-8\n"},
        {"\xff\xfe\0\0v\0\0\0"s, "test.ks:1: the script is UTF-32: save it as UTF-8\n"},
        {"\0\0\xfe\xff\0\0\0v"s, "test.ks:1: the script is UTF-32: save it as UTF-8\n"},
        // A NUL byte neither cuts a message short nor lets a name stand for a shorter one.
        {"5\0x"s, "test.ks:1: unknown command '5\\x00x'\n"},
        {"screen 1 8 8\nsave 1 \"nul-test.txt\0.png\""s,
         "test.ks:2: the name 'nul-test.txt\\x00.png' holds a NUL byte\n"},
        {"load 1 \"nul-test.bmp\0.gif\""s, "test.ks:1: the name 'nul-test.bmp\\x00.gif' holds a NUL byte\n"},
        // Names that Windows keeps for devices, in any folder, case or extension.
        {"screen 1 8 8\nsave 1 \"C:\\out\\nul.png\"", "test.ks:2: the name 'C:\\out\\nul.png' is reserved by Windows for a device\n"},
        {"load 1 COM1", "test.ks:1: the name 'COM1' is reserved by Windows for a device\n"},
        {"load 1 dir/Lpt9.tar.gif", "test.ks:1: the name 'dir/Lpt9.tar.gif' is reserved by Windows for a device\n"},
        {"load 1 \"aux .png\"", "test.ks:1: the name 'aux .png' is reserved by Windows for a device\n"},
        {"load 1 con", "test.ks:1: the name 'con' is reserved by Windows for a device\n"},
        {"load 1 PRN.bmp", "test.ks:1: the name 'PRN.bmp' is reserved by Windows for a device\n"},
        {"load 1 com\xc2\xb2.png", "test.ks:1: the name 'com\xc2\xb2.png' is reserved by Windows for a device\n"},
        // With a colon and anything after it, the console's own two, and after a drive's letter.
        {"load 1 COM1:", "test.ks:1: the name 'COM1:' is reserved by Windows for a device\n"},
        {"load 1 AUX:", "test.ks:1: the name 'AUX:' is reserved by Windows for a device\n"},
        {"load 1 COM1:x.png", "test.ks:1: the name 'COM1:x.png' is reserved by Windows for a device\n"},
        {"screen 1 8 8\nsave 1 NUL:.png", "test.ks:2: the name 'NUL:.png' is reserved by Windows for a device\n"},
        {"load 1 CONIN$", "test.ks:1: the name 'CONIN$' is reserved by Windows for a device\n"},
        {"screen 1 8 8\nsave 1 conout$.bmp", "test.ks:2: the name 'conout$.bmp' is reserved by Windows for a device\n"},
        {"load 1 C:lpt\xc2\xb3", "test.ks:1: the name 'C:lpt\xc2\xb3' is reserved by Windows for a device\n"},
        {"load 1 COM0", "test.ks:1: the name 'COM0' is reserved by Windows for a device\n"},
#ifdef _WIN32
        {"load 1 com10.png", "test.ks:1: cannot load 'com10.png': no such file\n"},
        {"load 1 console.png", "test.ks:1: cannot load 'console.png': no such file\n"},
        {"load 1 conin.png", "test.ks:1: cannot load 'conin.png': no such file\n"},
        {"load 1 nul-free.png:nul", "test.ks:1: cannot load 'nul-free.png:nul': no such file\n"},
#endif
        // Spaces other than the ASCII one, which would make a word look like two.
        {"neg\xc2\xa0" "1", "test.ks:1: unknown command 'neg\\u00A01'\n"},
        {"neg\xe2\x80\x80" "1\xe2\x80\x8a" "2\xe2\x80\xaf" "3\xe3\x80\x80" "4",
         "test.ks:1: unknown command 'neg\\u20001\\u200A2\\u202F3\\u30004'\n"},
        // A line is held up to its limit and refused beyond it, not taken for the end of the script.
        {std::string(maxLineBytes, '#') + "\nexpect 5", "test.ks:2: 'expect' needs a library call before it\n"},
        {std::string(maxLineBytes + 1, '#') + "\nexpect 5", "test.ks:1: line too long (more than 1048576 bytes)\n"},
#ifdef _WIN32
        {"load 1 no-such-picture.png", "test.ks:1: cannot load 'no-such-picture.png': no such file\n"},
        {"load 1 \"\x07\xe2\x80\xae.png\"", "test.ks:1: cannot load '\\x07\\u202E.png': the name is not valid here\n"},
        {"screen 1 8 8\nsave 1 out.gif",
         "test.ks:2: cannot save 'out.gif': the name must end in .png, .bmp, .jpg or .jpeg\n"},
#else
        {"load 1 x.png", "test.ks:1: cannot load 'x.png': pictures are loaded only by the Windows build\n"},
        {"load 1 \"\x07\xe2\x80\xae.png\"",
         "test.ks:1: cannot load '\\x07\\u202E.png': pictures are loaded only by the Windows build\n"},
        {"screen 1 8 8\nsave 1 x.png", "test.ks:2: cannot save 'x.png': pictures are saved only by the Windows build\n"},
#endif
    };
    for (const Case& c : cases) {
        // The status must be 2 for all entries, also for a failed expect: a result other than the
        // one named counts as a bad line and not as an unexpected refusal.
        const ScriptRun run = runScript(c.script);
        // Only the first 80 characters label a failure, since two of the scripts hold a line of a
        // megabyte.
        EXPECT_EQ(run.status, 2) << c.script.substr(0, 80);
        EXPECT_EQ(run.errors, c.error) << c.script.substr(0, 80);
    }
    // If the name had been cut at its NUL byte, the save case above would have written to this
    // shorter name.
    EXPECT_FALSE(std::filesystem::exists("nul-test.txt"));
}

// A library that fails as an allocation fails, wherever it is called from.
class ExhaustedApi final : public KorvanApi {
public:
    // Throws before any result exists, so the runner has to turn the exception itself into a
    // message.
    int32_t call(Export, int32_t, int32_t, int32_t, int32_t) override { throw std::bad_alloc(); }
};

TEST(Script, RunningOutOfMemoryAnywhereIsABadLine) {
    ExhaustedApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output);
    std::istringstream script("screen 1 8 8\nneg 1\n");
    EXPECT_EQ(runner.run("test.ks", script, errors), 2);
    EXPECT_EQ(errors.str(), "test.ks:2: out of memory\n");
}

// Inside quotes a backslash escapes only a quote or another backslash, so "C:\pictures\a.png"
// keeps its single ones, while a doubled backslash before the closing quote gives one backslash
// and still lets the quote close. A # starts a comment anywhere outside quotes, even straight
// after a word, and is plain text inside them. An empty pair of quotes is a word of its own, but a
// line with only a comment gives no words, and a quote inside a comment needs no partner.
TEST(Script, LinesSplitIntoWordsWithQuotedNames) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {" save\t1  out.png ", {"save", "1", "out.png"}},
        {"save 1 \"my picture.png\"", {"save", "1", "my picture.png"}},
        {"save 1 \"say \\\"cheese\\\".png\"", {"save", "1", "say \"cheese\".png"}},
        {"save 1 \"back\\\\slash\\\\\"", {"save", "1", "back\\slash\\"}},
        {"load 1 \"C:\\pictures\\a.png\"", {"load", "1", "C:\\pictures\\a.png"}},
        {"save 1 \"#1 of 2.png\" # a comment", {"save", "1", "#1 of 2.png"}},
        {"save 1 \"\"", {"save", "1", ""}},
        {"neg 1# a comment", {"neg", "1"}},
        {"\"ver\"", {"ver"}},
        {"# only a comment \"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitWords(c.line), c.words) << c.line;
}

TEST(Script, ABadLineAnywhereStopsTheScriptBeforeItsFirstLineRuns) {
    // Lines that would print, register and save come first; the bad one is last.
    const std::string first = "ver\nscreen 1 8 1\nset 1\nneg 1\nsave 1 checked-first.bmp\n";
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"brighten 1 2 3 4", "unknown command 'brighten'"},
        {"inc 1 2 3", "'inc' takes 4 arguments (inc ID R G B), not 3"},
        {"mod 1 8 x", "'x' is not a number"},
        {"screen 2 8 8 0 256 0", "a colour component must be 0 to 255"},
        {"screen 2 -8 8", "a screen's width and height must not be negative"},
        {"outline 1 0 0 0 4 1 2 3", "an outline's width and height must be at least 1"},
        {"palette 1 yes", "'palette' takes on or off, not 'yes'"},
        {"load 2 COM1:", "the name 'COM1:' is reserved by Windows for a device"},
        {"save 1 \"\xff.bmp\"", "the name '\\xff.bmp' is not UTF-8"},
        {"save 1 \"open.bmp", "the quote before 'open.bmp' is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ScriptRun run = runScript(first + "# a comment\n" + c.line + "\nver\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, std::string("test.ks:7: ") + c.error + "\n");
        EXPECT_EQ(run.output, "");
        EXPECT_FALSE(std::filesystem::exists("checked-first.bmp"));
    }
    // A failed EXPECT does not end the test, so a file written by mistake is still cleared here
    // for the next run. When there is none, remove just reports failure, which is ignored.
    std::remove("checked-first.bmp");
    // What depends on the lines before it is found when it is reached.
    const ScriptRun late = runScript("ver\nneg 3\nver");
    EXPECT_EQ(late.errors, "test.ks:2: there is no screen 3\n");
    EXPECT_EQ(late.output, "ver -> -20\n");
}

// A stream that takes `room` bytes and fails after them, as a closed pipe or a full disk does.
class FailingOutput final : public std::streambuf {
public:
    explicit FailingOutput(size_t room) : room_(room) {}

protected:
    // The class sets up no buffer, so every character written arrives here and room_ counts exact
    // bytes. Returning eof makes the ostream set its bad state, which is the only sign of failure
    // the runner gets.
    int overflow(int c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }

private:
    size_t room_;
};

// A failed output has its own status and leaves the error stream empty, as no line of the script
// is at fault. The thousand calls are far more than the output has room for, so a runner that
// noticed the failure only at the end would show in the tally.
TEST(Script, AnOutputThatCannotBeWrittenEndsTheScriptAtOnce) {
    CoreApi api;
    FailingOutput failing(100);
    // The stream keeps only a pointer to its buffer, so failing must be declared first and outlive
    // it.
    std::ostream output(&failing);
    std::ostringstream errors;
    ScriptRunner runner(api, output);
    std::string text = "screen 1 8 1\n";
    for (int i = 0; i < 1000; ++i) text += "neg 1\n";
    std::istringstream script(text);
    EXPECT_EQ(runner.run("test.ks", script, errors), outputFailed);
    EXPECT_EQ(errors.str(), "");
    // "neg 1 -> 0" and its line end are 11 bytes: the line that met the end is the last to run.
    EXPECT_EQ(runner.tally().calls, 10);
}

// The mark is dropped only at the very start of the script; on a later line it is part of the
// word, as the bad-line cases show. A line with nothing but its CR counts as empty, the last line
// needs no line end, and the output uses plain LF.
TEST(Script, ByteOrderMarkAndCrLfLineEndsAreTakenAsUtf8Text) {
    const ScriptRun run =
        runScript("\xef\xbb\xbfscreen 1 8 1\r\nneg 1\r\nexpect 0\r\n\r\npalette 1 on\r\nneg 1\r\nexpect -1");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "neg 1 -> 0\nneg 1 -> -1: screen 1 is in palette mode\n");
}

TEST(Script, SummaryCountsCallsRefusalsAndPictures) {
    struct Case {
        const char* script;
        const char* summary;
        int status;  // 3 when a refusal was not expected
    };
    const Case cases[] = {
        {"", "test.ks: 0 calls, 0 pictures", 0},
        {"ver\nexpect -20\nscreen 1 8 1\nneg 1", "test.ks: 2 calls, 0 pictures", 0},
        {"screen 1 8 1\npalette 1 on\nneg 1\nexpect -1\nexpect -1",
         "test.ks: 1 call, 1 refusal as expected, 0 pictures", 0},
        {"screen 1 8 1\npalette 1 on\nneg 1\nneg 1\nexpect -1\nneg 1\n# the end",
         "test.ks: 3 calls, 1 refusal as expected, 2 refusals not expected (lines 3, 6), 0 pictures", 3},
        {"screen 1 8 1\npalette 1 on\nneg 1\nver", "test.ks: 2 calls, 1 refusal not expected (line 3), 0 pictures",
         3},
        // Many are counted, and only the first lines named.
        {"screen 1 8 1\npalette 1 on\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\nneg 1\n"
         "neg 1\nneg 1\nexpect -1",
         "test.ks: 13 calls, 1 refusal as expected, 12 refusals not expected (lines 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 "
         "and 2 more), 0 pictures",
         3},
#ifdef _WIN32
        {"screen 1 8 1\nsave 1 summary-test.bmp\nsave 1 summary-test.bmp", "test.ks: 0 calls, 2 pictures", 0},
#endif
    };
    for (const Case& c : cases) {
        std::string summary;
        // runScript fills summary before the comparison on the next line reads it.
        EXPECT_EQ(runScript(c.script, &summary).status, c.status) << c.script;
        EXPECT_EQ(summary, c.summary) << c.script;
    }
    std::remove("summary-test.bmp");
}

#ifdef _WIN32
// The limit is on width times height and includes its own value: 3 x 2 is 6 pixels, so a limit of
// 6 loads the picture and 5 refuses it.
TEST(Script, LoadRefusesAPictureOfMorePixelsThanTheLimit) {
    // ASSERT, because without this file both loads would fail for another reason.
    ASSERT_EQ(runScript("screen 1 3 2\nsave 1 limit-test.bmp").status, 0);
    EXPECT_EQ(runScript("load 1 limit-test.bmp", nullptr, 6).status, 0);
    const ScriptRun refused = runScript("load 1 limit-test.bmp", nullptr, 5);
    std::remove("limit-test.bmp");
    EXPECT_EQ(refused.status, 2);
    // rfind with position 0 looks for the text only at the start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(refused.errors.rfind("test.ks:1: cannot load 'limit-test.bmp': too large", 0), 0u) << refused.errors;
}
#endif

// Arguments are printed as they were written, 0x10 and not 16. "inc" takes -1 and 256 although
// "screen" allows colours only from 0 to 255, so the range check belongs to the command and not to
// numbers in general. The refusal does not stop the script, and the expect after it keeps the
// status at 0.
TEST(Script, CallsPrintTheirResultsAndRefusalsGoOn) {
    const ScriptRun run = runScript(
        "screen 1 8 1 10 20 30   # red 10, green 20, blue 30\n"
        "inc 1 0x10 -1 256\n"
        "expect 0\n"
        "palette 1 on\n"
        "neg 1\n"
        "expect -1\n"
        "ver\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "inc 1 0x10 -1 256 -> 0\nneg 1 -> -1: screen 1 is in palette mode\nver -> -20\n");
}

// The library is given the address of a screen's record, so making a screen again must change that
// record in place. A new one at another address would leave a slot pointing at the old.
TEST(Script, ScreensAreTheHostsLayoutAndKeepTheirRecordWhenRemade) {
    CoreApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output);
    runner.runLine("screen 9 2 1 10 20 30");
    const Screen* screen = runner.screen(9);
    ASSERT_NE(screen, nullptr);
    // Colours are given as red, green, blue and stored as blue, green, red. Two pixels of 3 bytes
    // with no padding give the 6 in pixelBytes.
    EXPECT_EQ(screen->pixels, (std::vector<unsigned char>{30, 20, 10, 30, 20, 10}));
    EXPECT_EQ(screen->record.screenId, 9);
    EXPECT_EQ(screen->record.pixelBytes, 6);
    EXPECT_EQ(screen->record.pixels, screen->pixels.data());

    // Slots are numbered by the low three bits of the screen's number: 9 AND 7 is 1.
    runner.runLine("set 9");  // slot 1 now holds this record
    runner.runLine("screen 9 8 1 1 1 1");
    // The same address, though the screen grew from 2 to 8 pixels.
    EXPECT_EQ(runner.screen(9), screen);
    runner.runLine("screen 2 8 1");
    runner.runLine("add 2 1");
    // The sum is 1 in all 24 bytes only if slot 1 leads to the new pixels of screen 9 and screen 2
    // began as zeros.
    EXPECT_EQ(runner.screen(2)->pixels, std::vector<unsigned char>(24, 1));
}

// The frame lies outside the given rectangle and is 4 pixels wide: black 1, the colour 2, black 1.
// For the 2 x 2 rectangle at (4, 4) it covers columns and rows 0 to 9, leaves the inside as it
// was, and does not reach columns 10 and 11.
TEST(Script, OutlineFramesARectangleFromOutsideAndClipsToTheScreen) {
    CoreApi api;
    std::ostringstream output;
    ScriptRunner runner(api, output);
    runner.runLine("screen 1 12 10 10 20 30");
    runner.runLine("outline 1 4 4 2 2 255 0 0");
    runner.runLine("outline 1 -20 -20 5 5 255 0 0");  // wholly off the screen
    // The screen seen from its top row: '.' as it was, 'k' black, 'r' red.
    const std::vector<std::string> expected = {
        "kkkkkkkkkk..", "krrrrrrrrk..", "krrrrrrrrk..", "krrkkkkrrk..", "krrk..krrk..",
        "krrk..krrk..", "krrkkkkrrk..", "krrrrrrrrk..", "krrrrrrrrk..", "kkkkkkkkkk..",
    };
    std::vector<std::string> seen;
    const Screen& screen = *runner.screen(1);
    for (int y = 0; y < 10; ++y) {
        std::string row;
        for (int x = 0; x < 12; ++x) {
            // Rows are stored from the bottom up, so the top row, y = 0, is row 9 in memory and
            // starts at byte 3 * 9 * 12 = 324.
            const unsigned char* p = &screen.pixels[3 * ((9 - y) * 12 + x)];
            // Blue comes first, so 30, 20, 10 is the screen's own colour and 0, 0, 255 is red. Any
            // other value becomes '?', which the expected rows do not hold.
            row += p[0] == 30 && p[1] == 20 && p[2] == 10 ? '.' : p[0] == 0 && p[1] == 0 && p[2] == 0 ? 'k'
                   : p[0] == 0 && p[1] == 0 && p[2] == 255                                      ? 'r'
                                                                                                : '?';
        }
        seen.push_back(row);
    }
    EXPECT_EQ(seen, expected);
    // The rectangle alone would reach column 38 and row 36 of a 12 x 10 screen. The pixels are not
    // compared again; what is checked is that drawing prints nothing.
    runner.runLine("outline 1 9 7 30 30 255 0 0");  // cut at the right and bottom edges
    EXPECT_EQ(output.str(), "");
}

// The checks run in a fixed order: palette mode, then the slots, then the region or the matching
// of sizes. Several cases break more than one rule at once, and the message must name the first.
// When adding a case, give it a second fault that comes later in the order if the order itself is
// what it should prove.
TEST(Script, RefusalsSayWhichCheckRefusedThemInTheOrderOfChecks) {
    struct Case {
        const char* script;
        const char* lastLine;
    };
    // An anchor needs room for the region's full width but for only one row of its height. At 12
    // on a 16 wide screen, 12 + 8 = 20 does not fit; at (56, 47) on 64 x 48, 56 + 8 = 64 and 47 +
    // 1 = 48 just do. Mode 0 turns the region off and ignores the two sizes, so "mod 0 12 -3"
    // succeeds.
    const Case cases[] = {
        {"screen 1 16 16\nmod 1 8 8\npos 1 12 0\nneg 1",
         "neg 1 -> -1: screen 1's anchor (12, 0) leaves no 8 x 1 block inside its 16 x 16 pixels"},
        {"screen 1 16 16\nmod 1 8 8\npos 1 0 16\ninc 1 1 2 3",
         "inc 1 1 2 3 -> -1: screen 1's anchor (0, 16) leaves no 8 x 1 block inside its 16 x 16 pixels"},
        // Palette mode comes before the slots, and the slots before the region.
        {"screen 1 16 16\nmod 1 8 8\npos 1 12 0\npalette 1 on\nadd 1 2", "add 1 2 -> -1: screen 1 is in palette mode"},
        {"screen 1 16 16\nmod 1 8 8\npos 1 12 0\nadd 1 11", "add 1 11 -> -1: the source slot, slot 3 (11 AND 7), is free"},
        {"screen 1 8 1\nmsk 1 4 5", "msk 1 4 5 -> -1: the picture slot, slot 4, is free"},
        {"screen 1 8 1\nscreen 2 8 1\nset 1\nset 2\npalette 2 on\nabc 1 1 2 5",
         "abc 1 1 2 5 -> -1: slot 2's screen 2 is in palette mode"},
        {"screen 1 8 1\nscreen 2 8 1\nset 1\nset 2\npalette 2 on\nset 2\npalette 2 off\nabc 1 1 2 5",
         "abc 1 1 2 5 -> -1: the slot B, slot 2, is free"},
        {"screen 2 8 1\npalette 2 on\nset 2", "set 2 -> -1: screen 2 is in palette mode (slot 2 is now free)"},
        {"screen 1 16 1\nscreen 2 8 1\nset 2\nmix 1 2 9",
         "mix 1 2 9 -> -1: slot 2's screen 2 is 8 x 1 and screen 1 16 x 1: with region mode off their sizes must match"},
        // A source's anchor is the one saved by set, tested on its screen as it is now.
        {"screen 1 16 1\nscreen 2 64 48\npos 2 56 0\nset 2\npos 2 0 0\nscreen 2 60 48\nmod 1 8 1\nsub 1 2",
         "sub 1 2 -> -1: slot 2's anchor (56, 0), saved by set, leaves no 8 x 1 block inside screen 2's 60 x 48 pixels"},
        {"mod 1 12 10", "mod 1 12 10 -> -1: a region's width must be a multiple of 8 from 8 up, not 12"},
        {"mod 1 -8 10", "mod 1 -8 10 -> -1: a region's width must be a multiple of 8 from 8 up, not -8"},
        {"mod 1 16 0", "mod 1 16 0 -> -1: a region's height must be at least 1, not 0"},
        // And the same reading lets through what succeeds.
        {"screen 1 64 48\nscreen 2 64 48\npos 2 56 47\nset 2\nmod 1 8 1\npos 1 56 47\nadd 1 2", "add 1 2 -> 0"},
        {"mod 0 12 -3", "mod 0 12 -3 -> 0"},
    };
    for (const Case& c : cases) {
        CoreApi api;
        std::ostringstream output, errors;
        ScriptRunner runner(api, output);
        std::istringstream script(c.script);
        runner.run("test.ks", script, errors);
        const std::string out = output.str();
        // Starting at size - 2 steps over the final line end, so the search finds the one before
        // the last line. With a single line there is none, and npos makes the whole output the
        // last line.
        const size_t start = out.find_last_of('\n', out.size() - 2);
        EXPECT_EQ(out.substr(start == std::string::npos ? 0 : start + 1), c.lastLine + std::string("\n"))
            << c.script;
        // The reason printed must also agree with what the library did; a wrong prediction would
        // put its line number in this list.
        EXPECT_EQ(runner.tally().mispredictions, std::vector<int>{}) << out;
    }
}

// A random script of screens, positions, palette modes, registrations, region modes and
// every operation, sized so that every check of the order is reached.
std::string randomScript(uint32_t seed, int lines) {
    // The text follows from the seed and the order in which random() is drawn, so adding or moving
    // a draw changes every later line of the script.
    std::mt19937 random(seed);
    const auto pick = [&](std::initializer_list<int64_t> values) {
        return std::to_string(*(values.begin() + random() % values.size()));
    };
    // Both ends are included: in(-2, 7) has 10 values, -2 + 0 to -2 + 9.
    const auto in = [&](int low, int high) { return std::to_string(low + int(random() % uint32_t(high - low + 1))); };
    // The library may hold slots and a region from before: every slot is freed and the region turned off.
    std::string script;
    // A set that is refused frees its slot, so registering screens 0 to 7 while they are in
    // palette mode empties slots 0 to 7. The expect keeps these eight refusals out of the count of
    // unexpected ones.
    for (int n = 0; n < 8; ++n)
        script += "screen " + std::to_string(n) + " 8 1\npalette " + std::to_string(n) + " on\nset " +
                  std::to_string(n) + "\nexpect -1\n";
    script += "mod 0 0 0\n";
    for (int n = 0; n < 10; ++n) script += "screen " + std::to_string(n) + " " + in(0, 40) + " " + in(0, 6) + "\n";
    const char* const operations[] = {"inc", "dec", "neg", "add", "sub", "mix", "abc", "msk"};
    for (int i = 0; i < lines; ++i) {
        // Slots run past 0 to 7 on purpose, because the library keeps only the low three bits: 11
        // means slot 3. Screens 8 and 9 likewise share slots with 0 and 1. All three are drawn on
        // every turn, used or not.
        const std::string id = in(0, 9), slot = in(-1, 12), slot2 = in(-1, 12);
        // Of 16 outcomes, 9 fall to the default and make an operation. Palette mode is turned on
        // only one time in four, since it is checked first and would otherwise hide the later
        // checks.
        switch (random() % 16) {
            case 0: script += "screen " + id + " " + in(0, 40) + " " + in(0, 6) + "\n"; break;
            case 1:
            case 2: script += "pos " + id + " " + in(-9, 40) + " " + in(-2, 7) + "\n"; break;
            case 3: script += "palette " + id + (random() % 4 == 0 ? " on\n" : " off\n"); break;
            case 4:
            case 5: script += "set " + id + "\n"; break;
            case 6:
                // Widths mix multiples of 8 with values that must be refused. The largest
                // multiple, 2147483640, plus an anchor of 8 or more no longer fits in 32 bits, so
                // a reading that adds the two without care would give a wrong prediction.
                script += "mod " + pick({0, 1, 5}) + " " + pick({-8, 0, 4, 8, 12, 16, 24, 2147483640}) + " " +
                          pick({-1, 0, 1, 3, 2147483647}) + "\n";
                break;
            default: {
                const std::string operation = operations[random() % 8];
                script += operation + " " + id;
                if (operation == "inc" || operation == "dec") script += " 1 2 3";
                else if (operation == "add" || operation == "sub") script += " " + slot;
                else if (operation == "mix") script += " " + slot + " 77";
                else if (operation == "abc") script += " " + slot + " " + slot2 + " 77";
                else if (operation == "msk") script += " " + slot + " " + slot2;
                script += "\n";
            }
        }
    }
    return script;
}

// A library that returns the same result, whatever it is asked.
class FixedApi final : public KorvanApi {
public:
    explicit FixedApi(int32_t result) : result_(result) {}
    int32_t call(Export, int32_t, int32_t, int32_t, int32_t) override { return result_; }

private:
    int32_t result_;
};

TEST(Script, AResultThatTheOrderOfChecksDoesNotPredictIsSaidAndCounted) {
    const struct {
        int32_t result;
        const char* output;
    } cases[] = {
        {0, "neg 1 -> 0\nneg 1 -> 0, which the documented order of checks does not predict: it would refuse, as "
            "screen 1 is in palette mode\nver -> 0, which the documented order of checks does not predict: it finds "
            "no reason to refuse\n"},
        {-1, "neg 1 -> -1, which the documented order of checks does not predict: it finds no reason to refuse\n"
             "neg 1 -> -1: screen 1 is in palette mode\nver -> -1, which the documented order of checks does not "
             "predict: it finds no reason to refuse\n"},
    };
    for (const auto& c : cases) {
        FixedApi api(c.result);
        std::ostringstream output, errors;
        ScriptRunner runner(api, output);
        std::istringstream script("screen 1 8 1\nneg 1\npalette 1 on\nneg 1\nver\n");
        runner.run("test.ks", script, errors);
        EXPECT_EQ(output.str(), c.output);
        EXPECT_EQ(runner.tally().mispredictions, c.result == 0 ? (std::vector<int>{4, 5}) : (std::vector<int>{2, 5}));
    }
}

TEST(Script, TheHostsReadingOfTheOrderOfChecksPredictsEveryResultOfTheLibrary) {
    // Under Windows the real DLL; the seed from KORVAN_SEED, as for the differential test.
    const char* seedText = std::getenv("KORVAN_SEED");
    // Read as decimal; without the variable the seed is 16, so ordinary runs repeat the same
    // script. A failure prints the seed for use in the variable.
    const uint32_t seed = seedText != nullptr ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 16;
    test::HostTestApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output);
    std::istringstream script(randomScript(seed, 20000));
    const int status = runner.run("random.ks", script, errors);
    // The random calls bring many refusals that no expect covers, so a status of 0 is not asked
    // for. A bad line, though, would mean that randomScript wrote something the runner cannot
    // read, and the rest of the script would go untested.
    EXPECT_NE(status, scriptIsBad) << errors.str();
    const ScriptTally& tally = runner.tally();
    EXPECT_EQ(tally.mispredictions, std::vector<int>{}) << "seed " << seed;
    // Both outcomes, often: the refusals are counted as the summary counts them.
    const size_t refusals = size_t(tally.unexpectedRefusals);
    EXPECT_GT(refusals, 2000u);
    // Calls less refusals are the successes. Without both bounds the test could pass on a script
    // in which nearly every call ended the same way.
    EXPECT_GT(size_t(tally.calls) - refusals, 2000u);
}

// The stepping and the vendor depend on the processor, so only the fixed text around them is
// compared. MMX must read 1, so the test needs a processor that has it.
TEST(Script, CpuPrintsTheInfoArrayAndVendor) {
    const ScriptRun run = runScript("cpu\nexpect 0\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("cpu -> 0: stepping ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(", MMX 1, vendor \""), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvan::host
