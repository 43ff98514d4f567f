// Pictures through the Windows Imaging Component, the codecs that come with the platform.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "host/picture_files.h"
#include "host/pictures.h"

#include <wincodec.h>

namespace korvan::host {
namespace {

// A COM interface pointer that is released when it goes.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(Interface* adopted) : pointer_(adopted) {}
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // Releases what is held and gives the place where a call puts the new pointer.
    Interface** out() {
        reset();
        return &pointer_;
    }

private:
    void reset() {
        if (pointer_ != nullptr) pointer_->Release();
        pointer_ = nullptr;
    }

    Interface* pointer_ = nullptr;
};

// COM on the calling thread for as long as it lives; a thread that already has it keeps it.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

    // Whether COM can be used: RPC_E_CHANGED_MODE means that the thread has it already, in the other mode.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

// The imaging factory, or a PictureError beginning with `failure`.
void createFactory(const ComScope& com, ComRef<IWICImagingFactory>& factory, const std::string& failure) {
    if (!com.usable()) throw PictureError(failure + "COM cannot be started on this thread");
    const HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
    if (FAILED(result))
        throw PictureError(failure + "this system has no Windows Imaging Component (error " + hex(result) + ")");
}

// The codecs' own name of each format of the table of formats.
GUID containerOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::png: return GUID_ContainerFormatPng;
        case PictureFormat::bmp: return GUID_ContainerFormatBmp;
        case PictureFormat::jpeg: return GUID_ContainerFormatJpeg;
        case PictureFormat::gif: return GUID_ContainerFormatGif;
        case PictureFormat::tiff: return GUID_ContainerFormatTiff;
        case PictureFormat::unknown: break;
    }
    return GUID_NULL;
}

// Whether 3 × width × height bytes fit in a screen's signed 32-bit count.
bool fitsScreen(uint64_t width, uint64_t height) {
    constexpr uint64_t largest = std::numeric_limits<int32_t>::max();
    return width <= largest && height <= largest && width * height <= largest / 3;
}

std::string sizeText(uint64_t width, uint64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string outOfMemory(uint64_t width, uint64_t height) {
    // A screen's 3 bytes a pixel, in millions of bytes rounded up.
    const uint64_t megabytes = (3 * width * height + 999'999) / 1'000'000;
    return "out of memory (" + sizeText(width, height) + " takes " + std::to_string(megabytes) + " MB or more)";
}

// Why the codec failed, in words: the file's own error if the stream met one.
std::string decodeFailure(HRESULT result, const FileStream& stream, uint64_t width, uint64_t height) {
    if (stream.lastError() != ERROR_SUCCESS) return win32Reason(stream.lastError());
    if (result == E_OUTOFMEMORY || result == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)) return outOfMemory(width, height);
    if (result == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT || result == WINCODEC_ERR_UNSUPPORTEDOPERATION)
        return "its pixel format cannot be converted to 24-bit colour";
    return "truncated or corrupt";
}

std::string encodeFailure(HRESULT result, const FileStream& stream, const char* format) {
    if (stream.lastError() != ERROR_SUCCESS) return win32Reason(stream.lastError());
    if (result == E_OUTOFMEMORY || result == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)) return "out of memory";
    if (result == STG_E_MEDIUMFULL) return "disk full";
    return std::string("the ") + format + " encoder failed (error " + hex(result) + ")";
}

// The screens' layout, in this one place: rows bottom-up, each 3 × width bytes with no
// padding, each pixel blue, green, red as the codecs' 24bppBGR format has it. The codecs
// go through a picture top-down, a band of rows at a time.
const GUID& screenFormat = GUID_WICPixelFormat24bppBGR;

// Rows of a band are at most this many bytes, unless one row is longer.
constexpr size_t bandBytes = 1 << 20;

uint32_t pitchOf(uint64_t width) { return uint32_t(3 * width); }

uint32_t rowsPerBand(uint64_t width) { return uint32_t(std::max<uint64_t>(1, bandBytes / pitchOf(width))); }

// Row y of a picture, counting from the top.
size_t rowFromTop(const Picture& picture, uint32_t y) {
    return size_t(pitchOf(uint32_t(picture.width))) * (uint32_t(picture.height) - 1 - y);
}

// Turns a picture whose rows are top-down into the screens' bottom-up order, in place.
void flipRows(Picture& picture) {
    const size_t pitch = pitchOf(uint32_t(picture.width));
    std::vector<unsigned char> row(pitch);
    unsigned char* top = picture.pixels.data();
    unsigned char* bottom = top + pitch * (uint32_t(picture.height) - 1);
    for (; top < bottom; top += pitch, bottom -= pitch) {
        std::memcpy(row.data(), top, pitch);
        std::memcpy(top, bottom, pitch);
        std::memcpy(bottom, row.data(), pitch);
    }
}

// Copies rows of the picture, beginning at row `top`, into a band of top-down rows.
void screenToBand(const Picture& picture, uint32_t top, uint32_t rows, unsigned char* band) {
    const uint32_t pitch = pitchOf(uint32_t(picture.width));
    for (uint32_t i = 0; i < rows; ++i)
        std::memcpy(band + size_t(pitch) * i, picture.pixels.data() + rowFromTop(picture, top + i), pitch);
}

// The frame as the screens' format. Wine converts to 24bppBGR only from 24- and 32-bit
// BGR, so every other format goes through 32bppBGRA, whose alpha the second step drops.
// `first` and `second` hold the converters for as long as `converted` is used.
HRESULT convertToScreen(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame, ComRef<IWICFormatConverter>& first,
                        ComRef<IWICFormatConverter>& second, ComRef<IWICBitmapSource>& converted) {
    WICPixelFormatGUID format;
    HRESULT result = frame.GetPixelFormat(&format);
    if (FAILED(result)) return result;
    if (IsEqualGUID(format, screenFormat))
        return frame.QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(converted.out()));
    IWICBitmapSource* source = &frame;
    if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR)) {
        result = factory.CreateFormatConverter(first.out());
        if (SUCCEEDED(result))
            result = first->Initialize(&frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(result)) return result;
        source = first.get();
    }
    result = factory.CreateFormatConverter(second.out());
    if (SUCCEEDED(result))
        result = second->Initialize(source, screenFormat, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
    if (FAILED(result)) return result;
    return second->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(converted.out()));
}

// The largest side that the JPEG codec writes.
constexpr int32_t largestJpegSide = 65500;

// Encodes the picture into the stream; throws PictureError beginning with `failure`.
void encode(IWICBitmapEncoder& encoder, FileStream& stream, const Picture& picture, PictureFormat format,
            const std::string& failure) {
    const char* name = formatName(format);
    const auto check = [&](HRESULT result) {
        if (FAILED(result)) throw PictureError(failure + encodeFailure(result, stream, name));
    };
    check(encoder.Initialize(&stream, WICBitmapEncoderNoCache));
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    check(encoder.CreateNewFrame(frame.out(), options.out()));
    if (format == PictureFormat::jpeg && options.get() != nullptr) {
        // Quality 0.9 of 1 rather than the codec's default; an encoder without the option keeps its own.
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value{};
        value.vt = VT_R4;
        value.fltVal = 0.9f;
        options->Write(1, &option, &value);
    }
    check(frame->Initialize(options.get()));
    const uint32_t width = uint32_t(picture.width), height = uint32_t(picture.height);
    check(frame->SetSize(width, height));
    WICPixelFormatGUID pixelFormat = screenFormat;
    check(frame->SetPixelFormat(&pixelFormat));
    if (!IsEqualGUID(pixelFormat, screenFormat))
        throw PictureError(failure + "the " + name + " encoder does not take 24-bit colour");

    const uint32_t pitch = pitchOf(width), band = std::min(rowsPerBand(width), height);
    std::vector<unsigned char> rows(size_t(pitch) * band);
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t count = std::min(band, height - top);
        screenToBand(picture, top, count, rows.data());
        check(frame->WritePixels(count, pitch, pitch * count, rows.data()));
    }
    check(frame->Commit());
    check(encoder.Commit());
    // Some encoders write their last bytes without looking at the result.
    if (stream.lastError() != ERROR_SUCCESS) throw PictureError(failure + win32Reason(stream.lastError()));
}

// The format that the name asks for, once the picture is known to be one that it can take.
PictureFormat checkedSaveFormat(const std::string& path, const Picture& picture, const std::string& failure) {
    const PictureFormat format = saveFormatOf(path);
    if (format == PictureFormat::unknown) throw PictureError(failure + "the name must end in .png, .bmp, .jpg or .jpeg");
    if (picture.width <= 0 || picture.height <= 0)
        throw PictureError(failure + "the picture is empty (" + std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + ")");
    if (!fitsScreen(uint64_t(picture.width), uint64_t(picture.height)))
        throw PictureError(failure + "the picture is too large (" + sizeText(picture.width, picture.height) + ")");
    const uint64_t needed = 3ull * uint64_t(picture.width) * uint64_t(picture.height);
    if (picture.pixels.size() != needed)
        throw PictureError(failure + "a " + sizeText(picture.width, picture.height) + " picture needs " +
                           std::to_string(needed) + " bytes, not " + std::to_string(picture.pixels.size()));
    if (format == PictureFormat::jpeg && (picture.width > largestJpegSide || picture.height > largestJpegSide))
        throw PictureError(failure + "a JPEG is at most " + std::to_string(largestJpegSide) + " pixels a side, not " +
                           sizeText(picture.width, picture.height));
    return format;
}

}  // namespace

Picture readPicture(const std::string& path, uint64_t maxPixels) {
    const std::string failure = "cannot load " + quoted(path) + ": ";
    try {
        FileHandle file(openForReading(path));
        FileBytes bytes(file.get(), path);
        const PictureLayout layout = readLayout(bytes);
        const std::string refused = refusal(layout, {maxPixels, maxJpegScans, maxJpegScanPasses});
        if (!refused.empty()) throw PictureError(failure + refused);
        if (!fitsScreen(layout.width, layout.height))
            throw PictureError(failure + "too large for a screen (" + sizeText(layout.width, layout.height) + ")");

        ComScope com;
        ComRef<IWICImagingFactory> factory;
        createFactory(com, factory, failure);
        ComRef<FileStream> stream(new FileStream(file.get()));
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
            throw PictureError(failure + win32Reason(GetLastError()));

        uint64_t width = layout.width, height = layout.height;
        const auto check = [&](HRESULT result) {
            if (FAILED(result)) throw PictureError(failure + decodeFailure(result, *stream.get(), width, height));
        };
        // The decoder of the format that the headers were read as, and no other.
        ComRef<IWICBitmapDecoder> decoder;
        const HRESULT found = factory->CreateDecoder(containerOf(layout.format), nullptr, decoder.out());
        if (found == WINCODEC_ERR_COMPONENTNOTFOUND)
            throw PictureError(failure + "this system has no decoder for " + formatName(layout.format) + " pictures");
        check(found);
        check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));
        ComRef<IWICBitmapFrameDecode> frame;
        check(decoder->GetFrame(0, frame.out()));

        // The codec's own size, which is the one decoded, held to the same limits.
        UINT frameWidth = 0, frameHeight = 0;
        check(frame->GetSize(&frameWidth, &frameHeight));
        width = frameWidth;
        height = frameHeight;
        PictureLayout decoded = layout;
        decoded.width = width;
        decoded.height = height;
        decoded.decodedPixels = std::max(layout.decodedPixels, width * height);
        const std::string refusedNow = refusal(decoded, {maxPixels, maxJpegScans, maxJpegScanPasses});
        if (!refusedNow.empty()) throw PictureError(failure + refusedNow);
        if (!fitsScreen(width, height))
            throw PictureError(failure + "too large for a screen (" + sizeText(width, height) + ")");
        if (width == 0 || height == 0) throw PictureError(failure + "truncated or corrupt (it has no pixels)");

        ComRef<IWICFormatConverter> first, second;
        ComRef<IWICBitmapSource> source;
        check(convertToScreen(*factory.get(), *frame.get(), first, second, source));

        Picture picture;
        picture.width = int32_t(width);
        picture.height = int32_t(height);
        try {
            picture.pixels.resize(size_t(3) * width * height);
        } catch (const std::bad_alloc&) {
            throw PictureError(failure + outOfMemory(width, height));
        }
        // The codec's rows go straight into the picture, top-down, in rectangles of its own
        // blocks, so that it decodes each block once; then the rows are turned bottom-up.
        const uint32_t pitch = pitchOf(width);
        const CopyPlan plan = copyPlan(decoded, bandBytes);
        for (uint32_t top = 0; top < height; top += uint32_t(plan.height)) {
            for (uint32_t left = 0; left < width; left += uint32_t(plan.width)) {
                const uint32_t across = uint32_t(std::min<uint64_t>(plan.width, width - left));
                const uint32_t down = uint32_t(std::min<uint64_t>(plan.height, height - top));
                const WICRect rectangle{INT(left), INT(top), INT(across), INT(down)};
                const size_t at = size_t(pitch) * top + 3 * size_t(left);
                check(source->CopyPixels(&rectangle, pitch, UINT(picture.pixels.size() - at), picture.pixels.data() + at));
            }
        }
        flipRows(picture);
        return picture;
    } catch (const std::bad_alloc&) {
        throw PictureError(failure + "out of memory");
    }
}

void encodePicture(HANDLE file, const std::string& path, const Picture& picture) {
    const std::string failure = "cannot save " + quoted(path) + ": ";
    const PictureFormat format = checkedSaveFormat(path, picture, failure);
    try {
        ComScope com;
        ComRef<IWICImagingFactory> factory;
        createFactory(com, factory, failure);
        const char* name = formatName(format);
        ComRef<IWICBitmapEncoder> encoder;
        const HRESULT found = factory->CreateEncoder(containerOf(format), nullptr, encoder.out());
        if (found == WINCODEC_ERR_COMPONENTNOTFOUND)
            throw PictureError(failure + "this system has no encoder for " + name + " pictures");
        if (FAILED(found)) throw PictureError(failure + "the " + name + " encoder cannot be made (error " + hex(found) + ")");
        ComRef<FileStream> stream(new FileStream(file));
        encode(*encoder.get(), *stream.get(), picture, format, failure);
    } catch (const std::bad_alloc&) {
        throw PictureError(failure + "out of memory");
    }
}

void writePicture(const std::string& path, const Picture& picture) {
    // Refused pictures and names leave no trace, not even a temporary file.
    checkedSaveFormat(path, picture, "cannot save " + quoted(path) + ": ");
    replaceFile(path, [&](HANDLE file) { encodePicture(file, path, picture); });
}

}  // namespace korvan::host
