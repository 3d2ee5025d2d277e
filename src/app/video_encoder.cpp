/*
 * Feeds raw frames and a WAV file to an ffmpeg child process and puts the finished video in place.
 * The constructor prepares the output file, builds the argument list and spawns the child with a
 * pipe as its standard input; addFrame pushes pictures into that pipe, and finish closes it, waits
 * for the exit status and renames the temporary file. The pipe, the child and the temporary name
 * are shared state that abandon releases, on failure and in the destructor. Call finish after the
 * last frame: destroying the encoder without it kills the encode.
 */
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

#include "app/interrupt.h"
#include "platform/error.h"
#include "platform/output_file.h"

extern char** environ;

namespace {

using platform::UserError;

// Returns the extension with its dot, in lower case. Only a dot inside the last path component
// counts: "a.b/Clip.MKV" gives ".mkv", "a.b/clip" gives an empty string.
std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot marks a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

bool isVideoName(const std::string& path) {
    std::string ext = lowerExtension(path);
    return ext == ".mp4" || ext == ".mkv" || ext == ".webm";
}

// The path must not be empty, since back() is read first. A name without an extension counts as a
// directory even if nothing exists there yet; the disk is asked only about names such as
// "shots.v2".
bool isFrameDirectoryName(const std::string& path) {
    if (path.back() == '/' || lowerExtension(path).empty()) return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void checkCaptureName(const std::string& path) {
    if (isVideoName(path) || isFrameDirectoryName(path)) return;
    throw UserError(platform::kExitUsage,
                    "cannot capture into " + path +
                        ": a video name ends in .mp4, .mkv or .webm; "
                        "a directory of frames has no extension or ends in /");
}

// The first executable match in PATH order wins. Empty PATH entries, which by convention mean the
// current directory, are skipped.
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

// A constructor that throws does not run the destructor, so the failure paths after the temporary
// file exists call abandon themselves.
VideoEncoder::VideoEncoder(const std::string& path, double fps, const std::string& wavPath,
                           int width, int height)
    : path_(path), frameBytes_(size_t(width) * height * 4) {
    std::string ffmpeg = findFfmpeg();
    if (ffmpeg.empty()) {
        throw UserError(platform::kExitUnavailable,
                        "ffmpeg is needed to write " + path +
                            " but is not on PATH "
                            "(install it, or capture into a directory of PNG frames)");
    }
    // A device or FIFO is written through by ffmpeg itself; a regular file (or a link to one) is
    // made under a temporary name beside it and renamed when ffmpeg has finished.
    const platform::OutputTarget target = platform::resolveOutput(path);
    std::string output = target.file;
    if (!target.writeThrough) {
        finalFile_ = target.file;
        temporary_ = platform::temporaryName(target.file, "");
        // Created here, exclusively, so that ffmpeg never follows a link planted under the name.
        int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A leftover file under the temporary name is removed and the exclusive creation tried
        // once more.
        if (fd < 0 && errno == EEXIST && ::unlink(temporary_.c_str()) == 0) {
            fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd < 0) {
            // Saved at once, because building the message may change errno.
            const int error = errno;
            temporary_.clear();
            throw UserError(platform::kExitCantCreate,
                            "cannot create " + path + ": " + std::strerror(error));
        }
        // The rename brings the temporary file's mode along, so the mode of the file being
        // replaced is copied to it here.
        if (target.replacedMode != 0) (void)::fchmod(fd, target.replacedMode);
        ::close(fd);
        // The file already exists when ffmpeg opens it, which is why -y is among the arguments.
        output = temporary_;
    }
    std::string ext = lowerExtension(path);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::ostringstream rate;
    // 17 significant digits carry a double through text without loss; 30 is still written as "30".
    rate.precision(17);
    rate << fps;

    // Arguments go to ffmpeg as a list, never through a shell, so no file name can change the
    // command.
    std::vector<std::string> args = {ffmpeg,   "-hide_banner", "-loglevel", "error",    "-nostats",
                                     "-y",     "-f",           "rawvideo",  "-pix_fmt", "bgra",
                                     "-s",     size,           "-r",        rate.str(), "-i",
                                     "pipe:0", "-i",           wavPath};
    // Each branch names the container with -f, so the format does not depend on how the output
    // name ends.
    if (ext == ".webm") {
        args.insert(args.end(),
                    {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-row-mt", "1", "-deadline",
                     "good", "-cpu-used", "4", "-c:a", "libopus", "-b:a", "160k", "-f", "webm"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                                 "yuv420p"});
        if (ext == ".mkv") {
            args.insert(args.end(), {"-c:a", "flac", "-f", "matroska"});
        } else {
            args.insert(args.end(),
                        {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
        }
    }
    // Ends the video with the shorter of the two inputs, pictures or sound.
    args.insert(args.end(), {"-shortest", output});

    // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) {
        abandon();
        throw UserError(platform::kExitInternal, "cannot start ffmpeg");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // The child must not keep the write end, or it would hold its own input open and never see the
    // end of the frames.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // ffmpeg gets the default action for the signals we ignore or catch.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawn(&child_, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        // posix_spawn returns its error code and may leave child_ unspecified on failure; -1 keeps
        // abandon from signalling some other process.
        child_ = -1;
        abandon();
        throw UserError(platform::kExitInternal,
                        std::string("cannot start ffmpeg: ") + std::strerror(rc));
    }
    pipe_ = fds[1];
    // A failing ffmpeg closes the pipe; the write then reports it instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
}

VideoEncoder::~VideoEncoder() {
    abandon();
}

// May be called again: a closed pipe and a reaped child are marked -1 and skipped. The child is
// killed and waited for before the unlink, so it is gone when its output is removed.
void VideoEncoder::abandon() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (child_ > 0) {
        // The encode is being thrown away: nothing ffmpeg could still do is wanted, and a
        // child that ignored a gentler signal would keep us waiting.
        ::kill(child_, SIGKILL);
        int status;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void VideoEncoder::addFrame(const uint32_t* pixels) {
    const char* data = reinterpret_cast<const char*>(pixels);
    size_t left = frameBytes_;
    while (left > 0) {
        // A pipe may take only part of a frame. Of the 1,920,000 bytes of an 800 x 600 picture, a
        // write of 65,536 leaves 1,854,464 for the next rounds.
        ssize_t n = ::write(pipe_, data, left);
        if (n < 0 && errno == EINTR) {
            stopIfInterrupted();
            continue;
        }
        if (n <= 0) {
            abandon();
            throw UserError(platform::kExitInternal,
                            "ffmpeg stopped taking frames while writing " + path_);
        }
        data += n;
        left -= size_t(n);
    }
}

// The pipe is closed before the wait because ffmpeg finishes only at the end of its input; the
// other way round both processes would wait for each other.
void VideoEncoder::finish() {
    ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) stopIfInterrupted();
    // The child has been reaped and its number may be reused, so abandon must not signal it.
    child_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        abandon();
        throw UserError(platform::kExitInternal, "ffmpeg failed to encode " + path_);
    }
    if (!temporary_.empty() && std::rename(temporary_.c_str(), finalFile_.c_str()) != 0) {
        // Read before abandon, whose system calls may change errno.
        std::string reason = std::strerror(errno);
        abandon();
        throw UserError(platform::kExitIo, "cannot write " + path_ + ": " + reason);
    }
    // The name now belongs to nothing of ours; cleared, it is not unlinked by the destructor.
    temporary_.clear();
}
