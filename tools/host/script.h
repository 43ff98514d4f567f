// The stand-in host's script language: screens, pictures and calls of the library.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/korvan_api.h"
#include "host/order_of_checks.h"
#include "host/pictures.h"
#include "korvan.h"

namespace korvan::host {

// A screen as the host keeps it: its record and the pixel buffer that the record points to.
struct Screen {
    HostScreen record{};
    std::vector<unsigned char> pixels;
};

// What the script's author did wrong; message() is the line's description, without its place.
class ScriptError : public HostError {
public:
    using HostError::HostError;
};

// What a script did, for the line that sums it up.
struct ScriptTally {
    int calls = 0;
    int expectedRefusals = 0;  // calls that returned -1 and were followed by `expect -1`
    int unexpectedRefusals = 0;  // calls that returned -1 with no `expect -1` after them
    std::vector<int> unexpectedRefusalLines;  // the lines of the first shownRefusalLines of them
    std::vector<std::string> pictures;  // the names of the pictures saved, in order
    // The lines of calls whose result the host's reading of the order of checks did not predict.
    std::vector<int> mispredictions;
};

// Exit statuses of a script's run.
constexpr int scriptRan = 0;
constexpr int scriptIsBad = 2;
constexpr int refusalNotExpected = 3;
// The output could not be written; the program exits with scriptIsBad for it.
constexpr int outputFailed = 4;

// How many lines of unexpected refusals the summary names; it counts the others.
constexpr std::size_t shownRefusalLines = 10;

// The longest line that a script may have, in bytes without its line end.
constexpr std::size_t maxLineBytes = 1 << 20;

// Splits a line into words. Spaces and tabs separate words and # starts a comment; in a
// word in double quotes both are plain characters, and \" and \\ stand for " and \.
// Throws ScriptError.
std::vector<std::string> splitWords(const std::string& line);

using Words = std::vector<std::string>;

class ScriptRunner {
public:
    // The commands' lines of --help, from the table of commands.
    static std::string commandHelp();

    // Results and reports go to `out`; `load` refuses pictures of more than `maxPixels` pixels.
    ScriptRunner(KorvanApi& api, std::ostream& out, uint64_t maxPixels = defaultMaxPixels)
        : api_(api), out_(out), maxPixels_(maxPixels) {}

    // Runs a UTF-8 script, with or without a byte-order mark, with LF or CRLF line ends, to its
    // end. Every line is read and checked first, and a script of an unknown command or a bad
    // argument on any line runs none; then the stream is read again from its start, so it
    // must be one that can seek. Returns scriptRan; refusalNotExpected when a call returned
    // -1 and no `expect -1` followed it; scriptIsBad after writing "NAME:LINE: what is wrong"
    // to `errors`, its bytes shown as printable() shows them; or outputFailed, as soon as a
    // line's output cannot be written, writing nothing.
    int run(const std::string& name, std::istream& script, std::ostream& errors);

    // Checks one line's command and arguments, as far as they do not depend on what ran
    // before: the command is known, takes that many arguments, and each is of its kind.
    // Throws ScriptError.
    static void checkLine(const std::string& line);

    // Runs one line; throws ScriptError.
    void runLine(const std::string& line);

    const Screen* screen(int32_t id) const;
    const ScriptTally& tally() const { return tally_; }

    // One line on what the script did, as in "demo.ks: 14 calls, 2 refusals as expected, 12 pictures".
    std::string summary(const std::string& name) const;

private:
    enum class CommandGroup { host, call, check };
    struct Command {
        const char* word;
        const char* usage;        // the arguments, as --help and messages show them
        // Each argument's kind, a letter for each: n a 32-bit number, c a colour component
        // (0 to 255), s a screen's side (0 or more), l an outline's side (1 or more), f a
        // file name, o on or off.
        const char* kinds;
        const char* description;  // for --help; a line break starts another line of it
        int required;             // how many arguments there must be
        int optional;             // and how many more there may be
        Export library;           // what a library call calls
        bool takesScreen;         // whether a library call's first argument is a screen, passed as its record
        CommandGroup group;
        void (ScriptRunner::*run)(const Command& command, const Words& words);
    };
    static const Command commands_[];

    // The command of the line's words, its arguments checked; throws ScriptError.
    static const Command& checkedCommand(const Words& w);

    void runScreen(const Command&, const Words& w);
    void runLoad(const Command&, const Words& w);
    void runSave(const Command&, const Words& w);
    void runPos(const Command&, const Words& w);
    void runPalette(const Command&, const Words& w);
    void runOutline(const Command&, const Words& w);
    void runExpect(const Command&, const Words& w);
    void runCall(const Command& command, const Words& w);

    Screen& existing(const std::string& word);
    // Makes screen ID, or remakes it in place, black, or holding `pixels` (3 x width x height
    // bytes, which it takes) when they are given.
    Screen& create(int32_t id, int32_t width, int32_t height, std::vector<unsigned char>* pixels = nullptr);
    // Calls the library with the screen's record (or null) and the numbers in the other
    // places, and writes " -> RESULT", with the reason of a refusal, to the output.
    int32_t callLibrary(Export which, const HostScreen* screen, int32_t numbers[4]);
    // Writes "NAME:LINE: message" to `errors` and returns the status of a bad script, 2.
    int fail(const std::string& name, const std::string& message, std::ostream& errors);
    // Counts a refusal that no `expect -1` followed as unexpected.
    void settleRefusal();

    KorvanApi& api_;
    std::ostream& out_;
    const uint64_t maxPixels_;
    OrderOfChecks checks_{processorHasMmx()};
    // Records never move once made: the library keeps pointers to registered ones.
    std::map<int32_t, std::unique_ptr<Screen>> screens_;
    bool called_ = false;
    int32_t lastResult_ = 0;
    int line_ = 0;  // the line being run, counted from 1
    std::optional<int> pendingRefusal_;  // the line of a refusal not yet matched by `expect -1`
    ScriptTally tally_;
};

// The 32-bit FNV-1a checksum of pixel bytes.
uint32_t pixelChecksum(const std::vector<unsigned char>& pixels);

}  // namespace korvan::host
