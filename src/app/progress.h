#pragma once
// A progress bar for long offline work, on standard error when it is a terminal, and a
// one-line summary at the end.
#include <chrono>
#include <cstdint>
#include <string>

class Progress {
public:
    Progress(std::string what, uint64_t total);
    void update(uint64_t done);
    // Prints "<what>: <done> in <seconds> s (<rate>/s) <where>".
    void finish(const std::string& where);

private:
    std::string what_;
    uint64_t total_;
    uint64_t done_ = 0;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
