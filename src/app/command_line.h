#pragma once
// What the command line asks for: the show's own two words ("wind", "gamma N") and our options
// for rendering the show offline.
#include <string>
#include <vector>

enum class RunMode { Play, Capture, Frame, Wav, Textures, Help, Version };

struct Options {
    RunMode mode = RunMode::Play;
    bool windowed = false;
    float gamma = 1.0f;
    bool trace = false;

    std::string captureOut;
    double fps = 30.0;
    double from = -0.952381;  // show time of the audio start
    double to = 152.380952;   // the end of the show

    // Offline pictures: drawn `scale` times finer each way, then (with a frame size) fitted
    // into frameWidth x frameHeight with black bars.
    int scale = 1;
    int frameWidth = 0, frameHeight = 0;  // 0: the picture as drawn

    double frameTime = 0.0;
    std::string frameOut;

    std::string wavOut;
    std::string texturesDir;
    std::string songFile;
    int threads = -1;  // drawing threads, 0 for one per processor; -1: KESTRANE_THREADS decides
};

inline constexpr int kMaxScale = 4;
inline constexpr unsigned kMinFrameSide = 16;
inline constexpr unsigned kMaxFrameWidth = 7680, kMaxFrameHeight = 4320;

// Reads argv; throws platform::UserError (usage) for an unknown option or a bad value.
Options parseCommandLine(int argc, const char* const* argv);

// The text of --help.
std::string usageText();
