#pragma once
// Writes A8R8G8B8 pictures as PNG files.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace platform {

// Encodes the picture into `file` without committing it, so that a caller can make several
// files appear together; throws UserError when it cannot be written.
void writePng(OutputFile& file, const uint32_t* pixels, int width, int height, int pitchBytes,
              bool keepAlpha);

// Writes a width x height picture whose rows are `pitchBytes` apart; with keepAlpha the file is
// RGBA, otherwise RGB. Throws UserError when the file cannot be written.
void writePng(const std::string& path, const uint32_t* pixels, int width, int height,
              int pitchBytes, bool keepAlpha);

// Reads a PNG back as A8R8G8B8 (tests and tools); throws UserError on failure.
std::vector<uint32_t> readPng(const std::string& path, int& width, int& height);

}  // namespace platform
