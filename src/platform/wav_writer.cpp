#include "platform/wav_writer.h"

#include <array>
#include <cstring>

#include "platform/error.h"

namespace platform {
namespace {

std::array<uint8_t, 44> header(uint32_t dataBytes) {
    std::array<uint8_t, 44> h{};
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(&h[0], "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 2);
    put32(24, WavWriter::kSampleRate);
    put32(28, WavWriter::kSampleRate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&h[36], "data", 4);
    put32(40, dataBytes);
    return h;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, uint64_t frames) : file_(path), expected_(frames) {
    // The lengths go into the header before the samples, so that the file can stream into a
    // pipe or a device that cannot seek back.
    if (frames > maxFrames()) {
        throw UserError(kExitUsage, "soundtrack too long for a WAV file: " + path);
    }
    auto h = header(uint32_t(frames * 4));
    file_.write(h.data(), h.size());
}

void WavWriter::append(const int16_t* frames, uint32_t count) {
    if (frames_ + count > expected_) {
        throw UserError(kExitInternal, "more samples than announced for " + file_.path());
    }
    // WAV is little-endian, as is every machine this runs on.
    file_.write(frames, size_t(count) * 4);
    frames_ += count;
}

void WavWriter::commit() {
    if (frames_ != expected_) {
        throw UserError(kExitInternal, "fewer samples than announced for " + file_.path());
    }
    file_.commit();
}

}  // namespace platform
