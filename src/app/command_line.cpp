/*
 * Turns the program's arguments into one checked Options value, or throws a UserError with the
 * usage exit code and a message for the user. A single pass over the arguments stores each value,
 * checking numbers, times and sizes as it meets them, and notes which options were given. Rules
 * that depend on the mode wait until the pass is over, so options may come in any order. Exact
 * option names are tried before the show's loose words, which match inside an argument. Asking for
 * help or the version skips the rules about combinations.
 */
#include "app/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "app/show_clock.h"
#include "platform/error.h"
#include "show/show.h"

namespace {

using platform::kExitUsage;
using platform::UserError;

// The whole text must be a number: "30fps" fails because strtod stops at the f. Infinity and NaN
// are refused too, as is "1e999", which overflows to infinity, so callers can compare and round
// the result without testing for them.
double parseNumber(const std::string& option, const char* text) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        throw UserError(kExitUsage, "option " + option + " needs a number, not '" + text + "'");
    }
    return value;
}

// Nine digits keep the limits in the message usable: the default of six would show 152.380952 as
// 152.381, a time past the end that would itself be refused.
std::string showTimeText(double t) {
    std::ostringstream text;
    text.precision(9);
    text << t;
    return text.str();
}

// A show time for the offline modes: from the audio start to the end of the show. Anything
// else would render black frames or silence without end.
double parseShowTime(const std::string& option, const char* text) {
    const double t = parseNumber(option, text);
    // Both limits are accepted themselves; only times outside them are refused.
    if (t < -kShowClockLead || t > Show::kEndTime) {
        throw UserError(kExitUsage, "option " + option + " needs a show time from " +
                                        showTimeText(-kShowClockLead) + " to " +
                                        showTimeText(Show::kEndTime) + ", not " + text);
    }
    return t;
}

// A frame size "WxH". Video wants even sides; that is checked where the output is known.
void parseFrameSize(const char* text, Options& o) {
    unsigned w = 0, h = 0;
    int used = 0;
    // sscanf alone would let signs and spaces through, as in "-800x600" or "800x 600", so the
    // characters are checked first.
    const bool digits = std::strspn(text, "0123456789x") == std::strlen(text);
    // Five digits at most keep the numbers from overflowing, and %n records where reading stopped,
    // so "800x600x2" is refused for what follows. The tests run left to right: used is looked at
    // only once both numbers were read.
    if (!digits || std::sscanf(text, "%5ux%5u%n", &w, &h, &used) != 2 || text[used] != '\0' ||
        w < kMinFrameSide || h < kMinFrameSide || w > kMaxFrameWidth || h > kMaxFrameHeight) {
        throw UserError(kExitUsage, "option --size needs WIDTHxHEIGHT from " +
                                        std::to_string(kMinFrameSide) + "x" +
                                        std::to_string(kMinFrameSide) + " to " +
                                        std::to_string(kMaxFrameWidth) + "x" +
                                        std::to_string(kMaxFrameHeight) + ", not '" + text + "'");
    }
    o.frameWidth = int(w);
    o.frameHeight = int(h);
}

// Must agree with the branches in parseCommandLine: a name listed here without a branch there
// would swallow its value silently, and a branch without its name here would never be reached.
bool takesValue(const std::string& a) {
    return a == "--capture" || a == "--fps" || a == "--from" || a == "--to" || a == "--frame" ||
           a == "--out" || a == "--wav" || a == "--song" || a == "--textures" || a == "--scale" ||
           a == "--size" || a == "--threads";
}

// A new flag also needs its own branch in parseCommandLine, where a flag that is neither --trace
// nor --version counts as a request for help.
bool isFlag(const std::string& a) {
    return a == "--help" || a == "-h" || a == "--version" || a == "--trace";
}

// Play stands for "no mode chosen yet", so the first mode option replaces it. Repeating the same
// mode is allowed and the later value wins, while "--wav a.wav --capture frames" is refused.
void setMode(Options& o, RunMode mode, const std::string& option) {
    if (o.mode != RunMode::Play && o.mode != mode) {
        throw UserError(kExitUsage, "option " + option + " cannot be combined with another mode");
    }
    o.mode = mode;
}

}  // namespace

Options parseCommandLine(int argc, const char* const* argv) {
    Options o;
    // The values alone cannot tell whether an option was typed: "--fps 30" equals the default, yet
    // must still be refused together with --wav.
    bool sawFrom = false, sawTo = false, sawFps = false, sawOut = false, sawSong = false;
    bool sawPicture = false;  // --scale or --size
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A null entry is skipped, because building a std::string from it would be undefined.
        if (!arg) continue;
        const std::string a = arg;
        if (takesValue(a)) {
            if (i + 1 >= argc || !argv[i + 1]) {
                throw UserError(kExitUsage, "option " + a + " needs a value");
            }
            // The next argument is taken whatever it looks like, and the loop steps over it. So
            // "--from -0.5" works, and the value in "--out wind.png" does not switch on the
            // window.
            const char* value = argv[++i];
            if (*value == '\0') throw UserError(kExitUsage, "option " + a + " needs a value");
            if ((a == "--capture" || a == "--textures") && std::strcmp(value, "-") == 0) {
                // Frames and textures are many files: only a directory (or a video) holds them.
                throw UserError(kExitUsage, "option " + a + " cannot write to standard output");
            }
            if (a == "--capture") {
                setMode(o, RunMode::Capture, a);
                o.captureOut = value;
            } else if (a == "--frame") {
                setMode(o, RunMode::Frame, a);
                o.frameTime = parseShowTime(a, value);
            } else if (a == "--wav") {
                setMode(o, RunMode::Wav, a);
                o.wavOut = value;
            } else if (a == "--textures") {
                setMode(o, RunMode::Textures, a);
                o.texturesDir = value;
            } else if (a == "--out") {
                o.frameOut = value;
                sawOut = true;
            } else if (a == "--fps") {
                o.fps = parseNumber(a, value);
                sawFps = true;
                if (o.fps <= 0.0 || o.fps > 1000.0) {
                    throw UserError(kExitUsage, "option --fps needs a rate above 0 and up to 1000");
                }
            } else if (a == "--from") {
                o.from = parseShowTime(a, value);
                sawFrom = true;
            } else if (a == "--to") {
                o.to = parseShowTime(a, value);
                sawTo = true;
            } else if (a == "--scale") {
                const double k = parseNumber(a, value);
                // The test is on the value, not the spelling: "2.0" passes and "1.5" does not. The
                // range is settled before the conversion to int below, which would be undefined
                // for a number too large for it.
                if (k != std::floor(k) || k < 1 || k > kMaxScale) {
                    throw UserError(kExitUsage, "option --scale needs a whole number from 1 to " +
                                                    std::to_string(kMaxScale) + ", not " + value);
                }
                o.scale = int(k);
                sawPicture = true;
            } else if (a == "--size") {
                parseFrameSize(value, o);
                sawPicture = true;
            } else if (a == "--song") {
                o.songFile = value;
                sawSong = true;
            } else if (a == "--threads") {
                const double n = parseNumber(a, value);
                // Zero is a real choice, one thread per processor, and so differs from leaving the
                // option out.
                if (n < 0.0 || n > 256.0 || n != std::floor(n)) {
                    throw UserError(kExitUsage,
                                    "option --threads needs a whole number from 0 to 256");
                }
                o.threads = int(n);
            }
        } else if (isFlag(a)) {
            if (a == "--trace")
                o.trace = true;
            else if (a == "--version")
                version = true;
            else
                help = true;
        } else if (std::strstr(arg, "wind")) {
            // The show's own words match anywhere inside an argument (so -windowed works too).
            o.windowed = true;
        } else if (std::strstr(arg, "gamma")) {
            // "gamma" in the last position is ignored; a value that is not a number reads as 0.
            if (i < argc - 1 && argv[i + 1]) o.gamma = float(std::atof(argv[++i]));
        } else if (a.size() > 1 && a[0] == '-') {
            // Catches misspelt options such as "--fsp". Arguments containing "wind" or "gamma"
            // were taken above, and a lone "-" is too short to count as an option.
            throw UserError(kExitUsage, "unknown option '" + a + "' (see --help)");
        }
        // Other plain words mean nothing to the show and are passed over, as they always were.
    }
    // Settled after the loop so that help and version override whatever mode was set, with help
    // ahead of version. A malformed value anywhere still throws first, even beside --help.
    if (help)
        o.mode = RunMode::Help;
    else if (version)
        o.mode = RunMode::Version;
    if (o.mode == RunMode::Help || o.mode == RunMode::Version) return o;

    // From here on the mode is final. Checking earlier would wrongly refuse "--to 20 --capture
    // frames", where the mode comes after the option that needs it.
    if (sawFrom && o.mode != RunMode::Capture && o.mode != RunMode::Play) {
        throw UserError(kExitUsage, "option --from belongs to playing and --capture");
    }
    if (sawTo && o.mode != RunMode::Capture) {
        throw UserError(kExitUsage, "option --to belongs to --capture");
    }
    if (sawFps && o.mode != RunMode::Capture && o.mode != RunMode::Frame) {
        throw UserError(kExitUsage, "option --fps belongs to --capture and --frame");
    }
    if (sawPicture && o.mode != RunMode::Capture && o.mode != RunMode::Frame) {
        throw UserError(kExitUsage, "options --scale and --size belong to --capture and --frame");
    }
    if (sawOut && o.mode != RunMode::Frame) {
        throw UserError(kExitUsage, "option --out belongs to --frame");
    }
    // There is no separate note for --threads: a negative count means it was not given, since the
    // parser accepts only 0 and up. An explicit "--threads 0" is therefore caught as well.
    if (o.threads >= 0 && (o.mode == RunMode::Wav || o.mode == RunMode::Textures)) {
        throw UserError(kExitUsage, "option --threads belongs to playing, --capture and --frame");
    }
    if (sawSong && (o.mode == RunMode::Frame || o.mode == RunMode::Textures)) {
        // Pictures and textures never depend on the music.
        throw UserError(kExitUsage, "option --song belongs to playing, --capture and --wav");
    }
    // An empty name can only mean that --out is absent, because empty values were refused in the
    // loop.
    if (o.mode == RunMode::Frame && o.frameOut.empty()) {
        throw UserError(kExitUsage, "option --frame needs --out FILE.png");
    }
    // Equal times are refused too. If just one end was given, it is compared with the default of
    // the other.
    if (o.mode == RunMode::Capture && !(o.from < o.to)) {
        throw UserError(kExitUsage, "option --from must be earlier than --to");
    }
    return o;
}

// The limits and defaults are written out as plain text, so a change to kMaxScale, the show's
// times or the option list has to be repeated here by hand.
std::string usageText() {
    return "usage: kestrane [wind] [gamma N] [options]\n"
           "\n"
           "Plays the show full screen; 'wind' plays it in a window, 'gamma N' sets the display\n"
           "gamma that the numeric-pad + and - keys change. Escape ends the show; Space\n"
           "pauses, Left and Right jump 5 s, Home starts over, F toggles full screen.\n"
           "\n"
           "  --from T         start playing at show time T, in seconds\n"
           "\n"
           "Offline rendering (needs no display or audio device):\n"
           "  --capture OUT    render the show: OUT is a directory (PNG frames and\n"
           "                   soundtrack.wav; earlier ones there are replaced) or a video\n"
           "                   file ending in .mp4, .mkv or .webm (needs ffmpeg)\n"
           "  --fps N          frames per second of the capture (default 30); with --frame,\n"
           "                   the rate of the continuous play whose frame is drawn\n"
           "  --from T         first show time to capture, in seconds (default -0.952381,\n"
           "                   the start of the music)\n"
           "  --to T           last show time to capture (default 152.380952, the end)\n"
           "  --frame T        render the single frame at show time T ...\n"
           "  --out FILE.png   ... into this PNG file ('-': standard output)\n"
           "  --wav FILE       render the soundtrack alone into a WAV file ('-': standard\n"
           "                   output)\n"
           "  --scale K        draw the pictures of --capture and --frame K times finer\n"
           "                   each way (1 to 4; 2 gives 1600x1200)\n"
           "  --size WxH       fit the pictures of --capture and --frame into W x H frames,\n"
           "                   centred, with black bars (1920x1080 for video sites)\n"
           "  --song FILE      use this song module instead of the built-in one\n"
           "  --textures DIR   write every texture of the show into DIR as PNG files\n"
           "  --threads N      threads that draw the pictures (0: one per processor; default\n"
           "                   KESTRANE_THREADS, else one per processor); frames are the same\n"
           "                   whatever the number\n"
           "\n"
           "  --trace          report start-up, window and key events on standard error\n"
           "  --help           show this text\n"
           "  --version        show the version\n";
}
