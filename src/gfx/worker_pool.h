#pragma once
// A fixed set of threads that, together with the caller, run the numbered jobs of one batch.
// Jobs are handed out one at a time, so which thread runs a job varies; callers make each job
// own its output (one screen band) so the result does not.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace gfx {

class WorkerPool {
  public:
    using Job = void (*)(void* context, uint32_t index);

    // `threads` counts the caller: 1 starts no thread at all.
    explicit WorkerPool(uint32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    uint32_t threadCount() const { return uint32_t(threads_.size()) + 1; }

    // Runs job(context, i) for i in [0, count) and returns when all are done. The caller waits
    // only for jobs other threads have started: a thread still waking up finds the batch over
    // and touches nothing of it.
    void run(uint32_t count, Job job, void* context);

  private:
    void work();
    // Runs jobs of batch `batch` (its job, context and count) until none is left to claim.
    void drain(uint32_t batch, Job job, void* context, uint32_t count);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint32_t batch_ = 0;  // the batch workers are woken for
    bool stopping_ = false;
    Job job_ = nullptr;
    void* context_ = nullptr;
    uint32_t count_ = 0;
    // The batch number in the high half, the next job to hand out in the low half: a thread that
    // woke for an earlier batch sees that it is over and claims nothing.
    std::atomic<uint64_t> claims_{0};
    std::atomic<uint32_t> remaining_{0};  // jobs of the current batch not yet finished
};

// The thread count a device starts with: the count given to setDefaultThreadCount, else
// KESTRANE_THREADS when it holds a positive number, else one per processor.
uint32_t defaultThreadCount();

// Sets the count devices made afterwards start with (the command line's choice); 0 means one
// per processor.
void setDefaultThreadCount(uint32_t count);

}  // namespace gfx
