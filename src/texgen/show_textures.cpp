/*
 * Fills the show's pictures by running a list of recipes on several threads, and can write the
 * finished set out as PNG files. Threads claim recipes through one atomic counter, costliest
 * first, and each recipe writes only its own pictures, so the pixels need no lock. Each recipe
 * also has its own rand state, kept in show order, from which the caller's final state is chosen
 * after all threads have joined. A build is therefore constructed, taken once and then destroyed.
 * The PNG writer goes through the same build and undoes its work if a step throws.
 */
#include "texgen/show_textures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/crt_random.h"
#include "platform/error.h"
#include "platform/png_writer.h"
#include "texgen/layer_memory.h"
#include "texgen/recipes.h"

namespace texgen {
namespace {

// A recipe and its rough cost (milliseconds of texgen_bench), so that the longest start first
// and the last to finish are short ones.
struct Recipe {
    std::function<void(ShowTextures&)> run;
    int cost;
};
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A picture's memory is first touched by the thread whose recipe fills it.
uint32_t* picture(PixelBuffer& buffer) {
    return buffer.allocate();
}

// The reveal mask first (it is built with the show's members), then the recipes in the order
// the show runs them.
std::vector<Recipe> recipesInShowOrder() {
    // The picture is named by a pointer to member, so the list can be made before any ShowTextures
    // exists and the memory is taken only when the recipe runs.
    auto one = [](void (*make)(uint32_t*), PixelBuffer ShowTextures::*out, int cost) {
        return Recipe{[make, out](ShowTextures& t) { make(picture(t.*out)); }, cost};
    };
    auto two = [](void (*make)(uint32_t*, uint32_t*), PixelBuffer ShowTextures::*out,
                  PixelBuffer ShowTextures::*second, int cost) {
        return Recipe{[=](ShowTextures& t) { make(picture(t.*out), picture(t.*second)); }, cost};
    };
    using T = ShowTextures;
    // Position here decides whose rand state the caller ends with, while cost affects only the
    // starting order. Each member of ShowTextures is filled by exactly one recipe; a second recipe
    // for the same member would race with the first.
    return {
        one(makeRevealMaskTexture, &T::revealMask, 1),
        one(makeWobblyWordTexture, &T::flareTexture, 5),
        one(makeGlowTexture, &T::glowTexture, 1),
        // The blue and the bright marble share their marble, the two cell textures their body.
        {[](T& t) {
             makeBlueAndBrightMarbleTextures(picture(t.reflectionTexture),
                                             picture(t.altReflectionTexture),
                                             picture(t.spikeBallTexture));
         },
         16},
        one(makeStreakTexture, &T::streakTexture, 12),
        {[](T& t) {
             makePlasmaTextures(picture(t.skyTextureA), picture(t.skyTextureB),
                                picture(t.skyTextureC), picture(t.skyTextureD));
         },
         5},
        one(makeSkyTexture, &T::skyGradientTexture, 2),
        one(makeMarbleAlphaTexture, &T::dissolveMask, 16),
        one(makeBlackTexture, &T::blackTexture, 0),
        one(makeDiscTexture, &T::discTexture, 1),
        {[](T& t) { makeCellTextures(picture(t.cellBlueTexture), picture(t.cellStoneTexture)); },
         10},
        one(makeWhiteTexture, &T::fadeTexture, 0),
        two(makeRingAndLogoTextures, &T::logoTexture, &T::groupNameTexture, 3),
        one(makeTitleTexture, &T::titleTexture, 2),
        one(makeCreditsTexture, &T::creditsTexture, 2),
        one(makeDetailNoiseTexture, &T::detailNoiseTexture, 4),
        one(makeFadeTexture, &T::horizonFadeTexture, 0),
    };
}

// Positions in `recipes`, the costliest first.
std::vector<size_t> longestFirst(const std::vector<Recipe>& recipes) {
    // Sorting positions instead of recipes keeps `recipes` and `states` in show order. The sort is
    // stable, so equal costs keep that order too: the two recipes of cost 16 sit at 3 and 7, and
    // the result begins 3, 7, 4, 10.
    std::vector<size_t> order(recipes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return recipes[a].cost > recipes[b].cost; });
    return order;
}

}  // namespace

// Each recipe runs on a private rand state. A recipe that leaves its state untouched does not
// use rand; of those that do, the last in show order decides the state the caller ends with,
// exactly as if they had run one after another.
struct ShowTextureBuild::Shared {
    static constexpr uint32_t kUntouched = 1;

    // Members are initialised from top to bottom: `order` and `states` need `recipes`, and
    // `lastDone` needs `start`, so their order must stay.
    std::vector<Recipe> recipes = recipesInShowOrder();
    std::vector<size_t> order = longestFirst(recipes);
    std::vector<crt::RandomState> states{recipes.size()};
    std::atomic<size_t> next{0};
    ShowTextures textures;
    const Clock::time_point start = Clock::now();
    std::mutex lastDoneLock;
    Clock::time_point lastDone = start;

    void work() {
        bool ran = false;
        // Each increment hands out a different position, so no recipe runs twice. A thread leaves
        // on its first number past the end; the counter then simply stays beyond the size.
        for (size_t k = next++; k < order.size(); k = next++) {
            const size_t i = order[k];
            states[i].state = kUntouched;
            crt::ScopedRandomState scoped(states[i]);
            recipes[i].run(textures);
            ran = true;
        }
        // The kept layer blocks belong to this thread, so it has to release them itself, after its
        // last recipe so that earlier ones could reuse them.
        releaseLayerMemory();
        // A thread that found nothing to do must not move the finishing time. If the workers end
        // at 80 ms and take() comes at 200 ms, the pictures were still ready at 80.
        if (!ran) return;
        const Clock::time_point now = Clock::now();
        const std::lock_guard<std::mutex> hold(lastDoneLock);
        lastDone = std::max(lastDone, now);
    }

    void carryRandState() const {
        // Searches backwards for the last recipe in show order that used rand, whichever thread
        // ran it and whenever it ended. If none did, the caller's state stays as it is. Call it
        // only after the joins, since it reads `states` without a lock.
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            if (it->state != kUntouched) {
                crt::srand(it->state);  // srand sets the state itself
                return;
            }
        }
    }
};

ShowTextureBuild::ShowTextureBuild(int workers) : shared_(std::make_unique<Shared>()) {
    // More workers than recipes would find nothing to claim. Zero or a negative number starts none
    // and leaves everything to take().
    const int n = std::min<int>(workers, int(shared_->recipes.size()));
    // The threads hold a plain pointer to Shared, which stays at one heap address and must outlive
    // them.
    for (int i = 0; i < n; ++i) workers_.emplace_back([s = shared_.get()] { s->work(); });
}

ShowTextureBuild::~ShowTextureBuild() {
    // Without a take(), this waits until the workers have run every recipe. After one, the list is
    // empty and nothing is joined twice.
    for (std::thread& t : workers_) t.join();
}

ShowTextures ShowTextureBuild::take() {
    const Clock::time_point called = Clock::now();
    shared_->work();
    // work() returns once no recipe is left to claim, but others may still be running on workers.
    // The joins wait for those and make their writes visible here, so the pictures, states and
    // `lastDone` can be read without locks.
    for (std::thread& t : workers_) t.join();
    // Counted before the list is cleared; the extra one is the calling thread.
    timing_.threads = int(workers_.size()) + 1;
    workers_.clear();
    shared_->carryRandState();
    timing_.readyMs = msBetween(shared_->start, shared_->lastDone);
    timing_.takeMs = msBetween(called, Clock::now());
    return std::move(shared_->textures);
}

int backgroundTextureWorkers() {
    // hardware_concurrency() may return 0 when the count is unknown, which gives no workers, as
    // one processor does; 8 gives 7.
    return int(std::max(1u, std::thread::hardware_concurrency())) - 1;
}

uint32_t* PixelBuffer::allocate() {
    bool zeroed;
    // The new block is taken before reset() gives back the old one. It may hold earlier pixels, so
    // it is cleared unless takeBlock reports it as zeroed.
    pixels_.reset(reinterpret_cast<uint32_t*>(takeBlock(zeroed)));
    if (!zeroed) std::memset(pixels_.get(), 0, kBlockBytes);
    return pixels_.get();
}

bool PixelBuffer::operator==(const PixelBuffer& other) const {
    // memcmp must not see a null pointer: two empty buffers are equal, and an empty one differs
    // from any filled one, even a black one.
    if (!pixels_ || !other.pixels_) return !pixels_ && !other.pixels_;
    return std::memcmp(pixels_.get(), other.pixels_.get(), kBlockBytes) == 0;
}

void PixelBuffer::Free::operator()(uint32_t* pixels) const {
    freeBlock(reinterpret_cast<uint8_t*>(pixels));
}

const std::array<ShowTextureInfo, kShowTextureCount>& showTextureTable() {
    using T = ShowTextures;
    // Rows follow the member order of ShowTextures, and the names become the PNG file names. A new
    // picture needs a row here and a higher kShowTextureCount; a count above the number of rows
    // would leave entries with null names.
    static const std::array<ShowTextureInfo, kShowTextureCount> table = {{
        {"revealMask", &T::revealMask, true, true},
        {"streakTexture", &T::streakTexture, true, false},
        {"skyTextureA", &T::skyTextureA, false, false},
        {"skyTextureB", &T::skyTextureB, false, false},
        {"skyTextureC", &T::skyTextureC, false, false},
        {"skyTextureD", &T::skyTextureD, false, false},
        {"skyGradientTexture", &T::skyGradientTexture, false, false},
        {"dissolveMask", &T::dissolveMask, false, true},
        {"blackTexture", &T::blackTexture, false, false},
        {"discTexture", &T::discTexture, false, false},
        {"cellStoneTexture", &T::cellStoneTexture, false, false},
        {"cellBlueTexture", &T::cellBlueTexture, false, false},
        {"fadeTexture", &T::fadeTexture, false, false},
        {"horizonFadeTexture", &T::horizonFadeTexture, true, false},
        {"detailNoiseTexture", &T::detailNoiseTexture, true, false},
        {"reflectionTexture", &T::reflectionTexture, true, false},
        {"altReflectionTexture", &T::altReflectionTexture, true, false},
        {"spikeBallTexture", &T::spikeBallTexture, true, false},
        {"logoTexture", &T::logoTexture, true, false},
        {"groupNameTexture", &T::groupNameTexture, false, false},
        {"titleTexture", &T::titleTexture, false, false},
        {"creditsTexture", &T::creditsTexture, false, false},
        {"flareTexture", &T::flareTexture, true, false},
        {"glowTexture", &T::glowTexture, true, false},
    }};
    return table;
}

ShowTextures buildShowTextures(int threads) {
    // The caller is one of the threads, so 1 starts no worker and 4 starts three.
    return ShowTextureBuild(threads - 1).take();
}

void writeShowTextures(const std::string& dir) {
    namespace fs = std::filesystem;
    // The levels of `dir` this call creates, deepest first, so that a failure takes them away.
    std::vector<fs::path> created;
    std::error_code error;
    // Walks up to the first level that exists: for a/b/c with only a present it lists a/b/c, then
    // a/b. symlink_status does not follow links, so a dangling link counts as existing and is not
    // listed.
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, error));
         p = p.parent_path()) {
        // A trailing slash gives a path without a file name whose parent is the same directory, so
        // it is skipped to avoid listing that level twice.
        if (p.has_filename()) created.push_back(p);
    }
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir)) {
        throw platform::UserError(platform::kExitCantCreate,
                                  "cannot create texture directory " + dir);
    }
    std::vector<std::string> committed;
    struct Undo {
        const std::vector<fs::path>& created;
        const std::vector<std::string>& committed;
        bool done = false;
        // Runs on every exit, and does nothing once `done` is set. Files go before directories
        // because fs::remove deletes a directory only when it is empty. `files` is declared later
        // and so is destroyed before this runs.
        ~Undo() {
            if (done) return;
            for (const std::string& f : committed) std::remove(f.c_str());
            std::error_code ignored;
            for (const fs::path& p : created) fs::remove(p, ignored);
        }
    } undo{created, committed};

    const ShowTextures textures = buildShowTextures(backgroundTextureWorkers() + 1);
    // Every file is complete before any takes its name, so either the whole set appears or
    // (on a full disk, say) none of it.
    std::vector<std::unique_ptr<platform::OutputFile>> files;
    for (const ShowTextureInfo& info : showTextureTable()) {
        const std::string path = (fs::path(dir) / info.name).string() + ".png";
        files.push_back(std::make_unique<platform::OutputFile>(path));
        platform::writePng(*files.back(), (textures.*info.member).data(), kCanvasSize, kCanvasSize,
                           kPixelPitch, info.hasAlpha);
    }
    for (auto& file : files) file->close();
    for (auto& file : files) {
        file->commit();
        // Recorded only after commit() succeeds, so a rollback removes just the files that took
        // their names in this call.
        committed.push_back(file->path());
    }
    undo.done = true;
}

}  // namespace texgen
