// The whole set: order-independent results on any number of threads, and the PNG output.
#include "texgen/show_textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/crt_random.h"
#include "platform/error.h"
#include "platform/png_writer.h"
#include "texgen/recipes.h"

namespace {

namespace fs = std::filesystem;

std::array<int, 4> nextRands() {
    return {crt::rand(), crt::rand(), crt::rand(), crt::rand()};
}

TEST(ShowTextures, ThreadsChangeNeitherPicturesNorTheRandStateLeftBehind) {
    crt::srand(42);
    const texgen::ShowTextures serial = texgen::buildShowTextures(1);
    const auto serialRands = nextRands();
    for (int threads : {2, 5}) {
        SCOPED_TRACE(threads);
        crt::srand(42);
        const texgen::ShowTextures parallel = texgen::buildShowTextures(threads);
        EXPECT_EQ(nextRands(), serialRands);
        for (const texgen::ShowTextureInfo& info : texgen::showTextureTable()) {
            ASSERT_TRUE(serial.*info.member == parallel.*info.member) << info.name;
        }
    }
    // The last rand user is the detail noise fill: srand(1234) and a 16 x 16 lattice.
    crt::RandomState expected;
    expected.state = 1234;
    for (int i = 0; i < 256; ++i) expected.next();
    EXPECT_EQ(serialRands[0], expected.next());
}

// The show draws rand for its meshes while the pictures are computed; neither may see the
// other's draws.
TEST(ShowTextures, ABuildStartedEarlyKeepsOutOfTheCallersRandDraws) {
    const texgen::ShowTextures serial = texgen::buildShowTextures(1);
    crt::srand(7);
    texgen::ShowTextureBuild build(2);
    crt::RandomState expected;
    expected.state = 7;
    // Enough draws to last well into the build, where the noise fills seed their own rand.
    for (int i = 0; i < 50'000'000; ++i) {
        if (crt::rand() != expected.next()) FAIL() << "draw " << i;
    }
    const texgen::ShowTextures pictures = build.take();
    for (const texgen::ShowTextureInfo& info : texgen::showTextureTable()) {
        ASSERT_TRUE(serial.*info.member == pictures.*info.member) << info.name;
    }
    // Afterwards the caller is where the last noise fill leaves rand, as in a serial run.
    crt::RandomState lastFill;
    lastFill.state = 1234;
    for (int i = 0; i < 256; ++i) lastFill.next();
    EXPECT_EQ(crt::rand(), lastFill.next());
}

uint64_t fnv1a(const texgen::PixelBuffer& picture) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < picture.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            h ^= (picture[i] >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Every picture as the recipes made it before their operations were made faster: FNV-1a of
// the pixel bytes (blue, green, red, alpha), computed by a separate script from the PNG files
// that build wrote. A change that moves a single bit of any texture shows here.
TEST(ShowTextures, PicturesAreTheReferencePictures) {
    const std::map<std::string, uint64_t> reference = {
        {"revealMask", 0x5ba4e007af3f0523u},           {"streakTexture", 0x30789277d4e16301u},
        {"skyTextureA", 0xba742b178428a967u},          {"skyTextureB", 0x0b2f56b264084f72u},
        {"skyTextureC", 0x924b555e1ea1f0c9u},          {"skyTextureD", 0x55e3d6cca9c4cae8u},
        {"skyGradientTexture", 0x1bb37437c73f428bu},   {"dissolveMask", 0x733adf6d16d6c6a6u},
        {"blackTexture", 0x3965bf7a845d0383u},         {"discTexture", 0xdf2aecbe51cb33c3u},
        {"cellStoneTexture", 0xc8b310b2af6a0c2du},     {"cellBlueTexture", 0xa04d086525c218dcu},
        {"fadeTexture", 0x8eb588d063fd0383u},          {"horizonFadeTexture", 0x8ca37060968a8383u},
        {"detailNoiseTexture", 0x3965bf7a845d0383u},   {"reflectionTexture", 0x801e6a662e81c62du},
        {"altReflectionTexture", 0x82055ff0a3b86312u}, {"spikeBallTexture", 0xc82bb7fe4830e235u},
        {"logoTexture", 0xcb475a36e68b2e1eu},          {"groupNameTexture", 0xf4287fbf167ab505u},
        {"titleTexture", 0x5f297ae15bf6038au},         {"creditsTexture", 0xa2349673e699ee95u},
        {"flareTexture", 0x041d36fa19a4fd37u},         {"glowTexture", 0x24a0243305fcdbc3u},
    };
    const texgen::ShowTextures textures = texgen::buildShowTextures(2);
    for (const texgen::ShowTextureInfo& info : texgen::showTextureTable()) {
        EXPECT_EQ(fnv1a(textures.*info.member), reference.at(info.name)) << info.name;
    }
}

TEST(ShowTextures, TableNamesEveryMemberOnce) {
    std::set<std::string> names;
    std::set<const texgen::PixelBuffer*> members;
    const texgen::ShowTextures textures;
    for (const texgen::ShowTextureInfo& info : texgen::showTextureTable()) {
        names.insert(info.name);
        members.insert(&(textures.*info.member));
    }
    EXPECT_EQ(names.size(), size_t(texgen::kShowTextureCount));
    EXPECT_EQ(members.size(), size_t(texgen::kShowTextureCount));
    EXPECT_EQ(sizeof(texgen::ShowTextures),
              texgen::kShowTextureCount * sizeof(texgen::PixelBuffer));
}

class ShowTextureFiles : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrane-textures-" + std::to_string(getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ShowTextureFiles, EveryTextureIsWrittenUnderItsMemberName) {
    texgen::writeShowTextures((dir_ / "nested").string());
    const texgen::ShowTextures textures = texgen::buildShowTextures(1);
    for (const texgen::ShowTextureInfo& info : texgen::showTextureTable()) {
        SCOPED_TRACE(info.name);
        int width = 0, height = 0;
        const std::vector<uint32_t> read = platform::readPng(
            (dir_ / "nested" / (std::string(info.name) + ".png")).string(), width, height);
        ASSERT_EQ(width, 512);
        ASSERT_EQ(height, 512);
        const texgen::PixelBuffer& built = textures.*info.member;
        for (size_t i = 0; i < read.size(); ++i) {
            // Files without alpha read back opaque.
            const uint32_t expected = info.hasAlpha ? built[i] : (built[i] | 0xFF000000u);
            ASSERT_EQ(read[i], expected) << i;
        }
    }
}

TEST_F(ShowTextureFiles, AnUnwritableDirectoryIsAUserError) {
    fs::create_directories(dir_);
    const fs::path blocker = dir_ / "file";
    std::ofstream(blocker) << "not a directory";
    try {
        texgen::writeShowTextures((blocker / "textures").string());
        FAIL() << "no error";
    } catch (const platform::UserError& e) {
        EXPECT_EQ(e.exitCode(), platform::kExitCantCreate);
        EXPECT_NE(std::string(e.what()).find("textures"), std::string::npos);
    }
}

}  // namespace
