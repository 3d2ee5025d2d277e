#include "app/video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/error.h"

extern char** environ;

namespace {

using platform::UserError;

std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

bool isVideoName(const std::string& path) {
    std::string ext = lowerExtension(path);
    return ext == ".mp4" || ext == ".mkv" || ext == ".webm";
}

std::string findFfmpeg() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

VideoEncoder::VideoEncoder(const std::string& path, double fps, const std::string& wavPath)
    : path_(path) {
    std::string ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) {
        throw UserError(platform::kExitUnavailable,
                        "ffmpeg is needed to write " + path + " but is not on PATH "
                        "(install it, or capture into a directory of PNG frames)");
    }
    temporary_ = path + ".partial-" + std::to_string(::getpid());
    std::string ext = lowerExtension(path);
    std::ostringstream rate;
    rate.precision(17);
    rate << fps;

    // Arguments go to ffmpeg as a list, never through a shell, so no file name can change the
    // command.
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats",
                                     "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "800x600",
                                     "-r", rate.str(), "-i", "pipe:0", "-i", wavPath};
    if (ext == ".webm") {
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-row-mt", "1",
                                 "-deadline", "good", "-cpu-used", "4", "-c:a", "libopus",
                                 "-b:a", "160k", "-f", "webm"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                 "-pix_fmt", "yuv420p"});
        if (ext == ".mkv") {
            args.insert(args.end(), {"-c:a", "flac", "-f", "matroska"});
        } else {
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                                     "-f", "mp4"});
        }
    }
    args.insert(args.end(), {"-shortest", temporary_});

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) throw UserError(platform::kExitInternal, "cannot start ffmpeg");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawn(&child_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        child_ = -1;
        throw UserError(platform::kExitInternal,
                        std::string("cannot start ffmpeg: ") + std::strerror(rc));
    }
    pipe_ = fds[1];
    // A failing ffmpeg closes the pipe; the write then reports it instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
}

VideoEncoder::~VideoEncoder() { abandon(); }

void VideoEncoder::abandon() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void VideoEncoder::addFrame(const gfx::Surface& frame) {
    const char* data = reinterpret_cast<const char*>(frame.data());
    size_t left = size_t(frame.width()) * frame.height() * 4;
    while (left > 0) {
        ssize_t n = ::write(pipe_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            abandon();
            throw UserError(platform::kExitInternal,
                            "ffmpeg stopped taking frames while writing " + path_);
        }
        data += n;
        left -= size_t(n);
    }
}

void VideoEncoder::finish() {
    ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        abandon();
        throw UserError(platform::kExitInternal, "ffmpeg failed to encode " + path_);
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        abandon();
        throw UserError(platform::kExitIo, "cannot write " + path_ + ": " + reason);
    }
    temporary_.clear();
}
