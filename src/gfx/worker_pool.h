#pragma once
// A fixed set of threads that, together with the caller, run queued tasks of numbered jobs. A
// task is handed over and the caller goes on; jobs may name a lane, and the jobs of one lane run
// one at a time in the order their tasks were queued, whichever thread takes them. Callers make
// each lane own its output (one screen band), so the result does not depend on the threads.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace gfx {

class WorkerPool {
  public:
    using Job = void (*)(void* context, uint32_t index);

    struct Task {
        Job job = nullptr;
        void* context = nullptr;
        uint32_t count = 0;
        // The lane of each job (null: no job waits for another). Read until the task is done.
        const uint32_t* lanes = nullptr;
    };

    // Tasks queued and not yet done, at most; queueing one more first helps finish the oldest.
    static constexpr uint32_t kQueueLength = 8;

    // `threads` counts the caller: 1 starts no thread at all.
    explicit WorkerPool(uint32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    uint32_t threadCount() const { return uint32_t(threads_.size()) + 1; }

    // Queues `task` and returns its number; the task's context and lanes must stay as they are
    // until it is done. Without other threads the jobs run here and now.
    uint64_t submit(const Task& task);

    // Returns once task `number` and every task queued before it are done, running meanwhile
    // on the calling thread any job that may run, of those tasks or of later ones.
    void waitFor(uint64_t number);
    // Returns once every job of task `number` is done; tasks before it may still be running.
    // Its own jobs are taken first while waiting, then any other.
    void waitForJobsOf(uint64_t number);
    void waitAll();
    // Whether task `number` and every task before it are done.
    bool done(uint64_t number);

    // Runs job(context, i) for i in [0, count), no job waiting for another, and returns when
    // all are done.
    void run(uint32_t count, Job job, void* context) {
        waitFor(submit({job, context, count, nullptr}));
    }

  private:
    enum : uint8_t { kOpen, kClaimed, kDone };
    struct Slot {
        Task task;
        std::vector<uint8_t> state;     // per job
        std::vector<uint32_t> tickets;  // per job: its place in its lane
        uint32_t firstOpen = 0;         // jobs before it are claimed or done
        uint32_t remaining = 0;         // jobs not done
    };
    struct Claim {
        Slot* slot;
        uint32_t index;
    };

    void work();
    // Claims a job that may run now, of a task numbered at most `last` (null `out`: only
    // tells whether there is one).
    bool claim(uint64_t last, Claim* out);
    bool claimIn(Slot& s, Claim* out);
    // Runs one such job, or sleeps until a job ends.
    void help(std::unique_lock<std::mutex>& lock, uint64_t last);
    void runClaimed(std::unique_lock<std::mutex>& lock, const Claim& c);
    void retire();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;  // workers sleep here
    std::condition_variable done_;  // callers of waitFor sleep here
    uint32_t sleeping_ = 0, waiting_ = 0;
    uint64_t waitingFor_ = 0;  // the latest task a waiting caller needs
    bool stopping_ = false;
    std::array<Slot, kQueueLength> slots_;
    uint64_t queued_ = 0;   // tasks ever queued; task n lives in slot n % kQueueLength
    uint64_t retired_ = 0;  // tasks 0 .. retired_ - 1 are done
    // Per lane: jobs queued on it so far, and jobs done; a job runs when its ticket comes up.
    std::vector<uint32_t> laneQueued_, laneDone_;
};

// The thread count a device starts with: the count given to setDefaultThreadCount, else
// KESTRANE_THREADS when it holds a positive number, else one per processor.
uint32_t defaultThreadCount();

// Sets the count devices made afterwards start with (the command line's choice); 0 means one
// per processor.
void setDefaultThreadCount(uint32_t count);

}  // namespace gfx
