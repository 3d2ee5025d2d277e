#include "platform/window.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/messages.h"

namespace platform {
namespace {

void pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            postMessage({MessageType::Destroy});
        } else if (event.type == SDL_KEYDOWN) {
            // A held key repeats; for the two toggles that would only flicker.
            const SDL_Keycode sym = event.key.keysym.sym;
            if (event.key.repeat && (sym == SDLK_SPACE || sym == SDLK_f)) continue;
            // The event's age, moved onto the show's clock, dates the key for latency reports.
            const uint32_t age = SDL_GetTicks() - event.key.timestamp;
            postMessage({MessageType::KeyDown, virtualKeyFromSdl(sym), 0, 0, timeGetTime() - age});
        } else if (event.type == SDL_WINDOWEVENT &&
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            postMessage({MessageType::Size, 0, event.window.data1, event.window.data2});
        }
    }
}

}  // namespace

uint32_t virtualKeyFromSdl(int32_t sdlKey) {
    switch (sdlKey) {
        case SDLK_ESCAPE: return kKeyEscape;
        case SDLK_KP_PLUS: return kKeyNumpadPlus;
        case SDLK_KP_MINUS: return kKeyNumpadMinus;
        case SDLK_SPACE: return kKeySpace;
        case SDLK_HOME: return kKeyHome;
        case SDLK_LEFT: return kKeyLeft;
        case SDLK_RIGHT: return kKeyRight;
        default: break;
    }
    // Letters and digits keep their virtual-key codes (upper-case ASCII); everything else is
    // unknown, so that no ordinary key can alias the numeric-pad codes.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return uint32_t('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return uint32_t(sdlKey);
    return 0;
}

std::unique_ptr<Window> Window::create(bool windowed) {
    // Without a display server to talk to there is nothing to open; say so plainly before the
    // video drivers go looking (and print their own complaints).
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER")) {
        throw UserError(kExitUnavailable,
                        "no display to open a window on; render the show offline with "
                        "--capture OUT (a directory, or a .mp4/.mkv/.webm video)");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw UserError(kExitUnavailable,
                        std::string("no display to open a window on (") + SDL_GetError() +
                            "); render the show offline with --capture OUT");
    }
    // Without a display server SDL falls back to drawing nowhere; that only counts as a display
    // when someone asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(requested && !std::strcmp(requested, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = SDL_getenv("DISPLAY");
        throw UserError(kExitUnavailable,
                        std::string("cannot connect to the display") +
                            (display ? std::string(" '") + display + "'" : std::string()) +
                            "; render the show offline with --capture OUT (a directory, or a "
                            ".mp4/.mkv/.webm video)");
    }
    std::unique_ptr<Window> self(new Window);
    self->windowed_ = windowed;
    uint32_t flags = SDL_WINDOW_SHOWN | (windowed ? 0u : uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    int x = windowed ? 100 : int(SDL_WINDOWPOS_UNDEFINED);
    int y = windowed ? 100 : int(SDL_WINDOWPOS_UNDEFINED);
    self->window_ = SDL_CreateWindow("kestrane", x, y, kWidth, kHeight, flags);
    if (!self->window_) {
        throw UserError(kExitUnavailable,
                        std::string("cannot open the window: ") + SDL_GetError());
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    self->renderer_ = SDL_CreateRenderer(self->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!self->renderer_) self->renderer_ = SDL_CreateRenderer(self->window_, -1, 0);
    if (!self->renderer_) {
        throw UserError(kExitUnavailable,
                        std::string("cannot draw into the window: ") + SDL_GetError());
    }
    // The logical size keeps the 800 x 600 aspect and puts black bars around it full screen.
    SDL_RenderSetLogicalSize(self->renderer_, kWidth, kHeight);
    self->texture_ = SDL_CreateTexture(self->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!self->texture_) {
        throw UserError(kExitUnavailable,
                        std::string("cannot draw into the window: ") + SDL_GetError());
    }
    self->graded_.reset(new uint32_t[kWidth * kHeight]);
    SDL_ShowCursor(SDL_DISABLE);
    setEventPump(&pumpEvents);
    return self;
}

Window::~Window() {
    setEventPump(nullptr);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::setFullScreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) == 0) {
        windowed_ = !on;
    }
}

Window::Area Window::pictureArea() const {
    int w = kWidth, h = kHeight;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The logical size scales the picture by the smaller of the two ratios and centres it.
    Area area{0, 0, w, h};
    if (int64_t(w) * kHeight > int64_t(h) * kWidth) {
        area.width = int(int64_t(h) * kWidth / kHeight);
        area.x = (w - area.width) / 2;
    } else {
        area.height = int(int64_t(w) * kHeight / kWidth);
        area.y = (h - area.height) / 2;
    }
    return area;
}

void Window::present(const uint32_t* pixels, int pitchBytes, const GammaRamp& ramp) {
    const uint32_t* shown = pixels;
    int shownPitch = pitchBytes;
    if (!ramp.isIdentity()) {
        // The displayed 8-bit value is the ramp entry's high byte.
        uint8_t r[256], g[256], b[256];
        for (int i = 0; i < 256; ++i) {
            r[i] = uint8_t(ramp.red[i] >> 8);
            g[i] = uint8_t(ramp.green[i] >> 8);
            b[i] = uint8_t(ramp.blue[i] >> 8);
        }
        for (int y = 0; y < kHeight; ++y) {
            const uint32_t* src =
                reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                  size_t(y) * pitchBytes);
            uint32_t* dst = graded_.get() + size_t(y) * kWidth;
            for (int x = 0; x < kWidth; ++x) {
                uint32_t c = src[x];
                dst[x] = (c & 0xff000000u) | uint32_t(r[(c >> 16) & 0xff]) << 16 |
                         uint32_t(g[(c >> 8) & 0xff]) << 8 | b[c & 0xff];
            }
        }
        shown = graded_.get();
        shownPitch = kWidth * 4;
    }
    SDL_UpdateTexture(texture_, nullptr, shown, shownPitch);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

}  // namespace platform
