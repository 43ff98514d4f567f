// Files for pictures on Windows: opened by their UTF-8 names through the wide-character
// API, read and written as COM streams, replaced safely, and their failures put in words.
#pragma once

// windows.h, as the host includes it, comes first.
#include "host/system_messages.h"

#include <objidl.h>

#include <functional>
#include <string>

#include "host/picture_layout.h"
#include "host/pictures.h"

namespace korvan::host {

// A file handle that is closed when it goes.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close();
    // Closes the file held, if any, and holds `handle` instead.
    void reset(HANDLE handle) {
        close();
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// Opens a regular file to read, letting others read it but not change it while it is open;
// a device, a pipe or a socket is refused.
// Throws PictureError "cannot load 'NAME': why".
HANDLE openForReading(const std::string& path);

// A COM stream over an open file handle, which it does not own. It keeps the Windows
// error of the last read or write that failed, which the codecs report only as a code.
class FileStream final : public IStream {
public:
    explicit FileStream(HANDLE file) : file_(file) {}

    DWORD lastError() const { return lastError_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Write(const void* from, ULONG count, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* about, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override;

private:
    // Records the calling thread's last error and returns it as an HRESULT.
    HRESULT failed();

    HANDLE file_;
    LONG references_ = 1;
    DWORD lastError_ = ERROR_SUCCESS;
};

// The bytes of an open file, for reading its headers. Throws PictureError "cannot load 'NAME': why".
class FileBytes final : public ByteSource {
public:
    FileBytes(HANDLE file, const std::string& path) : file_(file), path_(path) {}
    size_t read(uint64_t offset, unsigned char* into, size_t count) override;

private:
    HANDLE file_;
    const std::string& path_;
};

// Writes a new file in place of `path` (UTF-8), whether or not it exists: `write` fills a
// temporary file of a unique name, in the temporary folder or else beside the target,
// which is flushed to disk and then moved over the target in one step. A target in use by
// another program is tried again for saveRetryMilliseconds. If anything fails, or the
// process ends before the move, the temporary file is removed and the target is as it
// was. Throws PictureError "cannot save 'NAME': why", passing on the PictureErrors that
// `write` throws.
void replaceFile(const std::string& path, const std::function<void(HANDLE file)>& write);

// How long a save waits, at most, for a target in use by another program.
constexpr DWORD saveRetryMilliseconds = 2000;

// Encodes the picture into an open file, in the format that the name's extension chooses;
// writePicture does this into the temporary file. Throws PictureError "cannot save 'NAME': why".
void encodePicture(HANDLE file, const std::string& path, const Picture& picture);

}  // namespace korvan::host
