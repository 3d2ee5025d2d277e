/*
 * Each update stores its count before deciding whether to print, so the closing summary reports
 * the last count even when that update drew nothing. Rates are averages since construction, not
 * recent speed.
 */
#include "app/progress.h"

#include <unistd.h>

Progress::Progress(std::string what, uint64_t total)
    : Progress(std::move(what), total, stderr, ::isatty(STDERR_FILENO) != 0) {}

Progress::Progress(std::string what, uint64_t total, std::FILE* out, bool terminal)
    : what_(std::move(what)), total_(total), out_(out), terminal_(terminal) {
    start_ = lastDraw_ = std::chrono::steady_clock::now();
}

void Progress::update(uint64_t done) {
    done_ = done;
    if (!terminal_) {
        if (total_ == 0) return;
        const int percent = int(done * 100 / total_);
        // Rounds down to a multiple of kPlainStep: 37 of 200 is 18%, so step 15, printed only if
        // no earlier line reached 15.
        const int step = percent / kPlainStep * kPlainStep;
        if (step <= plainPercent_) return;
        plainPercent_ = step;
        std::fprintf(out_, "%d%% (%llu/%llu %s)\n", step, (unsigned long long)done,
                     (unsigned long long)total_, what_.c_str());
        std::fflush(out_);
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The final count bypasses the 100 ms limit, so the bar still ends full.
    if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? double(done) / seconds : 0.0;
    double left = rate > 0 ? double(total_ - done) / rate : 0.0;
    constexpr int kWidth = 30;
    // A zero total gives a full bar instead of a division by zero; 50 of 200 fills 7 of 30 cells.
    int filled = total_ ? int(kWidth * done / total_) : kWidth;
    std::string bar(size_t(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(out_, "\r[%s] %llu/%llu %s  %.1f/s  %d:%02d left ", bar.c_str(),
                 (unsigned long long)done, (unsigned long long)total_, what_.c_str(), rate,
                 int(left) / 60, int(left) % 60);
    std::fflush(out_);
}

void Progress::finish(const std::string& where) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The bar ends without a newline, so it is erased for the summary to take its line.
    if (terminal_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "%llu %s in %.1f s (%.1f/s) -> %s\n", (unsigned long long)done_,
                 what_.c_str(), seconds, seconds > 0 ? double(done_) / seconds : 0.0,
                 where.c_str());
}
