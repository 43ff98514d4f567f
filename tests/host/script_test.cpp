#include <gtest/gtest.h>

#include <sstream>

#include "host/script.h"
#include "support/host_api.h"

namespace korvan::host {
namespace {

using test::CoreApi;

struct ScriptRun {
    int status;
    std::string output, errors;
};

ScriptRun runScript(const std::string& text) {
    CoreApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output);
    std::istringstream script(text);
    const int status = runner.run("test.ks", script, errors);
    return {status, output.str(), errors.str()};
}

TEST(Script, BadLinesGetOneLineNamingTheirPlace) {
    struct Case {
        const char* script;
        const char* error;
    };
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
        {"load 1 no-such-picture.png", "test.ks:1: cannot open 'no-such-picture.png'\n"},
        {"screen 1 7 1\nmod 1 8 1\nneg 1\nexpect 0", "test.ks:4: expected 0, but the last call returned -1\n"},
        {"screen 1 8 8\nsave 1 out.gif", "test.ks:2: cannot write 'out.gif': the name must end in .png or .bmp\n"},
    };
    for (const Case& c : cases) {
        const ScriptRun run = runScript(c.script);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.errors, c.error) << c.script;
    }
}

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
    EXPECT_EQ(run.output, "inc 1 0x10 -1 256 -> 0\nneg 1 -> -1\nver -> -20\n");
}

TEST(Script, ScreensAreTheHostsLayoutAndKeepTheirRecordWhenRemade) {
    CoreApi api;
    std::ostringstream output, errors;
    ScriptRunner runner(api, output);
    runner.runLine("screen 9 2 1 10 20 30");
    const Screen* screen = runner.screen(9);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->pixels, (std::vector<unsigned char>{30, 20, 10, 30, 20, 10}));
    EXPECT_EQ(screen->record.screenId, 9);
    EXPECT_EQ(screen->record.pixelBytes, 6);
    EXPECT_EQ(screen->record.pixels, screen->pixels.data());

    runner.runLine("set 9");  // slot 1 now holds this record
    runner.runLine("screen 9 8 1 1 1 1");
    EXPECT_EQ(runner.screen(9), screen);
    runner.runLine("screen 2 8 1");
    runner.runLine("add 2 1");
    EXPECT_EQ(runner.screen(2)->pixels, std::vector<unsigned char>(24, 1));
}

TEST(Script, CpuPrintsTheInfoArrayAndVendor) {
    const ScriptRun run = runScript("cpu\nexpect 0\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("cpu -> 0: stepping ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(", MMX 1, vendor \""), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvan::host
