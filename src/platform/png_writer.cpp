/*
 * Converts between 32-bit A8R8G8B8 pixels and PNG files through libpng. Writing sends one
 * converted row at a time into an OutputFile's stream; the overload taking a path also commits
 * that file, while the other leaves this to its caller. libpng errors jump back into writePng,
 * which frees the encoder and throws UserError.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/output_file.h"

namespace platform {

namespace {

// libpng reports through these instead of printing; the error returns to writePng's setjmp.
void onPngError(png_structp png, png_const_charp) {
    int* error = static_cast<int*>(png_get_error_ptr(png));
    // The first error is kept; libpng can also fail without a system error, and then EIO is
    // reported.
    if (*error == 0) *error = errno ? errno : EIO;
    // libpng requires that its error handler never return.
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

void writePng(OutputFile& file, const uint32_t* pixels, int width, int height, int pitchBytes,
              bool keepAlpha) {
    // On the heap: a local that changes between setjmp and longjmp would be indeterminate.
    auto error = std::make_unique<int>(0);
    errno = 0;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error.get(), onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw UserError(kExitIo, "cannot encode " + file.path());
    }
    const int channels = keepAlpha ? 4 : 3;
    // Allocated before setjmp, so a longjmp does not skip its construction and the throw below
    // still frees it.
    std::unique_ptr<png_byte[]> row(new png_byte[size_t(width) * channels]);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw UserError(kExitIo, "cannot write " + file.path() + ": " + std::strerror(*error));
    }
    png_init_io(png, file.stream());
    // Frames are written by the thousand: fast compression keeps capture bound by rendering.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The pitch counts bytes and may exceed width * 4, so rows are stepped through a byte
        // pointer.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * pitchBytes);
        png_bytep out = row.get();
        for (int x = 0; x < width; ++x) {
            // For example, 0x80ff4020 is stored as ff 40 20, followed by 80 when alpha is kept.
            uint32_t c = src[x];
            *out++ = png_byte(c >> 16);
            *out++ = png_byte(c >> 8);
            *out++ = png_byte(c);
            if (keepAlpha) *out++ = png_byte(c >> 24);
        }
        png_write_row(png, row.get());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

void writePng(const std::string& path, const uint32_t* pixels, int width, int height,
              int pitchBytes, bool keepAlpha) {
    // If encoding throws, this object's destructor removes the temporary file.
    OutputFile file(path);
    writePng(file, pixels, width, height, pitchBytes, keepAlpha);
    file.commit();
}

std::vector<uint32_t> readPng(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw UserError(kExitBadInput, "cannot read " + path);
    }
    image.format = PNG_FORMAT_BGRA;  // memory order of A8R8G8B8 on a little-endian machine
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // A row stride of 0 means tightly packed rows, which matches the width * height buffer.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw UserError(kExitBadInput, "cannot decode " + path);
    }
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

}  // namespace platform
