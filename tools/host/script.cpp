/*
 * Runs a small command script that builds pictures in memory as screens and passes them to a
 * 32-bit image library, echoing the library calls with their results. The run reads the script
 * twice: the first pass splits and checks the lines, the second executes them, so a misspelt line
 * near the end stops the script before its first command. A table row gives a command its argument
 * kinds and its handler. Handlers share the map of screens, the last result and a tally. A
 * refusal, -1, stays pending until an expect line claims it or the next call or the end counts it
 * as unexpected.
 */
#include "host/script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/pictures.h"
#include "host/text.h"

namespace korvan::host {

namespace {

// Thrown when a line's output cannot be written, to end the script.
struct OutputFailed {};

// Works on plain char values without the locale. LF is absent because readLine has already cut it
// off, while a CR in the middle of a line separates words like a blank.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// "1 call", "2 calls".
std::string count(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The name of a file, without the folders before it.
std::string baseName(const std::string& path) {
    // Both separators count on any platform: "out\a/b.png" gives "b.png". A path that ends in a
    // separator gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name from the script, which must be UTF-8 to reach the file system unchanged,
// hold no NUL byte, at which the system would see another name end, and name no device.
const std::string& fileName(const std::string& word) {
    // The NUL and UTF-8 tests come first, so the device test sees a whole, well-formed name. The
    // word itself is returned, so a call can wrap an argument in place; the reference lives as
    // long as the word does.
    if (word.find('\0') != std::string::npos) throw ScriptError("the name " + quoted(word) + " holds a NUL byte");
    if (!isUtf8(word)) throw ScriptError("the name " + quoted(word) + " is not UTF-8");
    if (reservedByWindows(word)) throw ScriptError("the name " + quoted(word) + " is reserved by Windows for a device");
    return word;
}

// A last line without an LF is still `line`; `end` means that no byte was left to read.
enum class LineRead { line, end, tooLong };

// Reads the next line, without its LF, into `line`, holding at most maxLineBytes of it.
LineRead readLine(std::istream& script, std::string& line) {
    // Works on the stream's buffer directly, so reaching the end sets no state bits on the stream.
    line.clear();
    std::streambuf& bytes = *script.rdbuf();
    for (;;) {
        const int c = bytes.sbumpc();
        // Text before the end of the script is handed out first, and the next call, finding
        // nothing, reports the end. A script that ends in LF therefore yields no extra empty line.
        if (c == std::char_traits<char>::eof()) return line.empty() ? LineRead::end : LineRead::line;
        if (c == '\n') return LineRead::line;
        // Tested after the LF, so a line of exactly maxLineBytes passes and one more byte fails. A
        // CR or a byte-order mark counts towards the limit. The rest of a line that is too long
        // stays unread, so the caller has to stop here.
        if (line.size() == maxLineBytes) return LineRead::tooLong;
        line += static_cast<char>(c);
    }
}

// A signed 32-bit number, in decimal or, after 0x, in hexadecimal.
int32_t parseNumber(const std::string& word) {
    // The sign is taken off by hand because the digits are read as unsigned, where from_chars
    // accepts no minus. That also rejects "--5", and "+5" is not a number either.
    const bool negative = !word.empty() && word[0] == '-';
    std::size_t start = negative ? 1 : 0;
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal, stops at the x and
    // is reported as not a number. The prefix is skipped because from_chars does not accept it in
    // base 16.
    if (word.size() > start + 2 && word[start] == '0' && (word[start + 1] == 'x' || word[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    uint64_t magnitude = 0;
    const char* first = word.data() + start;
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    // On overflow from_chars still moves `end` past all the digits, so this test can tell a number
    // that is too large from one with stray characters behind it, and the two get different
    // messages.
    if (first == last || end != last || (error != std::errc() && error != std::errc::result_out_of_range))
        throw ScriptError(quoted(word) + " is not a number");
    // The negative side reaches one further: -2147483648 and -0x80000000 pass, 2147483648 and
    // 0x80000000 do not. Hexadecimal is a magnitude, not a bit pattern, so 0xFFFFFFFF is refused
    // and -1 has to be written as such.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (error == std::errc::result_out_of_range || magnitude > limit)
        throw ScriptError(quoted(word) + " does not fit in 32 bits");
    // Negated in 64 bits, since 2147483648 has no positive 32-bit form to negate.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

// Three words R G B, checked as colour components, as the bytes of a pixel, blue first.
void parseColour(const std::string* words, unsigned char bgr[3]) {
    // The words "255 0 16" become the bytes 16, 0, 255. The cast would cut larger values down
    // silently, so the range must have been checked before, as checkedCommand does for kind c.
    for (int i = 0; i < 3; ++i) bgr[2 - i] = static_cast<unsigned char>(parseNumber(words[i]));
}

// Paints the pixels of a band of the screen, x counted from the left and y from the top,
// clipped to the screen.
void fillBand(Screen& screen, int64_t left, int64_t top, int64_t right, int64_t bottom, const unsigned char bgr[3]) {
    // `right` and `bottom` are exclusive. Coordinates are 64-bit so that an outline near the ends
    // of the 32-bit range can be computed and then clipped. Rows are stored bottom first without
    // padding: on a screen 4 wide and 3 high, the pixel at (1, 0) starts at byte 3 * (2 * 4 + 1) =
    // 27.
    const int64_t width = screen.record.width, height = screen.record.height;
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min(bottom, height); ++y)
        for (int64_t x = std::max<int64_t>(left, 0); x < std::min(right, width); ++x)
            std::memcpy(&screen.pixels[static_cast<std::size_t>(3 * ((height - 1 - y) * width + x))], bgr, 3);
}

// The library takes its pointers as 32-bit arguments, so the address survives whole only in a
// process with 32-bit pointers.
int32_t asArgument(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// Words are separated by blanks, and a # outside quotes ends the line even directly after a word:
// "neg 1#x" gives "neg" and "1". A pair of quotes with nothing between them gives an empty word,
// which still counts as an argument.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && isSpace(line[at])) ++at;
        // Reached at the start of a word, so a line that is blank or holds just a comment returns
        // no words.
        if (at == line.size() || line[at] == '#') return words;
        const std::size_t start = at;
        std::string word;
        if (line[at] == '"') {
            // Inside quotes blanks and # are ordinary characters. A quoted folder that ends in a
            // backslash needs it doubled, because \" is read as a quote inside the word and the
            // word then runs on.
            for (++at;; ++at) {
                if (at == line.size())
                    throw ScriptError("the quote before " + quoted(line.substr(start + 1)) + " is not closed");
                if (line[at] == '"') break;
                // A backslash escapes only a quote or a backslash; before anything else it is itself.
                if (line[at] == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) ++at;
                // After an escape `at` already stands on the escaped character, so the backslash
                // is dropped; otherwise this is the character itself.
                word += line[at];
            }
            ++at;
            if (at < line.size() && !isSpace(line[at]) && line[at] != '#')
                throw ScriptError("a closing quote must end its word, as it does not in " +
                                  quoted(line.substr(start, line.find_first_of(" \t#", at) - start)));
        } else {
            for (; at < line.size() && !isSpace(line[at]) && line[at] != '#'; ++at) word += line[at];
            if (word.find('"') != std::string::npos)
                throw ScriptError(quoted(word) +
                                  " has a quote inside it: put the whole word in quotes, with \\\" for a quote");
        }
        words.push_back(word);
    }
}

// Gives null for an unknown id, where `existing` ends the script instead.
const Screen* ScriptRunner::screen(int32_t id) const {
    const auto found = screens_.find(id);
    return found == screens_.end() ? nullptr : found->second.get();
}

// Looks up by value, not by spelling, so "1" and "0x1" name the same screen. This cannot be tested
// in the first pass, since which screens exist depends on the lines run before.
Screen& ScriptRunner::existing(const std::string& word) {
    const int32_t id = parseNumber(word);
    const auto found = screens_.find(id);
    if (found == screens_.end()) throw ScriptError("there is no screen " + word);
    return *found->second;
}

// Makes a screen or replaces the one with this id. With `pixels` the buffer is taken over by a
// swap, and it must hold exactly 3 * width * height bytes, because pixelBytes is computed from the
// dimensions rather than from the vector. Without it the screen starts out zeroed. A width or
// height of 0 is allowed.
Screen& ScriptRunner::create(int32_t id, int32_t width, int32_t height, std::vector<unsigned char>* pixels) {
    if (width < 0 || height < 0) throw ScriptError("a screen's width and height must not be negative");
    const int64_t bytes = int64_t{3} * width * height;
    if (bytes > INT32_MAX)
        throw ScriptError("a screen of " + std::to_string(width) + " x " + std::to_string(height) +
                          " is too large for 32-bit sizes");
    std::unique_ptr<Screen>& slot = screens_[id];
    if (!slot) slot = std::make_unique<Screen>();
    Screen& screen = *slot;
    try {
        if (pixels != nullptr) screen.pixels.swap(*pixels);
        else screen.pixels.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        throw ScriptError("there is not enough memory for a screen of " + std::to_string(width) + " x " +
                          std::to_string(height));
    }
    // The record stays where it is, so that a slot holding it sees the new screen.
    screen.record = HostScreen{};
    screen.record.width = width;
    screen.record.height = height;
    // Taken after the swap or assign, as either can change the buffer's address. Code that later
    // resizes the vector has to refresh this pointer too.
    screen.record.pixels = screen.pixels.data();
    screen.record.pixelBytes = static_cast<int32_t>(bytes);
    screen.record.screenId = id;
    return screen;
}

// Expects `numbers` to hold the script's arguments, with the screen's place still free, and writes
// its text in the middle of a line: runCall prints the words before it and the line end after it.
int32_t ScriptRunner::callLibrary(Export which, const HostScreen* screen, int32_t numbers[4]) {
    // Has to come before the call: a refusal that is still pending belongs to an earlier line, and
    // pendingRefusal_ has room for one.
    settleRefusal();
    // The prediction is made from the state before the call, and `record` updates that state after
    // it. Swapping the two would judge the call by its own effects.
    const std::string why = checks_.refusal(which, screen, numbers);
    if (screen != nullptr) numbers[0] = asArgument(screen);
    lastResult_ = api_.call(which, numbers[0], numbers[1], numbers[2], numbers[3]);
    checks_.record(which, screen, numbers);
    called_ = true;
    ++tally_.calls;
    if (lastResult_ == -1) pendingRefusal_ = line_;
    out_ << " -> " << lastResult_;
    // A successful ver returns the version number, the other exports 0.
    const int32_t success = which == Export::ver ? KORVAN_VERSION : 0;
    // A refusal that was foreseen prints its reason. The next branch takes the mismatches: -1
    // without a reason, a reason without -1, or no reason and a result that is not the success
    // value, such as 5 from inc. A mismatch is recorded and printed, but the script goes on.
    if (lastResult_ == -1 && !why.empty()) {
        out_ << ": " << why;
    } else if ((lastResult_ == -1) == why.empty() || (why.empty() && lastResult_ != success)) {
        tally_.mispredictions.push_back(line_);
        out_ << ", which the documented order of checks does not predict: "
             << (why.empty() ? "it finds no reason to refuse" : "it would refuse, as " + why);
    }
    return lastResult_;
}

void ScriptRunner::settleRefusal() {
    // The count goes up for each unclaimed refusal, but line numbers are kept for the first
    // shownRefusalLines alone; `summary` works out the rest from the difference.
    if (pendingRefusal_ && ++tally_.unexpectedRefusals <= int(shownRefusalLines))
        tally_.unexpectedRefusalLines.push_back(*pendingRefusal_);
    pendingRefusal_.reset();
}

// The script's commands: how each is written, what --help says of it, and what runs it.
const ScriptRunner::Command ScriptRunner::commands_[] = {
    {"screen", "ID WIDTH HEIGHT [R G B]", "nssccc", "make screen ID (its screen id is ID), filled with a colour", 3, 3,
     Export::ver, false, CommandGroup::host, &ScriptRunner::runScreen},
    {"load", "ID FILE", "nf", "make screen ID from a PNG, BMP, JPEG, GIF or TIFF picture", 2, 0, Export::ver, false,
     CommandGroup::host, &ScriptRunner::runLoad},
    {"save", "ID FILE", "nf", "write screen ID as a PNG, BMP or JPEG, chosen by FILE's extension", 2, 0, Export::ver, false,
     CommandGroup::host, &ScriptRunner::runSave},
    {"pos", "ID X Y", "nnn", "move screen ID, as the host does", 3, 0, Export::ver, false, CommandGroup::host,
     &ScriptRunner::runPos},
    {"palette", "ID on|off", "no", "switch screen ID's palette mode", 2, 0, Export::ver, false, CommandGroup::host,
     &ScriptRunner::runPalette},
    {"outline", "ID X Y WIDTH HEIGHT R G B", "nnnllccc",
     "draw a frame in colour R G B, edged in black, just around\nthe rectangle of WIDTH x HEIGHT pixels at (X, Y), "
     "counted\nfrom the top left, to show where a region lies",
     8, 0, Export::ver, false, CommandGroup::host, &ScriptRunner::runOutline},
    {"ver", "", "", "_mmx_ver@16", 0, 0, Export::ver, false, CommandGroup::call, &ScriptRunner::runCall},
    {"cpu", "", "", "_mmx_cpu@16: prints the info array and the vendor text", 0, 0, Export::cpu, false,
     CommandGroup::call, &ScriptRunner::runCall},
    {"set", "ID", "n", "_mmx_set@16: register screen ID in slot ID AND 7", 1, 0, Export::set, true, CommandGroup::call,
     &ScriptRunner::runCall},
    {"mod", "ENABLE WIDTH HEIGHT", "nnn", "_mmx_mod@16: region mode on (ENABLE not 0) or off", 3, 0, Export::mod, false,
     CommandGroup::call, &ScriptRunner::runCall},
    {"inc", "ID R G B", "nnnn", "_mmx_inc@16: brighten", 4, 0, Export::inc, true, CommandGroup::call, &ScriptRunner::runCall},
    {"dec", "ID R G B", "nnnn", "_mmx_dec@16: darken", 4, 0, Export::dec, true, CommandGroup::call, &ScriptRunner::runCall},
    {"neg", "ID", "n", "_mmx_neg@16: invert", 1, 0, Export::neg, true, CommandGroup::call, &ScriptRunner::runCall},
    {"add", "ID SLOT", "nn", "_mmx_add@16: add a registered screen", 2, 0, Export::add, true, CommandGroup::call,
     &ScriptRunner::runCall},
    {"sub", "ID SLOT", "nn", "_mmx_sub@16: subtract a registered screen", 2, 0, Export::sub, true, CommandGroup::call,
     &ScriptRunner::runCall},
    {"mix", "ID SLOT RATE", "nnn", "_mmx_mix@16: blend a registered screen in, RATE in 256ths", 3, 0, Export::mix, true,
     CommandGroup::call, &ScriptRunner::runCall},
    {"abc", "ID SLOTA SLOTB RATE", "nnnn", "_mmx_abc@16: the blend of two registered screens", 4, 0, Export::abc, true,
     CommandGroup::call, &ScriptRunner::runCall},
    {"msk", "ID PICTURESLOT MASKSLOT", "nnn", "_mmx_msk@16: a picture through a mask", 3, 0, Export::msk, true,
     CommandGroup::call, &ScriptRunner::runCall},
    {"expect", "RESULT", "n", "stop with an error unless the last call returned RESULT", 1, 0, Export::ver, false,
     CommandGroup::check, &ScriptRunner::runExpect},
};

std::string ScriptRunner::commandHelp() {
    std::string help;
    std::optional<CommandGroup> group;
    for (const Command& command : commands_) {
        // A heading is printed when the group changes from one row to the next, so rows of one
        // group must stand together in the table, or its heading would appear twice.
        if (command.group != group) {
            group = command.group;
            help += command.group == CommandGroup::host   ? "Host commands:\n"
                    : command.group == CommandGroup::call ? "\nLibrary calls, each printed with its result:\n"
                                                          : "\n";
        }
        // "  pos ID X Y" is 12 characters and gets 22 blanks. The outline row comes to 35, so its
        // description starts on the next line.
        std::string usage = std::string("  ") + command.word + (*command.usage != '\0' ? " " : "") + command.usage;
        // The description from column 35, on the next line when the usage reaches it.
        usage += usage.size() < 34 ? std::string(34 - usage.size(), ' ') : "\n" + std::string(34, ' ');
        for (const char* c = command.description; *c != '\0'; ++c)
            usage += *c == '\n' ? "\n" + std::string(34, ' ') : std::string(1, *c);
        help += usage + "\n";
    }
    return help;
}

// Expects at least one word, which its callers ensure. Both passes come through here, so the
// handlers can parse their arguments again without testing ranges or counts.
const ScriptRunner::Command& ScriptRunner::checkedCommand(const Words& w) {
    const Command* found = nullptr;
    for (const Command& c : commands_)
        if (w[0] == c.word) found = &c;
    if (found == nullptr) throw ScriptError("unknown command " + quoted(w[0]));
    const Command& command = *found;
    const int given = static_cast<int>(w.size()) - 1;
    // Optional arguments come all together or not at all: screen takes 3 or 6, and 4 or 5 are
    // refused.
    if (given != command.required && given != command.required + command.optional) {
        std::string expected = std::to_string(command.required);
        if (command.optional != 0)
            expected += " or " + std::to_string(command.required + command.optional);
        throw ScriptError(quoted(w[0]) + " takes " + expected + " argument" + (expected == "1" ? "" : "s") + " (" +
                          command.word + (*command.usage != '\0' ? " " : "") + command.usage + "), not " +
                          std::to_string(given));
    }
    for (int i = 0; i < given; ++i) {
        const std::string& word = w[1 + i];
        // One letter for each argument: f is a file name, o on or off, c a colour component, s a
        // size from 0, l a length from 1, and n any 32-bit number. A row's string must be as long
        // as its largest argument count.
        switch (command.kinds[i]) {
            case 'f': fileName(word); break;
            case 'o':
                if (word != "on" && word != "off")
                    throw ScriptError(quoted(w[0]) + " takes on or off, not " + quoted(word));
                break;
            default: {
                const int32_t value = parseNumber(word);
                if (command.kinds[i] == 'c' && (value < 0 || value > 255))
                    throw ScriptError("a colour component must be 0 to 255");
                if (command.kinds[i] == 's' && value < 0)
                    throw ScriptError("a screen's width and height must not be negative");
                if (command.kinds[i] == 'l' && value < 1)
                    throw ScriptError("an outline's width and height must be at least 1");
            }
        }
    }
    return command;
}

// Touches no screen and calls no library, so it can run over the whole script in advance. A line
// without words passes.
void ScriptRunner::checkLine(const std::string& text) {
    const Words w = splitWords(text);
    if (!w.empty()) checkedCommand(w);
}

void ScriptRunner::runLine(const std::string& text) {
    const Words w = splitWords(text);
    if (w.empty()) return;
    const Command& command = checkedCommand(w);
    (this->*command.run)(command, w);
}

void ScriptRunner::runScreen(const Command&, const Words& w) {
    const int32_t id = parseNumber(w[1]), width = parseNumber(w[2]), height = parseNumber(w[3]);
    unsigned char bgr[3] = {0, 0, 0};
    // Seven words are the command, three numbers and the three colour components; without them the
    // screen is black.
    if (w.size() == 7) parseColour(&w[4], bgr);
    Screen& screen = create(id, width, height);
    // Cycling through the three bytes works because there is no padding between rows.
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = bgr[i % 3];
}

void ScriptRunner::runLoad(const Command&, const Words& w) {
    const int32_t id = parseNumber(w[1]);
    Picture picture;
    try {
        // Read before `create` is called, so a picture that fails to load leaves an existing
        // screen with this ID as it was.
        picture = readPicture(fileName(w[2]), maxPixels_);
    } catch (const PictureError& e) {
        throw ScriptError(e.message());
    }
    // The picture's pixels become the screen's, without a copy.
    create(id, picture.width, picture.height, &picture.pixels);
    out_ << "loaded " << printable(w[2]) << " into screen " << id << " (" << picture.width << " x "
         << picture.height << ")\n";
}

void ScriptRunner::runSave(const Command&, const Words& w) {
    Screen& screen = existing(w[1]);
    // The screen's pixels are lent to the picture, not copied, and always given back:
    // the buffer stays where the record points.
    Picture picture{screen.record.width, screen.record.height, {}};
    picture.pixels.swap(screen.pixels);
    try {
        writePicture(fileName(w[2]), picture);
    } catch (const PictureError& e) {
        picture.pixels.swap(screen.pixels);
        throw ScriptError(e.message());
    } catch (...) {
        // Covers errors other than PictureError, such as running out of memory, which `run`
        // reports itself.
        picture.pixels.swap(screen.pixels);
        throw;
    }
    picture.pixels.swap(screen.pixels);
    // Reached after a successful write, so the tally counts pictures that were really saved.
    tally_.pictures.push_back(w[2]);
    out_ << "saved screen " << w[1] << " to " << printable(w[2]) << "\n";
}

// Changes the record alone; the pixels stay as they are. A screen that is made or loaded again
// under this ID loses the position, since `create` resets the record.
void ScriptRunner::runPos(const Command&, const Words& w) {
    Screen& screen = existing(w[1]);
    screen.record.posX = parseNumber(w[2]);
    screen.record.posY = parseNumber(w[3]);
}

void ScriptRunner::runPalette(const Command&, const Words& w) {
    Screen& screen = existing(w[1]);
    screen.record.paletteMode = w[2] == "on" ? 1 : 0;
}

void ScriptRunner::runOutline(const Command&, const Words& w) {
    // Rings just outside the rectangle, so that every pixel inside shows: from the inside
    // out one black, two of the colour and one black, to stand out on any picture.
    Screen& screen = existing(w[1]);
    const int64_t x = parseNumber(w[2]), y = parseNumber(w[3]);
    const int64_t width = parseNumber(w[4]), height = parseNumber(w[5]);
    unsigned char colour[3];
    parseColour(&w[6], colour);
    const unsigned char black[3] = {0, 0, 0};
    for (int64_t ring = 1; ring <= 4; ++ring) {
        const unsigned char* bgr = ring == 1 || ring == 4 ? black : colour;
        // For a rectangle of 4 x 2 at (10, 10), ring 1 has left 9, top 9, right 15 and bottom 13.
        // As the last two are exclusive, it covers columns 9 to 14 and rows 9 to 12, one pixel
        // outside the rectangle on each side.
        const int64_t left = x - ring, top = y - ring, right = x + width + ring, bottom = y + height + ring;
        fillBand(screen, left, top, right, top + 1, bgr);
        fillBand(screen, left, bottom - 1, right, bottom, bgr);
        fillBand(screen, left, top, left + 1, bottom, bgr);
        fillBand(screen, right - 1, top, right, bottom, bgr);
    }
}

void ScriptRunner::runExpect(const Command&, const Words& w) {
    const int32_t expected = parseNumber(w[1]);
    // Until a call is made, lastResult_ holds no result to compare.
    if (!called_) throw ScriptError("'expect' needs a library call before it");
    if (lastResult_ != expected)
        throw ScriptError("expected " + std::to_string(expected) + ", but the last call returned " +
                          std::to_string(lastResult_));
    // Claims the refusal so that settleRefusal will not count it. A second expect -1 after the
    // same call still passes but adds nothing to the tally. Host commands may stand between the
    // call and its expect, as they settle nothing.
    if (expected == -1 && pendingRefusal_) {
        ++tally_.expectedRefusals;
        pendingRefusal_.reset();
    }
}

void ScriptRunner::runCall(const Command& command, const Words& w) {
    // A library call: a screen as its record's pointer, everything else as numbers.
    int32_t numbers[4] = {0, 0, 0, 0};
    const bool takesScreen = command.takesScreen;
    const int given = static_cast<int>(w.size()) - 1;
    // An unknown screen throws here, before anything of the line has been printed.
    const HostScreen* record = takesScreen ? &existing(w[1]).record : nullptr;
    // Arguments keep their places: "mix 1 2 128" gives 0, 2, 128, 0, and callLibrary puts the
    // record's address in the first. A table row for a library call may therefore have at most
    // four arguments.
    for (int i = takesScreen ? 1 : 0; i < given; ++i) numbers[i] = parseNumber(w[1 + i]);
    for (std::size_t i = 0; i < w.size(); ++i) out_ << (i == 0 ? "" : " ") << w[i];

    if (command.library == Export::cpu) {
        // The library writes into these two local buffers, passed as the first and fourth
        // arguments. The vendor text is zeroed and one byte longer than 16, so it stays terminated
        // if the library fills up to 16 bytes.
        int32_t cpuInfo[5] = {0, 0, 0, 0, 0};
        char vendor[17] = {};
        numbers[0] = asArgument(cpuInfo);
        numbers[3] = asArgument(vendor);
        const int32_t result = callLibrary(Export::cpu, nullptr, numbers);
        // After any other result the buffers may not have been filled, so just the result is
        // printed.
        if (result == 0) {
            char features[16];
            std::snprintf(features, sizeof features, "0x%08x", static_cast<unsigned>(cpuInfo[3]));
            out_ << ": stepping " << cpuInfo[0] << ", model " << cpuInfo[1] << ", family " << cpuInfo[2]
                 << ", features " << features << ", MMX " << cpuInfo[4] << ", vendor \"" << vendor << "\"";
        }
        out_ << "\n";
        return;
    }
    callLibrary(command.library, record, numbers);
    out_ << "\n";
}

// Reads the script's lines, each without its line end and the first without its
// byte-order mark, and gives each to `use`; throws ScriptError for a line too long or a
// script that is not UTF-8. `line` counts the lines.
template <class Use>
void readLines(std::istream& script, int& line, Use use) {
    std::string text;
    // `line` is the caller's own counter, so when `use` throws it still names the line at fault.
    // At the end it stands one past the last line.
    for (line = 1;; ++line) {
        const LineRead read = readLine(script, text);
        if (read == LineRead::end) return;
        if (read == LineRead::tooLong)
            throw ScriptError("line too long (more than " + std::to_string(maxLineBytes) + " bytes)");
        if (line == 1) {
            // The UTF-32 marks are tested before the UTF-16 ones, because FF FE 00 00 also begins
            // with FF FE. Their length is given explicitly, as a plain literal would end at its
            // first NUL.
            if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
            else if (text.rfind(std::string("\xFF\xFE\0\0", 4), 0) == 0 || text.rfind(std::string("\0\0\xFE\xFF", 4), 0) == 0)
                throw ScriptError("the script is UTF-32: save it as UTF-8");
            else if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0)
                throw ScriptError("the script is UTF-16: save it as UTF-8");
        }
        // Takes off the CR of a CR LF line end, one at most.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        use(text);
    }
}

// Returns one of four outcomes: the script ran, it ran with unexpected refusals, it is bad, or its
// output could not be written. Mispredictions do not change the outcome; they remain in the tally.
int ScriptRunner::run(const std::string& name, std::istream& script, std::ostream& errors) {
    try {
        readLines(script, line_, [](const std::string& text) { checkLine(text); });
        script.clear();
        // Needs a stream that can seek. One that cannot go back to its start ends here, checked
        // but with no command run.
        if (!script.seekg(0)) throw ScriptError("the script cannot be read again from its start to run it");
        readLines(script, line_, [this](const std::string& text) {
            runLine(text);
            // Tested after each line, so a full disk or a closed pipe stops the script early. No
            // script line is at fault, so this ends without a message from here.
            if (!out_) throw OutputFailed();
        });
    } catch (const ScriptError& e) {
        return fail(name, e.message(), errors);
    } catch (const std::bad_alloc&) {
        return fail(name, "out of memory", errors);
    } catch (const OutputFailed&) {
        return outputFailed;
    }
    // The last call has no later call to settle its refusal, so it is done here, before the count
    // is read.
    settleRefusal();
    return tally_.unexpectedRefusals == 0 ? scriptRan : refusalNotExpected;
}

int ScriptRunner::fail(const std::string& name, const std::string& message, std::ostream& errors) {
    // Flushed first, so that the results printed so far come before the error when both streams go
    // to the same place.
    out_.flush();
    errors << printable(name) << ":" << line_ << ": " << printable(message) << "\n";
    return scriptIsBad;
}

std::string ScriptRunner::summary(const std::string& name) const {
    std::string line = printable(baseName(name)) + ": " + count(tally_.calls, "call");
    if (tally_.expectedRefusals != 0) line += ", " + count(tally_.expectedRefusals, "refusal") + " as expected";
    if (tally_.unexpectedRefusals != 0) {
        const std::vector<int>& lines = tally_.unexpectedRefusalLines;
        line += ", " + count(tally_.unexpectedRefusals, "refusal") + " not expected (line";
        if (tally_.unexpectedRefusals > 1) line += "s";
        for (std::size_t i = 0; i < lines.size(); ++i) line += (i == 0 ? " " : ", ") + std::to_string(lines[i]);
        const int more = tally_.unexpectedRefusals - static_cast<int>(lines.size());
        if (more != 0) line += " and " + std::to_string(more) + " more";
        line += ")";
    }
    return line + ", " + count(static_cast<int>(tally_.pictures.size()), "picture");
}

// The 32-bit FNV-1a hash: xor first, then multiply, wrapping modulo 2^32. It depends on the order
// of the bytes but not on the dimensions, so a 2 x 3 and a 3 x 2 screen with equal bytes give the
// same value.
uint32_t pixelChecksum(const std::vector<unsigned char>& pixels) {
    uint32_t hash = 2166136261u;
    for (unsigned char b : pixels) hash = (hash ^ b) * 16777619u;
    return hash;
}

}  // namespace korvan::host
