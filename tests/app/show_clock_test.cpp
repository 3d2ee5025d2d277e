#include "app/show_clock.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/offline.h"

namespace {

struct ClockCase {
    uint32_t elapsedMs;
    float showTime;  // exact: elapsed * float(0.001) - 0.952381 in 64-bit precision, then float
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.elapsedMs << "ms"; }

class ShowClock : public testing::TestWithParam<ClockCase> {};

TEST_P(ShowClock, MatchesTheExtendedPrecisionFormula) {
    EXPECT_EQ(showTimeFromElapsed(GetParam().elapsedMs), GetParam().showTime);
}

// Expected values worked out with exact rational arithmetic.
INSTANTIATE_TEST_SUITE_P(Values, ShowClock,
                         testing::Values(ClockCase{0, -0x1.e79e7cp-1f},
                                         ClockCase{1, -0x1.e71b6ap-1f},
                                         ClockCase{952, -0x1.8f75c6p-12f},
                                         ClockCase{953, 0x1.448edap-11f},
                                         ClockCase{1000, 0x1.861862p-5f},
                                         ClockCase{60000, 0x1.d86188p+5f},
                                         ClockCase{153333, 0x1.30c2e2p+7f},
                                         ClockCase{0xFFFFFFFFu, 0x1.0624dap+22f}));

TEST(ShowClock, ClockWrapStaysCorrect) {
    // The elapsed count is an unsigned 32-bit difference, so a start just before the clock
    // wraps still gives a small positive elapsed time.
    uint32_t start = 0xFFFFFF00u, now = 0x00000100u;
    EXPECT_EQ(showTimeFromElapsed(now - start), showTimeFromElapsed(512));
}

TEST(ShowClock, CaptureFrameTimes) {
    EXPECT_EQ(showTimeOfCaptureFrame(0, 30.0), float(-0.952381));
    EXPECT_EQ(showTimeOfCaptureFrame(30, 30.0), float(1.0 - 0.952381));
    EXPECT_EQ(showTimeOfCaptureFrame(119, 25.0), float(4.76 - 0.952381));
}

struct SpanCase {
    double fps, from, to;
    int64_t first, count;
    int64_t firstSample, samples;
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.fps << "fps_" << c.from << "_to_" << c.to;
}

class CaptureSpan : public testing::TestWithParam<SpanCase> {};

TEST_P(CaptureSpan, FramesAndSamples) {
    const auto& c = GetParam();
    FrameSpan frames = captureFrames(c.fps, c.from, c.to);
    EXPECT_EQ(frames.first, c.first);
    EXPECT_EQ(frames.count, c.count);
    SampleSpan samples = captureSamples(frames, c.fps);
    EXPECT_EQ(samples.first, c.firstSample);
    EXPECT_EQ(samples.count, c.samples);
}

// Frame n shows n / fps seconds after the audio start; show time 3 is 3.952381 s in, so at
// 30 fps frames 0..118 (118 / 30 = 3.9333) are inside and 119 (3.9667) is not.
INSTANTIATE_TEST_SUITE_P(
    Values, CaptureSpan,
    testing::Values(SpanCase{30, -0.952381, 3, 0, 119, 0, 174930},
                    SpanCase{30, -0.952381, 152.380952, 0, 4600, 0, 6762000},
                    SpanCase{10, 1.0, 2.0, 20, 10, 88200, 44100},
                    // A bound that falls on a frame includes it despite rounding.
                    SpanCase{1, 0.047619, 1.047619, 1, 2, 44100, 88200},
                    SpanCase{30, -5, -0.952381, 0, 1, 0, 1470}));

TEST(Soundtrack, RunsFromTheAudioStartToASecondPastTheEnd) {
    // (0.952381 + 152.380952 + 1) s at 44100 Hz.
    EXPECT_EQ(soundtrackFrames(), 6806100);
}

}  // namespace
