#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/pictures.h"
#include "host/script.h"
#include "samples/samples.h"
#include "support/host_api.h"

#ifdef _WIN32
#include "dll/korvan_dll.h"
#endif

namespace korvan::host {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Under Windows the demo runs on the real DLL, as korvan-host runs it.
class DllApi final : public KorvanApi {
public:
    int32_t call(Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return dll_.get(exportNames[static_cast<int>(which)])(a, b, c, d);
    }

private:
    test::KorvanDll dll_;
};
using DemoApi = DllApi;
#else
using DemoApi = test::CoreApi;
#endif

const char* const demoScripts[] = {"operations.ks", "regions.ks", "crossfade.ks"};

// Runs the demo scripts in a folder of their own, as `make demo` does, and checks the
// pixels of every picture they write against the checksums kept in demo/golden.txt.
TEST(Demo, ScriptsWriteThePicturesOfTheGallery) {
    const fs::path home = fs::current_path();
    const fs::path folder = home / "demo-test";
    fs::remove_all(folder);
    fs::create_directories(folder / "samples");
    fs::create_directories(folder / "out");
    fs::current_path(folder);
    samples::writeSamples("samples");

    for (const char* name : demoScripts) {
        DemoApi api;
        std::ostringstream output, errors;
        ScriptRunner runner(api, output);
        std::ifstream script(std::string(KORVAN_DEMO_FOLDER) + "/" + name);
        ASSERT_TRUE(script) << name;
        EXPECT_EQ(runner.run(name, script, errors), 0) << errors.str();
    }

    std::ifstream golden(std::string(KORVAN_DEMO_FOLDER) + "/golden.txt");
    std::ostringstream expected, actual;
    std::string line;
    while (std::getline(golden, line)) {
        if (line.empty() || line[0] == '#') continue;
        expected << line << "\n";
        const std::string file = line.substr(0, line.find(' '));
        char checksum[16];
        std::snprintf(checksum, sizeof checksum, "0x%08x",
                      static_cast<unsigned>(pixelChecksum(readPicture(file).pixels)));
        actual << file << " " << checksum << "\n";
    }
    fs::current_path(home);
    fs::remove_all(folder);
    EXPECT_FALSE(expected.str().empty()) << "demo/golden.txt lists no pictures";
    EXPECT_EQ(actual.str(), expected.str());
}

}  // namespace
}  // namespace korvan::host
