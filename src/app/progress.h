#pragma once
// Progress of long offline work on standard error: a bar redrawn in place on a terminal, a
// plain line every few percent anywhere else (a pipe, a log), and a one-line summary at the
// end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
  public:
    // Plain lines are printed each time another kPlainStep percent is done.
    static constexpr int kPlainStep = 5;

    Progress(std::string what, uint64_t total);
    // Writes to `out`, as a bar when `terminal`, otherwise as plain lines.
    Progress(std::string what, uint64_t total, std::FILE* out, bool terminal);
    void update(uint64_t done);
    // Prints "<done> <what> in <seconds> s (<rate>/s) -> <where>".
    void finish(const std::string& where);

  private:
    std::string what_;
    uint64_t total_;
    uint64_t done_ = 0;
    std::FILE* out_;
    bool terminal_;
    int plainPercent_ = 0;  // the last percentage printed as a plain line
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
