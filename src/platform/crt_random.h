#pragma once
// The C runtime's rand/srand sequence that the show's shapes and noise were made with:
// state = state * 214013 + 2531011, result = bits 16..30 of the new state, initial state 1.
#include <cstdint>

namespace crt {

inline constexpr int kRandMax = 32767;

// One generator state. The process has one shared state; a worker thread that runs an
// independent recipe can redirect its own calls to a private state with ScopedRandomState.
struct RandomState {
    uint32_t state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
};

int rand();
void srand(unsigned seed);

// While alive, crt::rand/srand on this thread use `state` instead of the process-wide one.
class ScopedRandomState {
public:
    explicit ScopedRandomState(RandomState& state);
    ~ScopedRandomState();
    ScopedRandomState(const ScopedRandomState&) = delete;
    ScopedRandomState& operator=(const ScopedRandomState&) = delete;

private:
    RandomState* previous_;
};

}  // namespace crt
