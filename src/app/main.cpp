// kestrane: a real-time audiovisual show.
#include <cstdio>
#include <exception>

#include "app/command_line.h"
#include "app/offline.h"
#include "app/play.h"
#include "app/trace.h"
#include "geometry/startup_meshes.h"
#include "platform/error.h"
#include "texgen/show_textures.h"

#ifndef KESTRANE_VERSION
#define KESTRANE_VERSION "0"
#endif

int main(int argc, char** argv) {
    try {
        allocateBuilderScratch();
        const Options options = parseCommandLine(argc, argv);
        setTracing(options.trace);
        switch (options.mode) {
            case RunMode::Help:
                std::fputs(usageText().c_str(), stdout);
                return 0;
            case RunMode::Version:
                std::printf("kestrane %s\n", KESTRANE_VERSION);
                return 0;
            case RunMode::Capture:
                runCapture(options);
                return 0;
            case RunMode::Frame:
                runFrame(options);
                return 0;
            case RunMode::Wav:
                runWav(options);
                return 0;
            case RunMode::Textures:
                texgen::writeShowTextures(options.texturesDir);
                std::fprintf(stderr, "textures -> %s\n", options.texturesDir.c_str());
                return 0;
            case RunMode::Play:
                return runPlay(options);
        }
    } catch (const platform::UserError& e) {
        std::fprintf(stderr, "kestrane: %s\n", e.what());
        return e.exitCode();
    }
    return 0;
}
