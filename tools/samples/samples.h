// The sample pictures that the demo scripts run on, computed and the same on every build.
#pragma once

#include <string>

namespace korvan::samples {

// Writes landscape.png, pattern.png, mask.png, picture.png and lights.png into a folder that exists,
// and tells what it wrote, a line a file. Throws host::PictureError.
std::string writeSamples(const std::string& folder);

}  // namespace korvan::samples
