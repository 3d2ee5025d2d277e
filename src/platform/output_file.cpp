#include "platform/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace platform {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    temporary_ = path_ + ".partial-" + std::to_string(::getpid());
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        throw UserError(kExitCantCreate,
                        "cannot create " + path_ + ": " + std::strerror(errno));
    }
}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        std::remove(temporary_.c_str());
    }
}

void OutputFile::write(const void* data, size_t bytes) {
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) {
        throw UserError(kExitIo, "cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void OutputFile::commit() {
    bool failed = std::ferror(file_) != 0;
    int error = errno;
    if (std::fclose(file_) != 0) {
        failed = true;
        error = errno;
    }
    file_ = nullptr;
    if (failed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        if (!failed) error = errno;
        std::remove(temporary_.c_str());
        throw UserError(kExitIo, "cannot write " + path_ + ": " + std::strerror(error));
    }
}

}  // namespace platform
