#pragma once
// The base of every machine type. The player knows machines only through this interface: it
// points them at parameter blocks inside the module, ticks them and pulls their output.
#include <cstdint>
#include <memory>

namespace synth {

class Machine {
  public:
    virtual ~Machine() = default;

    // Resets the machine to its starting state.
    virtual void init() = 0;
    // Applies every field of the designated blocks that does not hold the no-value marker.
    virtual void tick() = 0;
    // Processes n samples in place; false means silent and the buffer must not be used.
    // noInput is 1 when no input signal was mixed into the buffer.
    virtual bool workMono(float* buffer, int n, int noInput) = 0;
    virtual bool workStereo(float* /*buffer*/, int /*n*/, int /*noInput*/) { return false; }
    // Releases every sounding note. The player never calls it.
    virtual void stop() {}
    virtual void setTrackCount(int count) { trackCount = count; }

    int32_t trackCount = 0;
    const uint8_t* globals = nullptr;
    const uint8_t* tracks = nullptr;
};

// The machine object of a record's type, or null for a type without a class.
std::unique_ptr<Machine> createMachineOfType(int type);

}  // namespace synth
