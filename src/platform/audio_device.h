#pragma once
// An output that plays one looping ring of 16-bit stereo frames at 44100 Hz and tells how many
// frames it has played since playback began. The stream logic that fills the ring knows the
// device only through this interface, so tests can drive the play position themselves.
#include <cstdint>
#include <memory>

namespace platform {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the default output; false when there is none.
    virtual bool open() = 0;
    // Hands over the ring the device will loop over; false when the device refuses it.
    virtual bool prepare(const int16_t* ring, uint32_t frames) = 0;
    // Stops playback and rewinds the play position to 0.
    virtual void reset() = 0;
    // Starts looping playback from the ring's first frame; false on failure.
    virtual bool start() = 0;
    // Frames played since start(), counting on across loops.
    virtual uint64_t positionFrames() const = 0;
    // Between lock and unlock the device takes no frames from the ring, so the frames just past
    // the play position can be rewritten without a race.
    virtual void lock() {}
    virtual void unlock() {}
};

// The system's audio output through SDL (SDL_AUDIODRIVER picks the driver).
std::unique_ptr<AudioDevice> makeSdlAudioDevice();

}  // namespace platform
