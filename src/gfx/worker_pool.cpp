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

void WorkerPool::drain() {
    for (uint32_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        job_(context_, i);
    }
}

void WorkerPool::run(uint32_t count, Job job, void* context) {
    if (count == 0) return;
    if (threads_.empty() || count == 1) {
        for (uint32_t i = 0; i < count; ++i) job(context, i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_ = uint32_t(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    drain();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::work() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        drain();
        bool last;
        {
            std::lock_guard lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) done_.notify_one();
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
