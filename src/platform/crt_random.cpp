/*
 * Sends rand and srand to the calling thread's redirected state, or to the shared one when none is
 * set.
 */
#include "platform/crt_random.h"

namespace crt {
namespace {
RandomState g_processState;
thread_local RandomState* t_redirect = nullptr;

RandomState& current() { return t_redirect ? *t_redirect : g_processState; }
}  // namespace

int rand() { return current().next(); }

void srand(unsigned seed) { current().state = seed; }

// Remembering the previous redirect lets scopes nest.
ScopedRandomState::ScopedRandomState(RandomState& state) : previous_(t_redirect) {
    t_redirect = &state;
}

ScopedRandomState::~ScopedRandomState() { t_redirect = previous_; }

}  // namespace crt
