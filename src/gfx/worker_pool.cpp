#include "gfx/worker_pool.h"

#include <cstdlib>

namespace gfx {

WorkerPool::WorkerPool(uint32_t threads) {
    for (uint32_t i = 1; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::drain(uint32_t batch, Job job, void* context, uint32_t count) {
    uint64_t claim = claims_.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(claim >> 32) != batch || uint32_t(claim) >= count) return;
        if (!claims_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
            continue;
        }
        job(context, uint32_t(claim));
        if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // The lock orders this with the caller's check before it sleeps.
            std::lock_guard lock(mutex_);
            done_.notify_one();
        }
        claim = claims_.load(std::memory_order_acquire);
    }
}

void WorkerPool::run(uint32_t count, Job job, void* context) {
    if (count == 0) return;
    if (threads_.empty() || count == 1) {
        for (uint32_t i = 0; i < count; ++i) job(context, i);
        return;
    }
    uint32_t batch;
    {
        std::lock_guard lock(mutex_);
        batch = ++batch_;
        job_ = job;
        context_ = context;
        count_ = count;
        remaining_.store(count, std::memory_order_relaxed);
        claims_.store(uint64_t(batch) << 32, std::memory_order_release);
    }
    wake_.notify_all();
    drain(batch, job, context, count);
    if (remaining_.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return remaining_.load(std::memory_order_acquire) == 0; });
}

void WorkerPool::work() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t batch, count;
        Job job;
        void* context;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
            if (stopping_) return;
            batch = seen = batch_;
            job = job_, context = context_, count = count_;
        }
        drain(batch, job, context, count);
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
