// korvan-host: stands in for a script host. It runs scripts of screen and library commands,
// loading Korvan.dll by name and calling its exports as a host does.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <string>
#include <vector>

#include "host/script.h"
#include "host/system_messages.h"
#include "host/text.h"

namespace {

// The system's description of an error and its code, its inserts filled with `subject`.
std::string described(DWORD error, const std::string& subject) {
    // An error without a system text still gives its number, as in "no description (error 5)".
    const std::string message = korvan::host::systemMessage(error, subject);
    return (message.empty() ? "no description" : message) + " (error " + std::to_string(error) + ")";
}

const char* const usage = "usage: korvan-host [--max-pixels N] SCRIPT|- (korvan-host --help for more)";

// The help, the commands' lines coming from the table of commands.
std::string help() {
    // In a raw string the backslashes print as written. The text ends at the first closing
    // parenthesis followed by a double quote, so that pair cannot occur inside it.
    return R"(usage: korvan-host [--max-pixels N] SCRIPT
       korvan-host [--max-pixels N] -      (the script from standard input)
       korvan-host --version
       korvan-host --help

Runs a script of Korvan calls on screens, with Korvan.dll loaded from beside the program
(or from the usual search path). Under Linux, run the korvan-host script beside
korvan-host.exe: it runs it under Wine, in the Wine prefix WINEPREFIX or else
${XDG_DATA_HOME:-~/.local/share}/korvan/wine-prefix, made the first time.

Options:
  --max-pixels N   refuse to load a picture of more than N pixels (64000000 unless given)
  --version        print this program's version, the path of the Korvan.dll it loads, that
                   library's file version and what _mmx_ver@16 returns
  --help           print this

Scripts are UTF-8, with or without a byte-order mark, with LF or CRLF line ends, each line
at most 1048576 bytes. One command a line; # starts a comment. A word in double quotes may
hold spaces and #, and \" and \\ stand for a quote and a backslash in it:
save 1 "my picture.png".

)" + korvan::host::ScriptRunner::commandHelp() +
           R"(
Numbers are 32-bit, in decimal or after 0x in hexadecimal. File names are UTF-8; relative
ones are taken from the current directory. A refused call prints -1 and which check of the
library's order of checks refused it, and the script goes on; the last line sums up the
calls, the refusals (those followed by expect -1 are expected) and the pictures saved.

Exit status:
  0  the script ran to its end
  1  Korvan.dll cannot be loaded
  2  a bad script or command line, with one line "SCRIPT:LINE: what is wrong"
  3  the script ran to its end, but a call was refused that no expect -1 followed
)";
}

// What the command line asks for.
struct Options {
    bool help = false;
    bool version = false;
    uint64_t maxPixels = korvan::host::defaultMaxPixels;
    // All script names are collected, so that a second one can be refused instead of silently
    // replacing the first.
    std::vector<std::string> scripts;
};

// A count of pixels: a whole number from 1 up, in decimal.
bool parseCount(const std::string& text, uint64_t& value) {
    // Nineteen digits are at most 9999999999999999999, which is below 2 to the 64th, so the sum
    // below cannot overflow.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        // Signs and spaces fail here too. The value then holds the digits read so far, 12 for
        // "12x", so a caller must not use it after false.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value != 0;
}

// Reads the arguments; returns the problem with them, or an empty string.
std::string parseOptions(const std::vector<std::string>& arguments, Options& options) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is the script from standard input, not an option. After "--" even a name that
        // starts with a dash is a script.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            options.scripts.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--max-pixels" || argument.rfind("--max-pixels=", 0) == 0) {
            std::string count;
            // The option's name has 12 characters, so a longer argument has its "=" at index 12
            // and its count from 13: "--max-pixels=500" gives "500", and "--max-pixels=" an empty
            // count that parseCount refuses.
            if (argument.size() > 12) {
                count = argument.substr(13);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, so "--max-pixels --help" is
                // refused as a bad count.
                count = arguments[++i];
            } else {
                return "--max-pixels needs a number";
            }
            if (!parseCount(count, options.maxPixels))
                return "--max-pixels takes a whole number of pixels from 1 up, not '" + count + "'";
        } else {
            return "unknown option '" + argument + "'";
        }
    }
    // No script at all yields no problem text; wmain sees the empty list and prints the usage line
    // instead.
    if (!options.help && !options.version && options.scripts.size() != 1)
        return options.scripts.empty() ? "" : "one script at a time";
    return "";
}

// The full path of a loaded module.
std::string modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length means a whole path. Otherwise the buffer grows from 260 to 520, 1040 and so on. A
        // failed call returns 0 and gives an empty string.
        if (length < path.size()) return korvan::host::narrow(path.substr(0, length));
        path.resize(path.size() * 2);
    }
}

// The file version from a file's version resource, as in "0.2.0.0", or why there is none.
std::string fileVersion(const std::string& path) {
    const std::wstring wide = korvan::host::widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    void* value = nullptr;
    UINT valueSize = 0;
    // The order matters: each call needs the one before it to have succeeded. The value found
    // points into block, which must outlive the reads through info.
    if (size == 0 || !GetFileVersionInfoW(wide.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", &value, &valueSize) || valueSize < sizeof(VS_FIXEDFILEINFO))
        return "none (it has no version resource)";
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

// The library, loaded by name, its exports found by their exact names.
class LoadedKorvan final : public korvan::host::KorvanApi {
public:
    using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

    bool load(std::string& problem) {
        module_ = LoadLibraryW(L"Korvan.dll");
        if (module_ == nullptr) {
            // Read before SearchPathW is called, which can replace the thread's last error.
            const DWORD error = GetLastError();
            // A library that was found but cannot be loaded is named by the path found.
            std::wstring found(MAX_PATH, L'\0');
            // Success returns the length without the terminating null; a buffer that is too small
            // returns the size needed, and 0 means not found. So only lengths from 1 to MAX_PATH -
            // 1 give a usable path.
            const DWORD length = SearchPathW(nullptr, L"Korvan.dll", nullptr, MAX_PATH, found.data(), nullptr);
            if (error == ERROR_MOD_NOT_FOUND || length == 0 || length >= MAX_PATH) {
                problem = "cannot load Korvan.dll, looked for beside korvan-host.exe and on the search path: " +
                          described(error, "Korvan.dll");
            } else {
                const std::string path = korvan::host::narrow(found.substr(0, length));
                problem = "cannot load " + path + ": " + described(error, "it");
            }
            return false;
        }
        for (int i = 0; i < korvan::host::exportCount; ++i) {
            // The table is filled in the order of the Export enumeration, which lets call index it
            // by the enumerator's value. The pointer type's __stdcall must agree with the "@16"
            // names: the callee removes the 16 bytes of its four arguments.
            exports_[i] = reinterpret_cast<Export>(GetProcAddress(module_, korvan::host::exportNames[i]));
            if (exports_[i] == nullptr) {
                problem = modulePath(module_) + " has no export " + korvan::host::exportNames[i];
                return false;
            }
        }
        return true;
    }

    HMODULE module() const { return module_; }

    // Needs a load that returned true, as before that entries may be null. The enumeration is
    // named in full because Export means the function pointer type inside this class.
    int32_t call(korvan::host::Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return exports_[static_cast<int>(which)](a, b, c, d);
    }

private:
    HMODULE module_ = nullptr;
    Export exports_[korvan::host::exportCount] = {};
};

// Shows UTF-8 as such in a console for as long as it lives, and gives the console back as it was.
class Utf8Console {
public:
    // A code page of 0 means that there is no console to ask, and then neither the constructor nor
    // the destructor changes anything.
    Utf8Console() : previous_(GetConsoleOutputCP()) {
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (previous_ != 0) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    const UINT previous_;
};

// Why standard output could not be written, in a few words, from the C library's errno.
std::string outputFailure() {
    if (errno == EPIPE || errno == EINVAL) return "the pipe is closed";
    if (errno == ENOSPC) return "disk full";
    return std::strerror(errno);
}

// Opens a script to read: only a regular file, never a device, a pipe or a folder, and no
// name that Windows keeps for a device. Throws HostError with why not.
std::FILE* openScript(const std::string& name) {
    using korvan::host::HostError;
    if (korvan::host::reservedByWindows(name)) throw HostError("the name is reserved by Windows for a device");
    const std::wstring wide = korvan::host::widen(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw HostError("it is a folder");
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw HostError(korvan::host::win32Reason(GetLastError()));
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        throw HostError(korvan::host::notARegularFile);
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
    if (stream == nullptr) {
        if (descriptor < 0) CloseHandle(file);
        else _close(descriptor);
        throw HostError(std::strerror(errno));
    }
    return stream;
}

// A temporary file that holds the script of standard input, read to its end, so that it is
// checked whole before it runs without being held in memory. Removed when it is closed.
std::FILE* spoolStandardInput() {
    using korvan::host::HostError;
    std::wstring folder(MAX_PATH + 1, L'\0');
    folder.resize(GetTempPathW(MAX_PATH + 1, folder.data()));
    std::wstring name(MAX_PATH + 1, L'\0');
    if (folder.empty() || GetTempFileNameW(folder.c_str(), L"kvs", 0, name.data()) == 0)
        throw HostError("there is no temporary folder (" + korvan::host::win32Reason(GetLastError()) + ")");
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(name.c_str());
        throw HostError("the temporary file cannot be made (" + korvan::host::win32Reason(error) + ")");
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    std::FILE* spool = descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
    if (spool == nullptr) {
        CloseHandle(file);
        throw HostError(std::strerror(errno));
    }
    _setmode(_fileno(stdin), _O_BINARY);  // so that a CR or a Ctrl-Z byte reaches the script as it is
    std::vector<char> block(1 << 16);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), stdin)) != 0;) {
        if (std::fwrite(block.data(), 1, got, spool) != got) {
            std::fclose(spool);
            throw HostError("the temporary file cannot hold it (" + std::string(std::strerror(errno)) + ")");
        }
    }
    std::rewind(spool);
    return spool;
}

// Runs the script named on the command line, or that of standard input for "-".
int runScript(korvan::host::ScriptRunner& runner, const std::string& name) {
    using korvan::host::printable;
    const std::string shownName = name == "-" ? "<stdin>" : name;
    std::FILE* file = nullptr;
    try {
        file = name == "-" ? spoolStandardInput() : openScript(name);
    } catch (const korvan::host::HostError& e) {
        std::cerr << "korvan-host: cannot " << (name == "-" ? "read the script of standard input" : "open the script '" + printable(name) + "'")
                  << ": " << printable(e.message()) << "\n";
        return 2;
    }
    __gnu_cxx::stdio_filebuf<char> buffer(file, std::ios::in);
    std::istream script(&buffer);
    int status = runner.run(shownName, script, std::cerr);
    std::fclose(file);
    if (status != korvan::host::scriptIsBad && status != korvan::host::outputFailed)
        std::cout << runner.summary(shownName) << "\n";
    if (status == korvan::host::outputFailed || !std::cout.flush()) {
        std::cerr << "korvan-host: cannot write to standard output: " << outputFailure() << "\n";
        status = 2;
    }
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using korvan::host::printable;
    const Utf8Console console;
    // Lines end in LF alone, as on the systems that pipe this program's output into others.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(korvan::host::narrow(argv[i]));
    Options options;
    const std::string problem = parseOptions(arguments, options);
    if (!problem.empty() || (!options.help && !options.version && options.scripts.empty())) {
        std::cerr << (problem.empty() ? usage : "korvan-host: " + printable(problem) + " (korvan-host --help for more)")
                  << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << help();
        if (std::cout.flush()) return 0;
        std::cerr << "korvan-host: cannot write to standard output: " << outputFailure() << "\n";
        return 2;
    }
    try {
        if (options.version) std::cout << "korvan-host " << KORVAN_HOST_VERSION << "\n" << std::flush;
        LoadedKorvan korvan;
        std::string loadProblem;
        if (!korvan.load(loadProblem)) {
            std::cerr << "korvan-host: " << printable(loadProblem) << "\n";
            return 1;
        }
        if (options.version) {
            const std::string path = modulePath(korvan.module());
            std::cout << "Korvan.dll: " << printable(path) << "\n"
                      << "file version: " << fileVersion(path) << "\n"
                      << "_mmx_ver@16: " << korvan.call(korvan::host::Export::ver, 0, 0, 0, 0) << "\n";
            if (std::cout.flush()) return 0;
            std::cerr << "korvan-host: cannot write to standard output: " << outputFailure() << "\n";
            return 2;
        }
        korvan::host::ScriptRunner runner(korvan, std::cout, options.maxPixels);
        return runScript(runner, options.scripts.front());
    } catch (const std::exception& e) {
        std::cerr << "korvan-host: " << printable(e.what()) << "\n";
        return 1;
    }
}
