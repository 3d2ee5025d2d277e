#include "gfx/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace gfx {

namespace {

// Room made up front so frames do not allocate: the bands of a 4096-row target.
constexpr size_t kReservedJobs = 256;

}  // namespace

WorkerPool::WorkerPool(uint32_t threads) {
    for (Slot& s : slots_) {
        s.state.reserve(kReservedJobs);
        s.tickets.reserve(kReservedJobs);
    }
    laneQueued_.reserve(kReservedJobs);
    laneDone_.reserve(kReservedJobs);
    for (uint32_t i = 1; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    waitAll();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

uint64_t WorkerPool::submit(const Task& task) {
    if (threads_.empty()) {
        // Nothing can be waiting on this thread's own earlier tasks: they ran as they came.
        for (uint32_t i = 0; i < task.count; ++i) task.job(task.context, i);
        retired_ = ++queued_;
        return queued_ - 1;
    }
    std::unique_lock lock(mutex_);
    while (queued_ - retired_ == kQueueLength) help(lock, retired_);
    const uint64_t number = queued_++;
    Slot& s = slots_[number % kQueueLength];
    s.task = task;
    s.state.assign(task.count, kOpen);
    s.tickets.resize(task.count);
    s.firstOpen = 0;
    s.remaining = task.count;
    if (task.lanes) {
        for (uint32_t i = 0; i < task.count; ++i) {
            const uint32_t lane = task.lanes[i];
            if (lane >= laneQueued_.size()) {
                laneQueued_.resize(lane + 1, 0);
                laneDone_.resize(lane + 1, 0);
            }
            s.tickets[i] = laneQueued_[lane]++;
        }
    }
    if (task.count == 0) retire();
    if (sleeping_) wake_.notify_all();
    return number;
}

bool WorkerPool::claim(uint64_t last, Claim* out) {
    const uint64_t end = std::min(queued_, last + 1);
    for (uint64_t n = retired_; n < end; ++n) {
        if (claimIn(slots_[n % kQueueLength], out)) return true;
    }
    return false;
}

bool WorkerPool::claimIn(Slot& s, Claim* out) {
    // A job whose lane is taken waits; the jobs after it on other lanes need not.
    bool allTaken = true;
    for (uint32_t i = s.firstOpen; i < s.task.count; ++i) {
        if (s.state[i] != kOpen) {
            if (allTaken) s.firstOpen = i + 1;
            continue;
        }
        allTaken = false;
        if (s.task.lanes && laneDone_[s.task.lanes[i]] != s.tickets[i]) continue;
        if (out) {
            s.state[i] = kClaimed;
            *out = {&s, i};
        }
        return true;
    }
    return false;
}

void WorkerPool::runClaimed(std::unique_lock<std::mutex>& lock, const Claim& c) {
    const Task task = c.slot->task;
    lock.unlock();
    task.job(task.context, c.index);
    lock.lock();
    c.slot->state[c.index] = kDone;
    if (task.lanes) ++laneDone_[task.lanes[c.index]];
    const bool taskDone = --c.slot->remaining == 0;
    if (taskDone) retire();
    // Only a finished task or the next job of a lane can end a wait; waking a thread for
    // anything else costs a system call and finds nothing to do.
    if (waiting_ && (taskDone || (task.lanes && claim(waitingFor_, nullptr)))) {
        done_.notify_all();
    }
    if (sleeping_ && task.lanes && claim(UINT64_MAX - 1, nullptr)) wake_.notify_one();
}

void WorkerPool::retire() {
    while (retired_ < queued_ && slots_[retired_ % kQueueLength].remaining == 0) ++retired_;
}

void WorkerPool::waitFor(uint64_t number) {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    // Any job that may run now is taken while waiting, not only those of the tasks waited for:
    // a task whose last jobs are running elsewhere would otherwise leave this thread idle.
    while (retired_ <= number) help(lock, UINT64_MAX - 1);
}

void WorkerPool::waitForJobsOf(uint64_t number) {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    // Until retired the task keeps its slot, which then tells how many of its jobs are left.
    while (number >= retired_ && slots_[number % kQueueLength].remaining != 0) {
        Claim c;
        if (claimIn(slots_[number % kQueueLength], &c)) {
            runClaimed(lock, c);
        } else {
            help(lock, UINT64_MAX - 1);
        }
    }
}

void WorkerPool::help(std::unique_lock<std::mutex>& lock, uint64_t last) {
    Claim c;
    if (claim(last, &c)) {
        runClaimed(lock, c);
        return;
    }
    // Several callers may wait; the latest task any of them waits for decides what wakes them.
    const uint64_t before = waitingFor_;
    waitingFor_ = waiting_ ? std::max(before, last) : last;
    ++waiting_;
    done_.wait(lock);
    --waiting_;
    if (waiting_ == 0) waitingFor_ = 0;
}

bool WorkerPool::done(uint64_t number) {
    std::lock_guard lock(mutex_);
    return number < retired_;
}

void WorkerPool::waitAll() {
    uint64_t last;
    {
        std::lock_guard lock(mutex_);
        if (queued_ == retired_) return;
        last = queued_ - 1;
    }
    waitFor(last);
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        Claim c;
        if (claim(UINT64_MAX - 1, &c)) {
            runClaimed(lock, c);
            continue;
        }
        ++sleeping_;
        wake_.wait(lock);
        --sleeping_;
    }
}

namespace {

// 0: not chosen; otherwise the chosen count plus one, so that "one per processor" can be chosen.
std::atomic<uint32_t> g_chosenThreads{0};

uint32_t processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace

void setDefaultThreadCount(uint32_t count) {
    g_chosenThreads.store(count + 1, std::memory_order_relaxed);
}

uint32_t defaultThreadCount() {
    if (const uint32_t chosen = g_chosenThreads.load(std::memory_order_relaxed)) {
        return chosen == 1 ? processorCount() : chosen - 1;
    }
    if (const char* v = std::getenv("KESTRANE_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && n > 0 && n <= 256) return uint32_t(n);
    }
    return processorCount();
}

}  // namespace gfx
