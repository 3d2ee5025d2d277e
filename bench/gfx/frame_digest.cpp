// Renders each benchmark scene a fixed number of times and prints a digest of the picture, so
// two builds (or two thread counts) can be compared byte for byte.
//   gfx_frame_digest [threads] [--dump DIR]   (DIR gets one raw BGRA file per scene)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenes.h"

namespace {

uint64_t fnv1a(const uint32_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        for (int b = 0; b < 4; ++b) {
            h ^= (p[i] >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t threads = 1;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else {
            threads = uint32_t(std::atoi(argv[i]));
        }
    }
    struct Entry {
        const char* name;
        std::unique_ptr<benchscenes::Scene> (*make)(gfx::Device&);
    } scenes[] = {{"additive_quad", benchscenes::additiveScreenQuad},
                  {"textured_mesh", benchscenes::texturedMesh},
                  {"flares", benchscenes::flares},
                  {"bump_pass", benchscenes::bumpPass},
                  {"scene_like_frame", benchscenes::sceneLikeFrame}};
    for (const Entry& e : scenes) {
        gfx::Device d(benchscenes::kWidth, benchscenes::kHeight);
        d.setThreadCount(threads);
        auto scene = e.make(d);
        // Three repetitions: additive passes pile up, so later draws read earlier results.
        for (int k = 0; k < 3; ++k) scene->draw();
        const gfx::Surface& s = d.backBuffer();
        size_t n = size_t(s.width()) * s.height();
        std::printf("%-18s %016llx\n", e.name, (unsigned long long)fnv1a(s.data(), n));
        if (dump) {
            std::string path = std::string(dump) + "/" + e.name + ".bgra";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(s.data(), 4, n, f);
                std::fclose(f);
            }
        }
    }
    return 0;
}
