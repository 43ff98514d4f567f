// korvan-host: stands in for a script host. It runs scripts of screen and library commands,
// loading Korvan.dll by name and calling its exports as a host does.
#include <windows.h>

#include <fstream>
#include <iostream>

#include "host/script.h"

namespace {

const char* const help = R"(usage: korvan-host SCRIPT
       korvan-host --help

Runs a script of Korvan calls on screens, with Korvan.dll loaded from beside the program
(or from the usual search path). One command per line; # starts a comment.

Host commands:
  screen ID WIDTH HEIGHT [R G B]  make screen ID (its screen id is ID), filled with a colour
  load ID FILE                    make screen ID from a PNG, BMP or JPEG picture
  save ID FILE                    write screen ID as a PNG or BMP, chosen by FILE's extension
  pos ID X Y                      move screen ID, as the host does
  palette ID on|off               switch screen ID's palette mode

Library calls, each printed with its result:
  ver                             _mmx_ver@16
  cpu                             _mmx_cpu@16: prints the info array and the vendor text
  set ID                          _mmx_set@16: register screen ID in slot ID AND 7
  mod ENABLE WIDTH HEIGHT         _mmx_mod@16: region mode on (ENABLE not 0) or off
  inc ID R G B                    _mmx_inc@16: brighten
  dec ID R G B                    _mmx_dec@16: darken
  neg ID                          _mmx_neg@16: invert
  add ID SLOT                     _mmx_add@16: add a registered screen
  sub ID SLOT                     _mmx_sub@16: subtract a registered screen
  mix ID SLOT RATE                _mmx_mix@16: blend a registered screen in, RATE in 256ths
  abc ID SLOTA SLOTB RATE         _mmx_abc@16: the blend of two registered screens
  msk ID PICTURESLOT MASKSLOT     _mmx_msk@16: a picture through a mask

  expect RESULT                   stop with an error unless the last call returned RESULT

Numbers are 32-bit, in decimal or after 0x in hexadecimal. Relative file names are taken
from the current directory. A refused call prints -1 and the script goes on.

Exit status: 0 when the script ran to its end; 2 for a bad script, with one line
"SCRIPT:LINE: what is wrong"; 1 when Korvan.dll cannot be loaded.
)";

// The library, loaded by name, its exports found by their exact names.
class LoadedKorvan final : public korvan::host::KorvanApi {
public:
    using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

    bool load(std::string& problem) {
        module_ = LoadLibraryA("Korvan.dll");
        if (module_ == nullptr) {
            problem = "cannot load Korvan.dll";
            return false;
        }
        for (int i = 0; i < korvan::host::exportCount; ++i) {
            exports_[i] = reinterpret_cast<Export>(GetProcAddress(module_, korvan::host::exportNames[i]));
            if (exports_[i] == nullptr) {
                problem = std::string("Korvan.dll has no export ") + korvan::host::exportNames[i];
                return false;
            }
        }
        return true;
    }

    int32_t call(korvan::host::Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return exports_[static_cast<int>(which)](a, b, c, d);
    }

private:
    HMODULE module_ = nullptr;
    Export exports_[korvan::host::exportCount] = {};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << help;
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: korvan-host SCRIPT (korvan-host --help for more)\n";
        return 2;
    }
    try {
        std::ifstream script(argv[1]);
        if (!script) {
            std::cerr << "korvan-host: cannot open the script '" << argv[1] << "'\n";
            return 2;
        }
        LoadedKorvan korvan;
        std::string problem;
        if (!korvan.load(problem)) {
            std::cerr << "korvan-host: " << problem << "\n";
            return 1;
        }
        korvan::host::ScriptRunner runner(korvan, std::cout);
        return runner.run(argv[1], script, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "korvan-host: " << e.what() << "\n";
        return 1;
    }
}
