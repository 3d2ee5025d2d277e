#pragma once
// Encodes captured frames into a video file with ffmpeg: frames go through a pipe, the
// soundtrack is muxed in from a WAV file. The video appears under its name only when ffmpeg
// has finished successfully.
#include <sys/types.h>

#include <cstdint>
#include <string>

// True for a capture name that asks for a video (.mp4, .mkv or .webm).
bool isVideoName(const std::string& path);

// Throws platform::UserError (usage) for a capture name that is neither a video name nor a
// directory: one with an unknown extension ("out.avi") that is not an existing directory.
void checkCaptureName(const std::string& path);

// The ffmpeg found on PATH, or an empty string.
std::string findFfmpeg();

class VideoEncoder {
  public:
    // Starts ffmpeg for frames of width x height; throws platform::UserError when it cannot be
    // started.
    VideoEncoder(const std::string& path, double fps, const std::string& wavPath, int width,
                 int height);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // A frame of A8R8G8B8 words, its rows one after another.
    void addFrame(const uint32_t* pixels);
    // Waits for ffmpeg and gives the video its name; throws when ffmpeg failed.
    void finish();

  private:
    void abandon();

    std::string path_;
    std::string finalFile_;  // the file the temporary one becomes (links followed)
    std::string temporary_;  // empty when ffmpeg writes straight into a device or FIFO
    size_t frameBytes_;
    pid_t child_ = -1;
    int pipe_ = -1;
};
