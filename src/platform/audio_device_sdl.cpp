/*
 * Plays a caller-owned ring of stereo frames through an SDL callback that copies blocks out and
 * counts the frames handed over. The calls go open, prepare, start, since each needs what the one
 * before it set up. The frame counter is shared between the callback and the threads that ask for
 * the position.
 */
#include <SDL.h>

#include <atomic>

#include "platform/audio_device.h"

namespace platform {
namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    ~SdlAudioDevice() override {
        // The device is closed first so that no callback can still be using this object or the
        // ring.
        if (device_) SDL_CloseAudioDevice(device_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioDevice::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // With no format changes allowed, SDL converts if the hardware differs, so fill can rely
        // on 16-bit stereo. The device opens paused.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return device_ != 0;
    }

    bool prepare(const int16_t* ring, uint32_t frames) override {
        if (!device_ || !ring || frames == 0) return false;
        // Only the pointer is kept, so the ring must outlive playback. The check above keeps fill
        // from taking a remainder by zero.
        ring_ = ring;
        ringFrames_ = frames;
        return true;
    }

    void reset() override {
        if (!device_) return;
        SDL_PauseAudioDevice(device_, 1);
        // The lock waits for a running callback to finish; otherwise its final store could
        // overwrite the 0.
        SDL_LockAudioDevice(device_);
        played_.store(0);
        SDL_UnlockAudioDevice(device_);
    }

    bool start() override {
        if (!device_ || !ring_) return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    uint64_t positionFrames() const override { return played_.load(std::memory_order_acquire); }

    void lock() override {
        if (device_) SDL_LockAudioDevice(device_);
    }
    void unlock() override {
        if (device_) SDL_UnlockAudioDevice(device_);
    }

private:
    static void callback(void* self, Uint8* stream, int bytes) {
        // A frame is two 16-bit samples, 4 bytes, so 4096 bytes make 1024 frames.
        static_cast<SdlAudioDevice*>(self)->fill(reinterpret_cast<int16_t*>(stream), bytes / 4);
    }

    // Plays from the ring like a looping hardware buffer: no synchronisation with the writer,
    // which stays behind the play position by design.
    void fill(int16_t* out, int frames) {
        uint64_t played = played_.load(std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i) {
            // The count itself never wraps to the ring: with 1000 ring frames and 2500 played,
            // copying resumes at frame 500.
            uint32_t at = uint32_t((played + i) % ringFrames_);
            out[2 * i] = ring_[2 * at];
            out[2 * i + 1] = ring_[2 * at + 1];
        }
        // Stored once per block, so the reported position advances in steps of a whole block.
        played_.store(played + frames, std::memory_order_release);
    }

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    const int16_t* ring_ = nullptr;
    uint32_t ringFrames_ = 0;
    std::atomic<uint64_t> played_{0};
};

}  // namespace

std::unique_ptr<AudioDevice> makeSdlAudioDevice() { return std::make_unique<SdlAudioDevice>(); }

}  // namespace platform
