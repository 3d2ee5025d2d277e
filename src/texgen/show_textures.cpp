#include "texgen/show_textures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/crt_random.h"
#include "platform/error.h"
#include "platform/png_writer.h"
#include "texgen/recipes.h"

namespace texgen {
namespace {

using Recipe = std::function<void(ShowTextures&)>;

// The reveal mask first (it is built with the show's members), then the recipes in the order
// the show runs them.
std::vector<Recipe> recipesInShowOrder() {
    auto one = [](void (*make)(uint32_t*), PixelBuffer ShowTextures::*out) {
        return Recipe([make, out](ShowTextures& t) { make((t.*out).data()); });
    };
    auto two = [](void (*make)(uint32_t*, uint32_t*), PixelBuffer ShowTextures::*out,
                  PixelBuffer ShowTextures::*second) {
        return Recipe([=](ShowTextures& t) { make((t.*out).data(), (t.*second).data()); });
    };
    using T = ShowTextures;
    return {
        one(makeRevealMaskTexture, &T::revealMask),
        one(makeWobblyWordTexture, &T::flareTexture),
        one(makeGlowTexture, &T::glowTexture),
        two(makeBlueMarbleTextures, &T::reflectionTexture, &T::altReflectionTexture),
        one(makeBrightMarbleTexture, &T::spikeBallTexture),
        one(makeStreakTexture, &T::streakTexture),
        Recipe([](T& t) {
            makePlasmaTextures(t.skyTextureA.data(), t.skyTextureB.data(), t.skyTextureC.data(),
                               t.skyTextureD.data());
        }),
        one(makeSkyTexture, &T::skyGradientTexture),
        one(makeMarbleAlphaTexture, &T::dissolveMask),
        one(makeBlackTexture, &T::blackTexture),
        one(makeDiscTexture, &T::discTexture),
        one(makeCellStoneTexture, &T::cellStoneTexture),
        one(makeCellBlueTexture, &T::cellBlueTexture),
        one(makeWhiteTexture, &T::fadeTexture),
        two(makeRingAndLogoTextures, &T::logoTexture, &T::groupNameTexture),
        one(makeTitleTexture, &T::titleTexture),
        one(makeCreditsTexture, &T::creditsTexture),
        one(makeDetailNoiseTexture, &T::detailNoiseTexture),
        one(makeFadeTexture, &T::horizonFadeTexture),
    };
}

// Each recipe runs on a private rand state. A recipe that leaves its state untouched does not
// use rand; of those that do, the last in show order decides the state the caller ends with,
// exactly as if they had run one after another.
void runSideBySide(const std::vector<Recipe>& recipes, ShowTextures& textures, int threads) {
    constexpr uint32_t kUntouched = 1;
    std::vector<crt::RandomState> states(recipes.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t i = next++; i < recipes.size(); i = next++) {
            states[i].state = kUntouched;
            crt::ScopedRandomState scoped(states[i]);
            recipes[i](textures);
        }
        releaseLayerMemory();
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        if (it->state != kUntouched) {
            crt::srand(it->state);  // srand sets the state itself
            break;
        }
    }
}

}  // namespace

const std::array<ShowTextureInfo, kShowTextureCount>& showTextureTable() {
    using T = ShowTextures;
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
    ShowTextures textures;
    for (const ShowTextureInfo& info : showTextureTable()) {
        (textures.*info.member).assign(kPixelCount, 0);
    }
    const std::vector<Recipe> recipes = recipesInShowOrder();
    if (threads <= 1) {
        for (const Recipe& recipe : recipes) recipe(textures);
        releaseLayerMemory();
    } else {
        runSideBySide(recipes, textures, std::min<int>(threads, int(recipes.size())));
    }
    return textures;
}

void writeShowTextures(const std::string& dir) {
    namespace fs = std::filesystem;
    // The levels of `dir` this call creates, deepest first, so that a failure takes them away.
    std::vector<fs::path> created;
    std::error_code error;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, error));
         p = p.parent_path()) {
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
        ~Undo() {
            if (done) return;
            for (const std::string& f : committed) std::remove(f.c_str());
            std::error_code ignored;
            for (const fs::path& p : created) fs::remove(p, ignored);
        }
    } undo{created, committed};

    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const ShowTextures textures = buildShowTextures(threads);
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
        committed.push_back(file->path());
    }
    undo.done = true;
}

}  // namespace texgen
