#pragma once
// A file the program writes. A regular file (new, existing, or reached through symbolic links)
// appears under its name only when complete: it is written to a temporary name beside it and
// renamed on commit, removed if abandoned, so a failed or interrupted write never leaves a
// half-written file. Anything else that already exists there (a device, a FIFO) is written
// through in place, and "-" is standard output; those can neither be replaced nor taken back.
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform {

// Where and how the bytes for an output named `path` go.
struct OutputTarget {
    std::string file;     // the file that ends up with the bytes ("-": standard output)
    bool writeThrough;    // true: written in place; false: temporary file, then rename
    mode_t replacedMode;  // permissions of the regular file being replaced, 0 if none
};

// Follows symbolic links; throws UserError (kExitCantCreate) for a directory, a link loop or a
// name that cannot be looked up.
OutputTarget resolveOutput(const std::string& path);

// A name for the temporary file beside `file`, tagged with `tag` and this process, that stays
// within the file system's limit on the length of a name.
std::string temporaryName(const std::string& file, const std::string& tag);

class OutputFile {
  public:
    // Opens the output; throws UserError naming `path` when it cannot be created.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() { return file_; }
    void write(const void* data, size_t bytes);
    // Flushes and closes; throws UserError on a write failure (the temporary file is removed).
    // The bytes are then complete but not yet under their name.
    void close();
    // Closes if still open and gives the file its real name; throws UserError on failure.
    void commit();
    const std::string& path() const { return path_; }
    bool writesThrough() const { return target_.writeThrough; }

  private:
    [[noreturn]] void fail(int error);

    std::string path_;
    OutputTarget target_;
    std::string temporary_;  // empty when writing through
    std::FILE* file_ = nullptr;
    bool closed_ = false;
    bool committed_ = false;
    bool failed_ = false;
};

}  // namespace platform
