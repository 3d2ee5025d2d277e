// kestrane: a real-time audiovisual show.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/interrupt.h"
#include "app/offline.h"
#include "app/play.h"
#include "app/trace.h"
#include "geometry/startup_meshes.h"
#include "gfx/worker_pool.h"
#include "platform/error.h"
#include "texgen/show_textures.h"

#ifndef KESTRANE_VERSION
#define KESTRANE_VERSION "0"
#endif

namespace {

// The name an output was given, as messages show it.
std::string outputName(const Options& o) {
    switch (o.mode) {
        case RunMode::Capture:
            return o.captureOut;
        case RunMode::Frame:
            return o.frameOut;
        case RunMode::Wav:
            return o.wavOut;
        case RunMode::Textures:
            return o.texturesDir;
        default:
            return "";
    }
}

int runOffline(const Options& options) {
    // Installed before any output is opened, so an early Ctrl-C also unwinds and cleans up.
    catchInterrupts();
    switch (options.mode) {
        case RunMode::Capture:
            runCapture(options);
            break;
        case RunMode::Frame:
            runFrame(options);
            break;
        case RunMode::Wav:
            runWav(options);
            break;
        // main handles Help, Version and Play itself, so only Textures arrives here.
        default:
            texgen::writeShowTextures(options.texturesDir);
            std::fprintf(stderr, "textures -> %s\n", options.texturesDir.c_str());
            break;
    }
    // Reached only when the work returned normally, so this signal came too late to stop it. The
    // output stays, but the process still ends by the signal so that the parent sees the
    // interruption.
    if (const int signal = interruptSignal()) {
        std::fprintf(stderr, "kestrane: interrupted by SIG%s after %s was complete; it is kept\n",
                     sigabbrev_np(signal), outputName(options).c_str());
        endByInterrupt(signal);
    }
    return 0;
}

}  // namespace

// The work runs inside one try block: catching the exception here makes the stack unwind, which
// lets destructors remove unfinished output before the process ends.
int main(int argc, char** argv) {
    Options options;
    try {
        allocateBuilderScratch();
        options = parseCommandLine(argc, argv);
        setTracing(options.trace);
        // A count of 0 is passed on as a real choice; only the default -1 leaves the setting
        // untouched.
        if (options.threads >= 0) gfx::setDefaultThreadCount(uint32_t(options.threads));
        switch (options.mode) {
            case RunMode::Help:
                std::fputs(usageText().c_str(), stdout);
                return 0;
            case RunMode::Version:
                std::printf("kestrane %s\n", KESTRANE_VERSION);
                return 0;
            case RunMode::Play:
                return runPlay(options);
            default:
                return runOffline(options);
        }
    } catch (const std::exception& e) {
        // Whatever failed, an interruption is what the user asked for: by now the output's
        // owners have removed what this run wrote.
        if (const int signal = interruptSignal()) {
            std::fprintf(stderr, "kestrane: interrupted by SIG%s; removed what this run wrote\n",
                         sigabbrev_np(signal));
            // Must come before the UserError test: Interrupted is a UserError too, and would
            // otherwise end the process with an ordinary exit code instead of the signal. In Play
            // mode no handlers are installed here, so the noted signal stays 0 and errors take the
            // paths below.
            endByInterrupt(signal);
        }
        if (const auto* user = dynamic_cast<const platform::UserError*>(&e)) {
            std::fprintf(stderr, "kestrane: %s\n", user->what());
            return user->exitCode();
        }
        std::fprintf(stderr, "kestrane: internal error: %s\n", e.what());
        return platform::kExitInternal;
    }
}
