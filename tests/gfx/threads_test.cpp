// The rasterising threads: every job of a batch runs exactly once, and a picture does not depend
// on how many threads drew it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "draw_helpers.h"
#include "gfx/worker_pool.h"

namespace gfx::test {
namespace {

struct PoolCase {
    uint32_t threads, jobs;
};

TEST(WorkerPool, RunsEveryJobOnceAndReturnsAfterAll) {
    const PoolCase cases[] = {{1, 0}, {1, 5}, {2, 1}, {2, 38}, {8, 3}, {8, 1000}};
    for (const PoolCase& c : cases) {
        WorkerPool pool(c.threads);
        EXPECT_EQ(pool.threadCount(), c.threads);
        // Two batches in a row: the second must not start before the first has finished.
        for (int batch = 0; batch < 2; ++batch) {
            std::vector<std::atomic<int>> runs(c.jobs);
            pool.run(
                c.jobs,
                [](void* context, uint32_t i) {
                    (*static_cast<std::vector<std::atomic<int>>*>(context))[i].fetch_add(1);
                },
                &runs);
            for (uint32_t i = 0; i < c.jobs; ++i) {
                EXPECT_EQ(runs[i].load(), 1) << c.threads << " threads, job " << i;
            }
        }
    }
}

// Queued tasks on shared lanes: each lane sees its jobs one at a time in the order the tasks
// were queued, whatever thread runs them, even with more tasks queued than the pool holds at
// once and jobs that take very different times.
TEST(WorkerPool, JobsOfALaneRunOneAtATimeInQueueOrder) {
    constexpr uint32_t kLanes = 5, kTasks = 40;
    // Task n has a job on lane l unless (n + l) % 3 == 0; odd tasks list their lanes backwards.
    auto onLane = [](uint32_t n, uint32_t l) { return (n + l) % 3 != 0; };
    struct Log {
        std::atomic<int> busy[kLanes] = {};
        std::atomic<int> overlaps{0};
        std::vector<uint32_t> order[kLanes];
    };
    struct TaskContext {
        Log* log;
        uint32_t number;
        std::vector<uint32_t> lanes;
    };
    for (uint32_t threads : {1u, 2u, 3u, 8u}) {
        WorkerPool pool(threads);
        Log log;
        std::vector<TaskContext> tasks(kTasks);
        std::vector<uint64_t> numbers;
        for (uint32_t n = 0; n < kTasks; ++n) {
            tasks[n] = {&log, n, {}};
            for (uint32_t k = 0; k < kLanes; ++k) {
                uint32_t l = n % 2 ? kLanes - 1 - k : k;
                if (onLane(n, l)) tasks[n].lanes.push_back(l);
            }
            auto job = [](void* context, uint32_t i) {
                auto& t = *static_cast<TaskContext*>(context);
                const uint32_t lane = t.lanes[i];
                if (t.log->busy[lane].exchange(1) != 0) t.log->overlaps.fetch_add(1);
                // Uneven work, so later tasks' jobs on other lanes get ahead.
                volatile float sink = 0;
                for (uint32_t k = 0; k < 2000 * ((t.number * 7 + lane * 3) % 5); ++k) sink = sink + 1;
                t.log->order[lane].push_back(t.number);
                t.log->busy[lane].store(0);
            };
            numbers.push_back(pool.submit({job, &tasks[n], uint32_t(tasks[n].lanes.size()),
                                           tasks[n].lanes.data()}));
        }
        pool.waitAll();
        EXPECT_EQ(log.overlaps.load(), 0) << threads << " threads";
        for (uint32_t l = 0; l < kLanes; ++l) {
            std::vector<uint32_t> expected;
            for (uint32_t n = 0; n < kTasks; ++n) {
                if (onLane(n, l)) expected.push_back(n);
            }
            EXPECT_EQ(log.order[l], expected) << threads << " threads, lane " << l;
        }
        for (uint32_t n = 1; n < kTasks; ++n) EXPECT_GT(numbers[n], numbers[n - 1]);
    }
}

TEST(WorkerPool, WaitForReturnsOnlyWhenThatTaskAndEarlierOnesAreDone) {
    // Unordered tasks of many jobs each; waiting for the middle one leaves none of the first
    // half unfinished.
    constexpr uint32_t kTasks = 12, kJobs = 50;
    for (uint32_t threads : {2u, 8u}) {
        WorkerPool pool(threads);
        std::vector<std::atomic<int>> done(kTasks * kJobs);
        struct TaskContext {
            std::atomic<int>* done;
        };
        std::vector<TaskContext> tasks(kTasks);
        std::vector<uint64_t> numbers;
        for (uint32_t n = 0; n < kTasks; ++n) {
            tasks[n] = {&done[n * kJobs]};
            numbers.push_back(pool.submit({[](void* context, uint32_t i) {
                                               volatile float sink = 0;
                                               for (int k = 0; k < 3000; ++k) sink = sink + 1;
                                               static_cast<TaskContext*>(context)->done[i] = 1;
                                           },
                                           &tasks[n], kJobs, nullptr}));
        }
        pool.waitFor(numbers[kTasks / 2]);
        for (uint32_t j = 0; j < (kTasks / 2 + 1) * kJobs; ++j) {
            ASSERT_EQ(done[j].load(), 1) << threads << " threads, job " << j;
        }
        pool.waitAll();
        for (uint32_t j = 0; j < kTasks * kJobs; ++j) ASSERT_EQ(done[j].load(), 1);
    }
}

// Waiting for one task's jobs does not wait for an earlier task: that one's only job holds on
// until the wait has returned (or gives up after a few seconds, which the test then reports).
TEST(WorkerPool, WaitForJobsOfLeavesEarlierTasksRunning) {
    for (uint32_t threads : {2u, 3u}) {
        WorkerPool pool(threads);
        struct Earlier {
            std::atomic<bool> release{false}, done{false}, gaveUp{false};
        } earlier;
        pool.submit({[](void* context, uint32_t) {
                         auto& e = *static_cast<Earlier*>(context);
                         const auto until =
                             std::chrono::steady_clock::now() + std::chrono::seconds(5);
                         while (!e.release.load()) {
                             if (std::chrono::steady_clock::now() > until) {
                                 e.gaveUp = true;
                                 break;
                             }
                             std::this_thread::yield();
                         }
                         e.done = true;
                     },
                     &earlier, 1, nullptr});
        constexpr uint32_t kJobs = 40;
        std::vector<std::atomic<int>> runs(kJobs);
        pool.waitForJobsOf(pool.submit(
            {[](void* context, uint32_t i) {
                 (*static_cast<std::vector<std::atomic<int>>*>(context))[i].fetch_add(1);
             },
             &runs, kJobs, nullptr}));
        EXPECT_FALSE(earlier.done.load()) << threads << " threads";
        for (uint32_t i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
        earlier.release = true;
        pool.waitAll();
        EXPECT_TRUE(earlier.done.load());
        EXPECT_FALSE(earlier.gaveUp.load()) << threads << " threads";
    }
}

// Overlapping work where order and coverage show: additive quads (a pixel drawn twice, or on
// two sides of a band edge, comes out brighter), depth-tested triangles crossing each other
// (order decides the winner), an alpha-tested textured quad and many small triangles.
std::vector<uint32_t> render(uint32_t threads) {
    Device d(160, 120);
    d.setThreadCount(threads);
    d.clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF102030, 1.0f, 0);
    useDiffuseOnly(d);
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, kBlendOne);
    d.setRenderState(RenderState::DestBlend, kBlendOne);
    d.setRenderState(RenderState::ZEnable, 0);
    for (int k = 0; k < 6; ++k) {
        drawQuad(d, 3.3f * k, 15.5f + 7 * k, 150.0f - 5 * k, 47.25f + 9 * k, 0xFF0B0703);
    }
    d.setRenderState(RenderState::AlphaBlendEnable, 0);
    d.setRenderState(RenderState::ZEnable, 1);
    for (int k = 0; k < 40; ++k) {
        float x = float(k * 37 % 150), y = float(k * 53 % 110);
        uint32_t colour = 0xFF000000 | uint32_t(k * 0x0A1B2C);
        drawTriangle(d, screenVertex(x, y, colour, 0, 0, 0.1f + 0.02f * k),
                     screenVertex(x + 60, y + 17, colour, 0, 0, 0.9f - 0.02f * k),
                     screenVertex(x + 9, y + 70, colour, 0, 0, 0.5f));
    }
    Texture* t = makeTexture(d, 16, 16, 1, [](uint32_t, int x, int y) {
        return uint32_t((x ^ y) * 16) << 24 | 0x00FF8040;
    });
    useTextureOnly(d, t, kFilterLinear);
    d.setRenderState(RenderState::AlphaTestEnable, 1);
    d.setRenderState(RenderState::AlphaFunc, kCmpGreater);
    d.setRenderState(RenderState::AlphaRef, 100);
    drawQuad(d, 10, 5, 150, 115, 0xFFFFFFFF, 0, 0, 3, 2, 0.3f);
    d.setTexture(0, nullptr);
    t->release();
    const Surface& s = d.backBuffer();
    return std::vector<uint32_t>(s.data(), s.data() + size_t(s.width()) * s.height());
}

TEST(WorkerPool, PicturesAreTheSameWhateverTheThreadCount) {
    const std::vector<uint32_t> one = render(1);
    for (uint32_t threads : {2u, 3u, 8u}) {
        std::vector<uint32_t> many = render(threads);
        ASSERT_EQ(many.size(), one.size());
        size_t differing = 0;
        for (size_t i = 0; i < one.size(); ++i) differing += one[i] != many[i];
        EXPECT_EQ(differing, 0u) << threads << " threads";
    }
    // The scene really covers the target: most pixels differ from the clear colour.
    size_t cleared = 0;
    for (uint32_t p : one) cleared += p == 0xFF102030;
    EXPECT_LT(cleared, one.size() / 4);
}

}  // namespace
}  // namespace gfx::test
