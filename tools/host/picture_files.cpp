#include "host/picture_files.h"

#include <algorithm>
#include <cstdio>

#include "host/pictures.h"
#include "host/text.h"

namespace korvan::host {
namespace {

// A number for a temporary name, different in each process, moment and attempt.
uint32_t uniqueNumber(uint32_t attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The multiplications bind before the XORs. Each later step can be undone, so two attempts at
    // the same counter value still give different numbers.
    uint32_t h = uint32_t(now.QuadPart) ^ uint32_t(now.QuadPart >> 32) * 0x9E3779B1u ^ GetCurrentProcessId() * 0x85EBCA77u;
    h ^= attempt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Why Windows would not take the path, `extra` characters longer, as its own: empty when
// it would. The length is that of the full path, as the system forms it.
std::string tooLong(const std::wstring& name, size_t extra) {
    // With no buffer, the call returns the size needed including the terminating null, hence the
    // minus one; 0 means that it failed, and the name's own length stands in.
    const DWORD full = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    const size_t length = (full == 0 ? name.size() : full - 1) + extra;
    // MAX_PATH (260) counts the terminating null. A full path of 246 characters can be saved, as
    // 246 + 13 = 259, while one of 247 can be read but not saved.
    if (length < MAX_PATH) return "";
    return "the path is too long for Windows (" + std::to_string(length) + " characters" +
           (extra != 0 ? " with the temporary file's suffix" : "") + ", at most " + std::to_string(MAX_PATH - 1) + ")";
}

// The suffix of a temporary file's name: a dot, 8 hexadecimal digits and ".tmp".
constexpr size_t temporarySuffix = 13;

// The longest name of a file in a folder, in UTF-16 units on Windows and in bytes on Linux.
constexpr size_t maxNameLength = 255;

}  // namespace

void FileHandle::close() {
    if (valid()) CloseHandle(handle_);
    // Forgetting the handle makes a second close harmless, such as the destructor's after an
    // explicit one.
    handle_ = INVALID_HANDLE_VALUE;
}

HANDLE openForReading(const std::string& path) {
    const std::wstring name = widen(path);
    if (const std::string why = tooLong(name, 0); !why.empty())
        throw PictureError("cannot load " + quoted(path) + ": " + why);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (GetFileType(file) == FILE_TYPE_DISK) return file;
        CloseHandle(file);
        throw PictureError("cannot load " + quoted(path) + ": " + notARegularFile);
    }
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw PictureError("cannot load " + quoted(path) + ": it is a folder");
    throw PictureError("cannot load " + quoted(path) + ": " + win32Reason(error));
}

HRESULT FileStream::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        // The caller receives a reference of its own, to be given back with Release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FileStream::AddRef() { return ULONG(InterlockedIncrement(&references_)); }

ULONG FileStream::Release() {
    const LONG left = InterlockedDecrement(&references_);
    // The count starts at 1 for the creator, so the stream must come from `new`. The file handle
    // stays open.
    if (left == 0) delete this;
    return ULONG(left);
}

// Call this straight after the failing call, before another one replaces the error. For example,
// error 5 is kept as 5 and returned as 0x80070005.
HRESULT FileStream::failed() {
    lastError_ = GetLastError();
    return HRESULT_FROM_WIN32(lastError_);
}

HRESULT FileStream::Read(void* into, ULONG count, ULONG* done) {
    DWORD got = 0;
    const bool ok = ReadFile(file_, into, count, &got, nullptr) != 0;
    if (done != nullptr) *done = got;
    // Reaching the end of the file is no failure: the result is S_OK with a smaller count, or 0,
    // in `done`.
    return ok ? S_OK : failed();
}

HRESULT FileStream::Write(const void* from, ULONG count, ULONG* done) {
    DWORD put = 0;
    const bool ok = WriteFile(file_, from, count, &put, nullptr) != 0;
    if (done != nullptr) *done = put;
    if (!ok) return failed();
    if (put < count) {
        // A file on disk takes all or fails; fewer bytes mean that the disk is full.
        lastError_ = ERROR_DISK_FULL;
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // The stream's origins, from the start, the current position and the end, are the file's.
    LARGE_INTEGER now;
    if (!SetFilePointerEx(file_, move, &now, origin)) return failed();
    if (position != nullptr) position->QuadPart = ULONGLONG(now.QuadPart);
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER size) {
    LARGE_INTEGER here{}, there;
    there.QuadPart = LONGLONG(size.QuadPart);
    // SetEndOfFile cuts or extends the file at the current position, so the position is saved,
    // moved to the new size and then put back, as a stream's SetSize must not move it.
    if (!SetFilePointerEx(file_, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
        !SetFilePointerEx(file_, there, nullptr, FILE_BEGIN) || !SetEndOfFile(file_) ||
        !SetFilePointerEx(file_, here, nullptr, FILE_BEGIN))
        return failed();
    return S_OK;
}

HRESULT FileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

// Write hands its bytes straight to the system, so nothing is held back here; replaceFile does the
// flush to disk.
HRESULT FileStream::Commit(DWORD) { return S_OK; }

HRESULT FileStream::Revert() { return E_NOTIMPL; }

HRESULT FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileStream::Stat(STATSTG* about, DWORD) {
    // The flags are ignored and the name stays null, so the caller has no string to free.
    if (about == nullptr) return STG_E_INVALIDPOINTER;
    *about = STATSTG{};
    about->type = STGTY_STREAM;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) return failed();
    about->cbSize.QuadPart = ULONGLONG(size.QuadPart);
    return S_OK;
}

HRESULT FileStream::Clone(IStream**) { return E_NOTIMPL; }

size_t FileBytes::read(uint64_t offset, unsigned char* into, size_t count) {
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        // The offset travels with each read, split into 32-bit halves: 0x100000010 becomes Offset
        // 0x10 and OffsetHigh 1.
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD got = 0;
        // Capped at 1 GiB so that the count fits a DWORD; the loop asks for the rest.
        const DWORD asked = DWORD(std::min<size_t>(count - done, 1u << 30));
        if (!ReadFile(file_, into + done, asked, &got, &at)) {
            const DWORD error = GetLastError();
            // A read by offset at or past the end fails with this error instead of returning 0
            // bytes. Both mean the end, and the short count tells the caller so.
            if (error == ERROR_HANDLE_EOF) break;
            throw PictureError("cannot load " + quoted(path_) + ": " + win32Reason(error));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

namespace {

// Whether a move over a file failed because another program has it open; Wine says so
// with ERROR_ACCESS_DENIED, as it does for a folder that lets no entry in it be removed.
bool maybeInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The name that a temporary file for `target` may take beside it, less its suffix: the
// target's own, its end cut so that the whole name stays within 255 UTF-16 units and 255
// bytes of UTF-8, which Windows' and Linux's file systems take.
std::wstring temporaryStemBeside(const std::wstring& target) {
    const size_t slash = target.find_last_of(L"/\\");
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring name = target.substr(start);
    while (!name.empty() && (name.size() + temporarySuffix > maxNameLength ||
                             narrow(name).size() + temporarySuffix > maxNameLength))
        name.pop_back();
    // A surrogate cut from its partner would not be a character.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    return target.substr(0, start) + name;
}

// Writes the file through a temporary file of a unique name that begins with `stem`, and
// moves it over the target, retrying for a while if the target is in use. Returns false,
// having removed the temporary file, when the two are on different file systems.
bool replaceThrough(const std::wstring& stem, const std::wstring& target, const std::string& failure,
                    const std::function<void(HANDLE file)>& write) {
    // A new name, made with CREATE_NEW so that no existing file is opened.
    FileHandle temporary;
    std::wstring temporaryName;
    for (uint32_t attempt = 0; attempt < 64 && !temporary.valid(); ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L".%08x.tmp", unsigned(uniqueNumber(attempt)));
        temporaryName = stem + suffix;
        const HANDLE file = CreateFileW(temporaryName.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw PictureError(failure + win32Reason(error));
        temporary.reset(file);
    }
    if (!temporary.valid()) throw PictureError(failure + "no temporary name beside it was free");

    // Marked for removal, so that the system removes it when it is closed, even by the end
    // of a process that was stopped; the mark is lifted only when the file is complete.
    FILE_DISPOSITION_INFO removal{TRUE};
    const bool removesItself =
        SetFileInformationByHandle(temporary.get(), FileDispositionInfo, &removal, sizeof removal) != 0;
    bool marked = removesItself;
    const auto discard = [&] {
        temporary.close();
        if (!marked) DeleteFileW(temporaryName.c_str());
    };
    const auto fail = [&](DWORD error) {
        discard();
        throw PictureError(failure + win32Reason(error));
    };

    try {
        write(temporary.get());
    } catch (...) {
        discard();
        throw;
    }
    if (!FlushFileBuffers(temporary.get())) fail(GetLastError());
    FILE_DISPOSITION_INFO keep{FALSE};
    if (removesItself) {
        if (!SetFileInformationByHandle(temporary.get(), FileDispositionInfo, &keep, sizeof keep))
            fail(GetLastError());
        marked = false;
    }
    temporary.close();
    // Another program that has the target open, to read it or to move its own file over it,
    // holds the move up for as long; it is tried again, waiting longer each time.
    DWORD waited = 0, pause = 5;
    for (;;) {
        if (MoveFileExW(temporaryName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE) {
            discard();
            return false;
        }
        if (!maybeInUse(error)) fail(error);
        if (waited >= saveRetryMilliseconds) {
            discard();
            throw PictureError(failure + (error == ERROR_ACCESS_DENIED
                                              ? "it is in use by another program, or its folder lets no file in it "
                                                "be replaced"
                                              : "it is in use by another program"));
        }
        Sleep(pause);
        waited += pause;
        pause = std::min<DWORD>(pause * 2, 100);
    }
}

}  // namespace

void replaceFile(const std::string& path, const std::function<void(HANDLE file)>& write) {
    const std::string failure = "cannot save " + quoted(path) + ": ";
    const std::wstring target = widen(path);
    if (const std::string why = tooLong(target, temporarySuffix); !why.empty()) throw PictureError(failure + why);
    const std::wstring name = target.substr(target.find_last_of(L"/\\") + 1);
    if (name.size() > maxNameLength || narrow(name).size() > maxNameLength)
        throw PictureError(failure + "the name is too long (" + std::to_string(narrow(name).size()) +
                           " bytes of UTF-8, " + std::to_string(name.size()) + " UTF-16 units; a file system takes " +
                           std::to_string(maxNameLength) + " of each)");
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw PictureError(failure + "it is a folder");

    // First in the temporary folder: on the target's file system the move is one step all
    // the same, and a folder that lets files be added to it but none removed, as an
    // append-only one, is given no temporary file that it would keep. On another file
    // system, beside the target.
    std::wstring folder(MAX_PATH + 1, L'\0');
    folder.resize(GetTempPathW(MAX_PATH + 1, folder.data()));
    if (!folder.empty() && GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES &&
        replaceThrough(folder + L"korvan-save", target, failure, write))
        return;
    replaceThrough(temporaryStemBeside(target), target, failure, write);
}

}  // namespace korvan::host
