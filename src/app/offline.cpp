#include "app/offline.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frame_resampler.h"
#include "app/frame_stats.h"
#include "app/interrupt.h"
#include "app/progress.h"
#include "app/show_clock.h"
#include "app/song_source.h"
#include "app/startup.h"
#include "app/trace.h"
#include "app/video_encoder.h"
#include "gfx/device.h"
#include "platform/error.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"
#include "platform/wav_writer.h"
#include "show/show.h"
#include "synth/audio_stream.h"
#include "synth/player.h"

namespace {

using platform::UserError;

// Frame times are exact multiples of 1/fps; the tolerance only absorbs the rounding of
// (T + lead) * fps so that a bound that falls on a frame includes it.
constexpr double kFrameTolerance = 1e-6;

// Renders the soundtrack from the audio start in the blocks playback uses, keeping the samples
// [first, first + count).
void renderSoundtrack(platform::WavWriter& wav, int64_t first, int64_t count, Progress* progress) {
    constexpr int kBlock = AudioStream::kBlockFrames;
    int16_t block[kBlock * 2];
    int64_t position = 0;
    const int64_t end = first + count;
    while (position < end) {
        stopIfInterrupted();
        renderAudio(block, kBlock);
        int64_t from = std::max<int64_t>(first, position);
        int64_t to = std::min<int64_t>(end, position + kBlock);
        if (to > from) wav.append(block + (from - position) * 2, uint32_t(to - from));
        position += kBlock;
        if (progress && (position / kBlock) % 256 == 0)
            progress->update(uint64_t(wav.framesWritten()));
    }
}

// A capture directory. Files of an earlier capture are cleared first, so that no stale frame
// sits beside the new ones; other files are left alone. When the capture fails, what it wrote
// is removed again, and the directory too if the capture made it.
class CaptureDirectory {
  public:
    explicit CaptureDirectory(std::string path) : path_(std::move(path)) {
        struct stat st;
        if (::stat(path_.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                throw UserError(platform::kExitCantCreate,
                                "cannot capture into " + path_ + ": it is not a directory");
            }
        } else if (::mkdir(path_.c_str(), 0777) == 0) {
            created_ = true;
        } else {
            throw UserError(platform::kExitCantCreate,
                            "cannot create directory " + path_ + ": " + std::strerror(errno));
        }
        if (::access(path_.c_str(), W_OK) != 0) {
            throw UserError(platform::kExitCantCreate,
                            "cannot write into " + path_ + ": " + std::strerror(errno));
        }
        if (!created_) clearEarlierCapture();
    }
    ~CaptureDirectory() {
        if (kept_) return;
        for (const auto& f : written_) ::unlink(f.c_str());
        if (created_) ::rmdir(path_.c_str());
    }
    std::string file(const std::string& name) {
        written_.push_back(path_ + "/" + name);
        return written_.back();
    }
    void keep() { kept_ = true; }

  private:
    void clearEarlierCapture() {
        DIR* dir = ::opendir(path_.c_str());
        if (!dir) {
            throw UserError(platform::kExitCantCreate,
                            "cannot read directory " + path_ + ": " + std::strerror(errno));
        }
        std::vector<std::string> ours;
        while (const dirent* entry = ::readdir(dir)) {
            if (isCaptureFileName(entry->d_name)) ours.push_back(path_ + "/" + entry->d_name);
        }
        ::closedir(dir);
        for (const auto& f : ours) {
            if (::unlink(f.c_str()) != 0 && errno != ENOENT) {
                throw UserError(platform::kExitCantCreate, "cannot remove the earlier capture's " +
                                                               f + ": " + std::strerror(errno));
            }
        }
    }

    std::string path_;
    bool created_ = false;
    bool kept_ = false;
    std::vector<std::string> written_;
};

// A file that is removed when the scope ends (the soundtrack handed to ffmpeg).
struct ScopedFile {
    std::string path;
    ~ScopedFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Where the soundtrack of a video capture is kept while ffmpeg reads it: beside the video,
// or in the temporary directory when the video goes into a device or FIFO.
std::string soundtrackForVideo(const std::string& video) {
    const platform::OutputTarget target = platform::resolveOutput(video);
    if (!target.writeThrough) return platform::temporaryName(target.file, ".wav");
    const char* tmp = std::getenv("TMPDIR");
    return platform::temporaryName(std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrane", ".wav");
}

void startOffline(int scale) {
    createHeadlessDevice(scale);
    buildShow();
}

// The pictures the offline modes write: the back buffer as drawn, or fitted into the frame
// size that --size asks for.
class OutputPictures {
  public:
    explicit OutputPictures(const Options& o) {
        const gfx::Surface& b = g_device->backBuffer();
        if (o.frameWidth > 0) {
            resampler_ = std::make_unique<FrameResampler>(b.width(), b.height(), o.frameWidth,
                                                          o.frameHeight);
        }
    }
    int width() const {
        return resampler_ ? resampler_->frameWidth() : g_device->backBuffer().width();
    }
    int height() const {
        return resampler_ ? resampler_->frameHeight() : g_device->backBuffer().height();
    }
    // The picture now in the back buffer, `width()` words a row.
    const uint32_t* take() {
        const gfx::Surface& b = g_device->backBuffer();
        return resampler_ ? resampler_->fit(b.data(), b.width()) : b.data();
    }

  private:
    std::unique_ptr<FrameResampler> resampler_;
};

}  // namespace

bool isCaptureFileName(const std::string& name) {
    std::string base = name;
    // Leftovers of a run that was killed outright: "<name>.partial-<pid>".
    const size_t partial = base.rfind(".partial-");
    if (partial != std::string::npos) {
        const std::string pid = base.substr(partial + 9);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
        base.resize(partial);
    }
    if (base == "soundtrack.wav") return true;
    constexpr size_t kPrefix = 6, kSuffix = 4;  // "frame_", ".png"
    if (base.size() < kPrefix + 6 + kSuffix || base.compare(0, kPrefix, "frame_") != 0 ||
        base.compare(base.size() - kSuffix, kSuffix, ".png") != 0) {
        return false;
    }
    const std::string digits = base.substr(kPrefix, base.size() - kPrefix - kSuffix);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

FrameSpan captureFrames(double fps, double from, double to) {
    int64_t first = int64_t(std::ceil((from + kShowClockLead) * fps - kFrameTolerance));
    int64_t last = int64_t(std::floor((to + kShowClockLead) * fps + kFrameTolerance));
    first = std::max<int64_t>(first, 0);
    return {first, std::max<int64_t>(last - first + 1, 0)};
}

SampleSpan captureSamples(const FrameSpan& span, double fps) {
    // At a low rate the last frame lasts long past the end; the sound stops where --wav's does.
    const double limit = double(soundtrackFrames());
    const double first = std::min(double(span.first) * kSampleRate / fps, limit);
    const double end = std::min(double(span.first + span.count) * kSampleRate / fps, limit);
    return {std::llround(first), std::llround(end) - std::llround(first)};
}

int64_t soundtrackFrames() {
    return std::llround((kShowClockLead + Show::kEndTime + 1.0) * kSampleRate);
}

void runCapture(const Options& o) {
    checkCaptureName(o.captureOut);
    const FrameSpan frames = captureFrames(o.fps, o.from, o.to);
    if (frames.count == 0)
        throw UserError(platform::kExitUsage, "no frame falls in --from .. --to");
    const SampleSpan samples = captureSamples(frames, o.fps);
    const bool video = isVideoName(o.captureOut);
    if (video && o.frameWidth > 0 && (o.frameWidth % 2 != 0 || o.frameHeight % 2 != 0)) {
        throw UserError(platform::kExitUsage,
                        "option --size needs an even width and height for a video, not " +
                            std::to_string(o.frameWidth) + "x" + std::to_string(o.frameHeight));
    }
    if (video && findFfmpeg().empty()) {
        throw UserError(platform::kExitUnavailable,
                        "ffmpeg is needed to write " + o.captureOut +
                            " but is not on PATH (install it, or capture into a directory)");
    }
    prepareShowSong(o.songFile);

    std::unique_ptr<CaptureDirectory> directory;
    ScopedFile videoSoundtrack;
    std::string wavPath;
    if (video) {
        wavPath = videoSoundtrack.path = soundtrackForVideo(o.captureOut);
    } else {
        directory = std::make_unique<CaptureDirectory>(o.captureOut);
        wavPath = directory->file("soundtrack.wav");
    }
    auto wav = std::make_unique<platform::WavWriter>(wavPath, uint64_t(samples.count));

    startOffline(o.scale);
    OutputPictures pictures(o);
    stopIfInterrupted();
    loadShowSong(o.songFile);
    startupStep("song");
    renderSoundtrack(*wav, samples.first, samples.count, nullptr);
    wav->commit();
    wav.reset();
    startupStep("soundtrack");

    std::unique_ptr<VideoEncoder> encoder;
    if (video) {
        encoder = std::make_unique<VideoEncoder>(o.captureOut, o.fps, wavPath, pictures.width(),
                                                 pictures.height());
    }

    // A capture that starts later than the first frame sees what continuous play would show.
    g_show->replayBefore(frames.first, &showTimeOfCaptureFrame, o.fps);
    startupStep("replay");
    traceStartup();

    Progress progress("frames", uint64_t(frames.count));
    FrameStats stats{size_t(frames.count)};
    char name[32];
    for (int64_t i = 0; i < frames.count; ++i) {
        stopIfInterrupted();
        const int64_t n = frames.first + i;
        const float t = showTimeOfCaptureFrame(n, o.fps);
        const auto start = std::chrono::steady_clock::now();
        g_show->render(t);
        // Draws still in flight on the workers belong to this frame's time.
        g_device->finishDrawing();
        stats.add(
            t, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count());
        const uint32_t* picture = pictures.take();
        if (encoder) {
            encoder->addFrame(picture);
        } else {
            std::snprintf(name, sizeof name, "frame_%06lld.png", (long long)n);
            platform::writePng(directory->file(name), picture, pictures.width(), pictures.height(),
                               pictures.width() * 4, false);
        }
        progress.update(uint64_t(i + 1));
    }
    platform::clearMessages();
    if (encoder) encoder->finish();
    if (directory) directory->keep();
    progress.finish(o.captureOut);
    std::fprintf(stderr, "drawing time per frame (writing excluded):\n%s", stats.report().c_str());
    destroyShow();
}

void runFrame(const Options& o) {
    // Opened first: an output that cannot be made is refused before any work.
    platform::OutputFile file(o.frameOut);
    startOffline(o.scale);
    OutputPictures pictures(o);
    // The frame continuous play at the capture frame rate draws at (or nearest) this moment.
    g_show->replayBefore(std::llround((o.frameTime + kShowClockLead) * o.fps),
                         &showTimeOfCaptureFrame, o.fps);
    startupStep("replay");
    traceStartup();
    stopIfInterrupted();
    g_show->render(float(o.frameTime));
    platform::clearMessages();
    platform::writePng(file, pictures.take(), pictures.width(), pictures.height(),
                       pictures.width() * 4, false);
    file.commit();
    std::fprintf(stderr, "frame at show time %g -> %s\n", o.frameTime,
                 o.frameOut == "-" ? "standard output" : o.frameOut.c_str());
    destroyShow();
}

void runWav(const Options& o) {
    prepareShowSong(o.songFile);
    const int64_t total = soundtrackFrames();
    platform::WavWriter wav(o.wavOut, uint64_t(total));
    loadShowSong(o.songFile);
    Progress progress("audio frames", uint64_t(total));
    renderSoundtrack(wav, 0, total, &progress);
    progress.update(uint64_t(total));
    wav.commit();
    progress.finish(o.wavOut == "-" ? "standard output" : o.wavOut);
}
