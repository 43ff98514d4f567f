#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/pictures.h"
#include "host/script.h"
#include "samples/samples.h"
#include "support/host_api.h"


namespace korvan::host {
namespace {

namespace fs = std::filesystem;

// Under Windows the demo runs on the real DLL, as korvan-host runs it.
using DemoApi = test::HostTestApi;

// Runs every demo script in a folder of its own, as `make demo` does, and checks the line
// that sums up each one and the pixels of every picture it writes against demo/golden.txt.
TEST(Demo, ScriptsSumUpAsExpectedAndWriteThePicturesOfTheGallery) {
    const fs::path home = fs::current_path();
    const fs::path folder = home / "demo-test";
    fs::remove_all(folder);
    fs::create_directories(folder / "samples");
    fs::create_directories(folder / "out");
    fs::current_path(folder);
    samples::writeSamples("samples");

    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(KORVAN_DEMO_FOLDER))
        if (entry.path().extension() == ".ks") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());

    std::ostringstream actual;
    for (const fs::path& path : scripts) {
        DemoApi api;
        std::ostringstream output, errors;
        ScriptRunner runner(api, output);
        std::ifstream script(path);
        const std::string name = path.filename().string();
        EXPECT_EQ(runner.run(name, script, errors), 0) << errors.str();
        actual << runner.summary(name) << "\n";
        for (const std::string& picture : runner.tally().pictures) {
            char checksum[16];
            std::snprintf(checksum, sizeof checksum, "0x%08x",
                          static_cast<unsigned>(pixelChecksum(readPicture(picture).pixels)));
            actual << picture << " " << checksum << "\n";
        }
    }
    fs::current_path(home);
    fs::remove_all(folder);

    std::ifstream golden(std::string(KORVAN_DEMO_FOLDER) + "/golden.txt");
    std::ostringstream expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#') expected << line << "\n";
    EXPECT_FALSE(scripts.empty()) << "there are no demo scripts";
    EXPECT_EQ(actual.str(), expected.str()) << "demo/golden.txt should read:\n" << actual.str();
}

}  // namespace
}  // namespace korvan::host
