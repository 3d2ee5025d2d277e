#pragma once
// The show's one window: an 800 x 600 picture, windowed or scaled to fill the desktop with its
// aspect kept. It turns window-system events into messages for the run loop.
#include <cstdint>
#include <memory>

#include "platform/gamma_ramp.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class Window {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // Opens the window titled "kestrane"; throws UserError when there is no display.
    static std::unique_ptr<Window> create(bool windowed);
    ~Window();

    // Shows an 800 x 600 A8R8G8B8 picture through the ramp (applied to every presented picture
    // so that it works on any display server).
    void present(const uint32_t* pixels, int pitchBytes, const GammaRamp& ramp);

    bool windowed() const { return windowed_; }

    // Switches between the window and the whole desktop; the picture keeps its 4:3 shape,
    // centred between black bars.
    void setFullScreen(bool on);

    // Where the picture lies in the window, in the window's pixels.
    struct Area {
        int x, y, width, height;
    };
    Area pictureArea() const;

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool windowed_ = false;
    std::unique_ptr<uint32_t[]> graded_;  // the picture after the gamma ramp
};

// Maps a window-system key to the virtual-key code the window procedure expects (0: unknown).
uint32_t virtualKeyFromSdl(int32_t sdlKey);

}  // namespace platform
