/*
 * Turns an output name into an open stream and, for a regular file, puts the finished bytes under
 * the real name by a rename. The constructor resolves the name through its symbolic links and
 * opens standard output, an existing special file, or a temporary beside the target. Bytes then
 * pass through `write` or the raw stream, and `commit` closes the stream before renaming. A
 * failure on the way removes the temporary and throws, and so does destruction without a commit,
 * except that it throws nothing.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace platform {
namespace {

// The kernel gives up on a chain of symbolic links after 40; so do we.
constexpr int kMaxLinks = 40;

std::string displayName(const std::string& path) {
    return path == "-" ? "standard output" : path;
}

[[noreturn]] void cantCreate(const std::string& path, int error) {
    throw UserError(kExitCantCreate,
                    "cannot create " + displayName(path) + ": " + std::strerror(error));
}

// Keeps the trailing slash so that a name can simply be appended: "a/b" gives "a/", and a bare "b"
// gives an empty string.
std::string directoryOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Where the symbolic link `link` points, as a name usable from the current directory.
std::string linkTarget(const std::string& path, const std::string& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) cantCreate(path, errno);
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer may hold only part of it and is retried at twice the size.
        if (size_t(n) < buffer.size()) {
            std::string target(buffer.data(), size_t(n));
            // A relative target counts from the link's own directory: "out/latest" pointing to
            // "run.wav" becomes "out/run.wav".
            return target[0] == '/' ? target : directoryOf(link) + target;
        }
        buffer.resize(buffer.size() * 2);
    }
}

size_t nameLimit(const std::string& directory) {
    // pathconf returns -1 both on error and when there is no limit; either way 255 is used.
    const long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

}  // namespace

OutputTarget resolveOutput(const std::string& path) {
    if (path == "-") return {"-", true, 0};
    std::string file = path;
    for (int links = 0;; ++links) {
        struct stat st;
        // lstat looks at the link itself, so the loop ends with the real file's name and the later
        // rename replaces that file, not the link.
        if (::lstat(file.c_str(), &st) != 0) {
            // A new file (its directory may be missing too: creating it will say so).
            if (errno == ENOENT) return {file, false, 0};
            cantCreate(path, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (links == kMaxLinks) cantCreate(path, ELOOP);
            file = linkTarget(path, file);
            continue;
        }
        if (S_ISDIR(st.st_mode)) cantCreate(path, EISDIR);
        if (S_ISREG(st.st_mode)) return {file, false, mode_t(st.st_mode & 07777)};
        return {file, true, 0};
    }
}

std::string temporaryName(const std::string& file, const std::string& tag) {
    const std::string directory = directoryOf(file);
    std::string base = file.substr(directory.size());
    const std::string suffix = ".partial-" + std::to_string(::getpid()) + tag;
    const size_t limit = nameLimit(directory);
    if (base.size() + suffix.size() > limit) {
        // With a limit of 255 and the 13-byte suffix ".partial-1234", at most 242 bytes of the
        // name stay.
        size_t keep = limit > suffix.size() ? limit - suffix.size() : 0;
        // Cut before a whole UTF-8 character, never inside one.
        while (keep > 0 && (uint8_t(base[keep]) & 0xc0) == 0x80) --keep;
        base.resize(keep);
    }
    return directory + base + suffix;
}

// `path_` is declared before `target_`, so it is already built when resolveOutput reads it; the
// parameter has been moved from by then.
OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(resolveOutput(path_)) {
    int fd;
    if (target_.file == "-") {
        // A duplicate, so that closing the output leaves standard output itself alone.
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    } else if (target_.writeThrough) {
        fd = ::open(target_.file.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    } else {
        temporary_ = temporaryName(target_.file, "");
        // Exclusive, so a link planted under the temporary name is never followed; a leftover
        // of an earlier run with the same process id is ours to replace.
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        fd = ::open(temporary_.c_str(), flags, 0666);
        if (fd < 0 && errno == EEXIST && ::unlink(temporary_.c_str()) == 0) {
            fd = ::open(temporary_.c_str(), flags, 0666);
        }
        // The mode given to open is reduced by the umask, but fchmod is not, so the new file gets
        // the permissions of the one it replaces.
        if (fd >= 0 && target_.replacedMode != 0) (void)::fchmod(fd, target_.replacedMode);
    }
    if (fd < 0) {
        temporary_.clear();
        cantCreate(path_, errno);
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // The destructor does not run when a constructor throws, so the descriptor and temporary
        // are released here, after saving errno from being overwritten.
        const int error = errno;
        ::close(fd);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        cantCreate(path_, error);
    }
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

// Clearing `temporary_` keeps the destructor from unlinking again, and `failed_` makes a later
// close or commit throw too.
void OutputFile::fail(int error) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    closed_ = true;
    failed_ = true;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    throw UserError(kExitIo, "cannot write " + displayName(path_) + ": " + std::strerror(error));
}

void OutputFile::write(const void* data, size_t bytes) {
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) fail(errno);
}

void OutputFile::close() {
    if (failed_) fail(EIO);
    if (closed_) return;
    // An earlier error on the stream leaves only its flag, so a stale errno must not be reported;
    // EIO stands in when none is set.
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno ? errno : EIO);
    // fclose ends the stream even when it fails, so `file_` is cleared first; otherwise `fail`
    // would close it twice.
    std::FILE* f = file_;
    file_ = nullptr;
    closed_ = true;
    if (std::fclose(f) != 0) fail(errno);
}

void OutputFile::commit() {
    close();
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.file.c_str()) != 0) {
        fail(errno);
    }
    committed_ = true;
}

}  // namespace platform
