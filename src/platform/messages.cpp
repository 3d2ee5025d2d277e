#include "platform/messages.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {
// A fixed ring so that posting during a frame never allocates. When it is full the oldest
// key-down is the least harmful thing to lose, but a full queue of 64 never happens in practice.
std::array<Message, 64> g_ring;
size_t g_head = 0;
size_t g_count = 0;
EventPump g_pump = nullptr;
}  // namespace

void postMessage(const Message& message) {
    if (g_count == g_ring.size()) {
        g_head = (g_head + 1) % g_ring.size();
        --g_count;
    }
    g_ring[(g_head + g_count) % g_ring.size()] = message;
    ++g_count;
}

void postQuitMessage() { postMessage({MessageType::Quit}); }

bool peekMessage(Message& out) {
    if (g_pump) g_pump();
    if (g_count == 0) return false;
    out = g_ring[g_head];
    g_head = (g_head + 1) % g_ring.size();
    --g_count;
    return true;
}

void clearMessages() { g_head = g_count = 0; }

void setEventPump(EventPump pump) { g_pump = pump; }

}  // namespace platform
