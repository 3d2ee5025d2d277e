#pragma once
// A file that appears under its name only when it is complete: written to a temporary name
// beside it and renamed on commit, removed if abandoned. So an interrupted or failed write
// never leaves a half-written file behind.
#include <cstdio>
#include <string>

namespace platform {

class OutputFile {
public:
    // Opens the temporary file; throws UserError naming `path` when it cannot be created.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() { return file_; }
    void write(const void* data, size_t bytes);
    // Closes the file and gives it its real name; throws UserError on a write failure.
    void commit();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace platform
