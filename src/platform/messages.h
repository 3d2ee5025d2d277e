#pragma once
// The window message queue the run loop drains: key-downs and the window's destruction come
// from the window system, the quit request from the show itself.
#include <cstdint>

namespace platform {

enum class MessageType { Quit, Destroy, KeyDown, Size };

// Virtual-key codes of the keys the show reacts to.
inline constexpr uint32_t kKeyEscape = 27;
inline constexpr uint32_t kKeyNumpadPlus = 107;
inline constexpr uint32_t kKeyNumpadMinus = 109;
// The viewer's controls.
inline constexpr uint32_t kKeySpace = 32;
inline constexpr uint32_t kKeyHome = 36;
inline constexpr uint32_t kKeyLeft = 37;
inline constexpr uint32_t kKeyRight = 39;
inline constexpr uint32_t kKeyF = 'F';

struct Message {
    MessageType type;
    uint32_t key = 0;  // virtual-key code for KeyDown
    int32_t width = 0, height = 0;  // the window's new client size for Size
    uint32_t time = 0;  // when the key went down, on the show's millisecond clock (timeGetTime)
};

// Queues a quit; the run loop leaves when it takes it.
void postQuitMessage();

// Appends a message from the window system.
void postMessage(const Message& message);

// Takes the oldest queued message, after collecting pending window-system events.
bool peekMessage(Message& out);

// Drops every queued message (a new run starts with an empty queue).
void clearMessages();

// Where peekMessage collects window-system events from; null when there is no window.
using EventPump = void (*)();
void setEventPump(EventPump pump);

}  // namespace platform
