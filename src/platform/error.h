#pragma once
// A failure the user can cause or fix (bad arguments, unwritable output, a missing font or tool).
// Deep code throws it; main prints its message once and exits with its code.
#include <stdexcept>
#include <string>

namespace platform {

// Exit codes of our own failures, chosen clear of the show's own codes (1-4, 8, 14-18, 60).
enum ExitCode : int {
    kExitUsage = 64,        // bad command line
    kExitBadInput = 65,     // malformed input file (a song module, say)
    kExitUnavailable = 69,  // no display, no ffmpeg, a missing font
    kExitInternal = 70,     // a helper program failed
    kExitCantCreate = 73,   // output cannot be created
    kExitIo = 74,           // output cannot be written
};

class UserError : public std::runtime_error {
public:
    UserError(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

}  // namespace platform
