#pragma once
// Streams 44.1 kHz 16-bit stereo PCM into a WAV file.
#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace platform {

class WavWriter {
public:
    static constexpr uint32_t kSampleRate = 44100;

    explicit WavWriter(const std::string& path);
    // Appends interleaved left/right frames.
    void append(const int16_t* frames, uint32_t count);
    // Fills in the header's lengths and gives the file its name.
    void commit();
    uint64_t framesWritten() const { return frames_; }

private:
    OutputFile file_;
    uint64_t frames_ = 0;
};

}  // namespace platform
