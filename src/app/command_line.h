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

    double frameTime = 0.0;
    std::string frameOut;

    std::string wavOut;
    std::string texturesDir;
    std::string songFile;
    int threads = -1;  // drawing threads, 0 for one per processor; -1: KESTRANE_THREADS decides
};

// Reads argv; throws platform::UserError (usage) for an unknown option or a bad value.
Options parseCommandLine(int argc, const char* const* argv);

// The text of --help.
std::string usageText();
