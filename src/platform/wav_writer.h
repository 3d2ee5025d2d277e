#pragma once
// Streams 44.1 kHz 16-bit stereo PCM of a known length into a WAV file.
#include <cstdint>
#include <string>

#include "platform/output_file.h"

namespace platform {

class WavWriter {
  public:
    static constexpr uint32_t kSampleRate = 44100;

    // The most frames a WAV file can describe: its RIFF length is 32 bits.
    static constexpr uint64_t maxFrames() { return (0xffffffffull - 36) / 4; }

    // Opens the file for exactly `frames` frames; throws UserError (usage) when a WAV file
    // cannot hold them, before anything is written.
    WavWriter(const std::string& path, uint64_t frames);
    // Appends interleaved left/right frames.
    void append(const int16_t* frames, uint32_t count);
    // Gives the file its name; throws unless every announced frame was appended.
    void commit();
    uint64_t framesWritten() const { return frames_; }

  private:
    OutputFile file_;
    uint64_t expected_;
    uint64_t frames_ = 0;
};

}  // namespace platform
