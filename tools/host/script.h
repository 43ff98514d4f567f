// The stand-in host's script language: screens, pictures and calls of the library.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/korvan_api.h"
#include "korvan.h"

namespace korvan::host {

// A screen as the host keeps it: its record and the pixel buffer that the record points to.
struct Screen {
    HostScreen record{};
    std::vector<unsigned char> pixels;
};

// What the script's author did wrong; what() is the line's description, without its place.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptRunner {
public:
    // Results and reports go to `out`.
    ScriptRunner(KorvanApi& api, std::ostream& out) : api_(api), out_(out) {}

    // Runs a script to its end. Returns 0, or 2 after writing "NAME:LINE: what is wrong" to `errors`.
    int run(const std::string& name, std::istream& script, std::ostream& errors);

    // Runs one line; throws ScriptError.
    void runLine(const std::string& line);

    const Screen* screen(int32_t id) const;

private:
    Screen& existing(const std::string& word);
    Screen& create(int32_t id, int32_t width, int32_t height);
    int32_t callLibrary(Export which, int32_t a, int32_t b, int32_t c, int32_t d);

    KorvanApi& api_;
    std::ostream& out_;
    // Records never move once made: the library keeps pointers to registered ones.
    std::map<int32_t, std::unique_ptr<Screen>> screens_;
    bool called_ = false;
    int32_t lastResult_ = 0;
};

// The 32-bit FNV-1a checksum of pixel bytes.
uint32_t pixelChecksum(const std::vector<unsigned char>& pixels);

}  // namespace korvan::host
