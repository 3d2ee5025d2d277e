// Draws the lathe objects' poses, a few morph moments and the first scene's meshes into PNGs, so
// the modelled tables can be looked at: geometry_lathe_preview <directory>. Orthographic,
// depth-buffered, shaded by the normal against a light from the upper left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "geometry/lathe.h"
#include "geometry/morph_mesh.h"
#include "geometry/spike_ball_mesh.h"
#include "geometry/startup_meshes.h"
#include "geometry/twist_mesh.h"
#include "gfx/device.h"
#include "platform/png_writer.h"

namespace {

constexpr int kTile = 240;
// Pixels per model unit at scale 1: 240 / 320 = 0.75, so a tile spans 320 units.
constexpr float kZoom = kTile / 320.0f;

// Rows run from the top, and both arrays share the index y * width + x. Colours are 0xAARRGGBB; a
// smaller depth is nearer to the viewer.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
};

// Looks 25° down at the object and turns it `spin` about y.
Vec3 view(Vec3 p, float spin) {
    // Both steps are pure rotations, so normals can go through here as well and keep their length.
    // After the tilt a point further back appears higher, and the viewer is on the negative z
    // side.
    float c = std::cos(spin), s = std::sin(spin);
    Vec3 q{c * p.x - s * p.z, p.y, s * p.x + c * p.z};
    float t = -0.44f;
    return {q.x, std::cos(t) * q.y - std::sin(t) * q.z, std::sin(t) * q.y + std::cos(t) * q.z};
}

// Projects each triangle, walks the pixel centres in its bounding box and keeps the nearest
// surface. The depth buffer persists between calls, so several meshes drawn into one tile hide
// each other correctly.
void drawTile(Picture& pic, int tileX, int tileY, const MeshVertex* v, const uint16_t* idx,
              int triangles, float scale, float centreY, float spin) {
    // Points from the surface towards the light, in the same rotated space as the normals.
    const Vec3 light = normalize(Vec3{-0.5f, 0.7f, -0.6f});
    auto project = [&](Vec3 p) {
        Vec3 q = view(p, spin);
        // Image rows grow downwards, hence the minus for y. The height centreY, measured after the
        // tilt, lands in the middle of the tile. At scale 1.1 an x of 100 lies 100 * 1.1 * 0.75 =
        // 82.5 pixels right of centre.
        return Vec3{tileX * kTile + kTile / 2 + q.x * scale * kZoom,
                    tileY * kTile + kTile / 2 - (q.y - centreY) * scale * kZoom, q.z};
    };
    for (int t = 0; t < triangles; ++t) {
        const MeshVertex* tri[3] = {&v[idx[3 * t]], &v[idx[3 * t + 1]], &v[idx[3 * t + 2]]};
        Vec3 a = project(tri[0]->position), b = project(tri[1]->position),
             c = project(tri[2]->position);
        // Twice the signed area. Its sign cancels in the weights below, so triangles of either
        // winding are drawn.
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // A triangle seen edge-on covers no area and would divide by zero.
        if (area == 0) continue;
        // Clamping to the tile keeps a large mesh out of its neighbours and all writes inside the
        // picture.
        int x0 = std::max(int(std::floor(std::min({a.x, b.x, c.x}))), tileX * kTile);
        int x1 = std::min(int(std::ceil(std::max({a.x, b.x, c.x}))), tileX * kTile + kTile - 1);
        int y0 = std::max(int(std::floor(std::min({a.y, b.y, c.y}))), tileY * kTile);
        int y1 = std::min(int(std::ceil(std::max({a.y, b.y, c.y}))), tileY * kTile + kTile - 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                // Each weight is the share of the area opposite its corner. They sum to 1, and a
                // negative one means that the pixel centre is outside.
                float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // Without perspective, depth is linear across the screen, so plain interpolation
                // is exact.
                float z = w0 * a.z + w1 * b.z + w2 * c.z;
                size_t at = size_t(y) * pic.width + x;
                if (z >= pic.depth[at]) continue;
                pic.depth[at] = z;
                Vec3 n = tri[0]->normal * w0 + tri[1]->normal * w1 + tri[2]->normal * w2;
                n = view(normalize(n), spin);
                float lit = std::clamp(dot(n, light), 0.0f, 1.0f);
                // Back faces (normals turned away from the viewer) show red.
                bool back = n.z > 0;
                // Grey runs from 40 in shadow to 240 in full light, so unlit parts still show.
                int g = int(40 + 200 * lit);
                pic.pixels[at] = 0xFF000000u | uint32_t(back ? 200 : g) << 16 |
                                 uint32_t(back ? 40 : g) << 8 | uint32_t(back ? 40 : g);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 1;
    }
    gfx::Device device(8, 8);
    g_device = &device;
    allocateBuilderScratch();
    prepareStartupMeshes();

    // Stored as object * 3 + pose: 0..2 are the cup's, 3..5 the ring's.
    std::vector<std::unique_ptr<SubdivMesh>> poses;
    for (int object = 0; object < 2; ++object) {
        for (int pose = 0; pose < 3; ++pose) {
            poses.push_back(
                std::make_unique<SubdivMesh>(g_latheShapes[object][pose].cage(), 2, false));
        }
    }
    MorphMesh morphA(*poses[0], *poses[1], *poses[2]);
    MorphMesh morphB(*poses[3], *poses[4], *poses[5]);

    // The morph stands at its third pose at 0, its second at 10 and its first at 22.86. The other
    // moments fall between poses, with 45 inside the swing between 40 and 50.
    const float times[] = {0, 5, 10, 16, 22.86f, 26, 35, 45};
    auto blank = [](int columns, int rows) {
        Picture pic{columns * kTile, rows * kTile, {}, {}};
        pic.pixels.assign(size_t(pic.width) * pic.height, 0xFF101820u);
        // A depth far beyond any mesh lets the first surface at each pixel win.
        pic.depth.assign(pic.pixels.size(), 1e30f);
        return pic;
    };
    Picture pic = blank(6, 2);

    // Returns pointers into the mesh's own buffers, not copies, so they are good only while the
    // mesh lives.
    auto meshData = [](const IndexedMesh& mesh) {
        return std::pair{reinterpret_cast<const MeshVertex*>(mesh.vertexBuffer()->data()),
                         mesh.indexBuffer()->data()};
    };
    // Row 0: the cup's three poses (two views); row 1: the ring's.
    for (int k = 0; k < 6; ++k) {
        auto [v, i] = meshData(*poses[k]);
        for (int side = 0; side < 2; ++side) {
            // Two neighbouring columns per pose: k = 4 with side 1 gives column 3.
            int col = (k % 3) * 2 + side;
            float spin = side ? 0.6f : 0.0f;
            if (k < 3)
                drawTile(pic, col, 0, v, i, poses[k]->triangleCount(), 1.1f, -60, spin);
            else
                drawTile(pic, col, 1, v, i, poses[k]->triangleCount(), 1.2f, 20, spin);
        }
    }
    const std::string dir = argv[1];
    // The first scene's two meshes: the spike ball and the twist mesh at two moments each.
    {
        Picture first = blank(4, 1);
        SpikeBallMesh ball(10, 70, 6, 5);
        TwistMesh twist(baseCageView(), 3, true);
        // Each mesh is drawn right after its update, because the next update overwrites the same
        // vertices. The ball takes tiles 0 and 1, the twist mesh 2 and 3.
        for (int k = 0; k < 2; ++k) {
            ball.update(k * 2.0f);
            twist.update(k * 2.0f);
            auto [bv, bi] = meshData(ball);
            auto [tv, ti] = meshData(twist);
            drawTile(first, k, 0, bv, bi, ball.triangleCount(), 0.45f, 0, 0.3f);
            drawTile(first, 2 + k, 0, tv, ti, twist.triangleCount(), 0.6f, 0, 0.3f);
        }
        platform::writePng(dir + "/scene1.png", first.pixels.data(), first.width, first.height,
                           first.width * 4, false);
    }
    platform::writePng(dir + "/poses.png", pic.pixels.data(), pic.width, pic.height, pic.width * 4,
                       false);
    // Both objects together through the morph, as the third scene shows them.
    pic = blank(8, 3);
    for (int k = 0; k < 8; ++k) {
        morphA.update(times[k]);
        morphB.update(times[k]);
        for (int r = 0; r < 3; ++r) {
            // The rows show spins of 0.3, 1.4 and 2.5 radians. The second object turns the
            // opposite way in the same tile.
            float spin = 0.3f + 1.1f * r;
            auto [va, ia] = meshData(morphA);
            auto [vb, ib] = meshData(morphB);
            drawTile(pic, k, r, va, ia, morphA.triangleCount(), 1.0f, 0, spin);
            drawTile(pic, k, r, vb, ib, morphB.triangleCount(), 1.0f, 0, -spin);
        }
    }
    platform::writePng(dir + "/morph.png", pic.pixels.data(), pic.width, pic.height, pic.width * 4,
                       false);
    std::printf("wrote scene1.png, poses.png and morph.png in %s\n", argv[1]);
    return 0;
}
