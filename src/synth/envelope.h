#pragma once
// A linear attack-decay-sustain-release envelope advanced once per processing block, and the
// curve that maps a parameter byte to seconds.
#include <cstdint>

namespace synth {

inline constexpr float kInverseRate = 2.2675736545352265e-05f;  // 1/44100

// 10 * ((v + 2) / 129)^3 seconds: 0 gives about 37 us, 127 gives 10 s, 254 about 78 s.
float envelopeTime(int v);

// Times a song has not given yet are the shortest the curve has (byte 0), never zero.
inline constexpr float kShortestTime = 3.7266693e-05f;

struct EnvelopeTimes {
    float attack = kShortestTime, decay = kShortestTime, sustain = 0, release = kShortestTime;
    // Four bytes: attack, decay, sustain, release; 255 leaves a field unchanged.
    void apply(const uint8_t* group);
};

class Envelope {
  public:
    enum Stage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

    void setTimes(const EnvelopeTimes& t) {
        attack = t.attack;
        decay = t.decay;
        sustain = t.sustain;
        release = t.release;
    }
    void reset();
    void trigger();
    void noteOff();
    // Advances by n samples; stage changes happen at block ends.
    float process(int n);

    float attack = kShortestTime, decay = kShortestTime, sustain = 0, release = kShortestTime;
    int32_t stage = kIdle;
    float value = 0;
    float slope = 0;
    int32_t left = 2147483647;
};

}  // namespace synth
