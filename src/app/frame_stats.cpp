/*
 * Collects drawing times in one list per part of the show, filed by the scene that chooseScene
 * gives for the show time, and turns them into text on request. The report gathers the listed
 * parts into a final line for the whole run.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "show/scene_timing.h"

FrameStats::FrameStats(size_t frames) {
    for (std::vector<double>& part : times_) part.reserve(frames);
}

void FrameStats::add(float showTime, double milliseconds) {
    times_[chooseScene(showTime).scene].push_back(milliseconds);
}

std::string FrameStats::report() const {
    static const char* const kNames[kParts] = {"black", "scene 1", "scene 2", "scene 3"};
    std::string out;
    std::vector<double> all;
    // Takes its list by value because it sorts it, and needs at least one sample for the mean and
    // the index. With 150 frames the p99 index is ceil(148.5) - 1 = 148.
    auto line = [&out](const char* name, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const double mean = std::accumulate(times.begin(), times.end(), 0.0) / times.size();
        // The smallest time that at least 99 % of the frames stay within.
        const size_t p99 = size_t(std::ceil(0.99 * times.size())) - 1;
        char text[160];
        std::snprintf(text, sizeof text,
                      "  %-8s %6zu frames  mean %7.2f ms  p99 %7.2f ms  slowest %7.2f ms  (%.1f fps)\n",
                      name, times.size(), mean, times[p99], times.back(), 1000.0 / mean);
        out += text;
    };
    for (int part = 0; part < kParts; ++part) {
        if (times_[part].empty()) continue;
        line(kNames[part], times_[part]);
        all.insert(all.end(), times_[part].begin(), times_[part].end());
    }
    if (!all.empty()) line("all", all);
    return out;
}
