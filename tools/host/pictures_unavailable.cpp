// Pictures where the platform has no codecs of its own: the Linux build, whose tests run
// the core under the sanitizers, loads and saves none.
#include "host/pictures.h"

namespace korvan::host {

Picture readPicture(const std::string& path, uint64_t) {
    throw PictureError("cannot load " + quoted(path) + ": pictures are loaded only by the Windows build");
}

void writePicture(const std::string& path, const Picture&) {
    throw PictureError("cannot save " + quoted(path) + ": pictures are saved only by the Windows build");
}

}  // namespace korvan::host
