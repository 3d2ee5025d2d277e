#include "gfx/clipper.h"

#include <utility>

namespace gfx {

uint32_t Clipper::clipTriangle(const ClipVertex* const in[3], uint32_t planes,
                               const ScreenMapping& mapping, const AttributeSet& attributes,
                               const ClipVertex** out) {
    const ClipVertex* bufA[kMaxClippedVertices];
    const ClipVertex* bufB[kMaxClippedVertices];
    const ClipVertex** src = bufA;
    const ClipVertex** dst = bufB;
    uint32_t n = 3, made = 0;
    src[0] = in[0], src[1] = in[1], src[2] = in[2];
    for (uint32_t plane = 0; plane < kClipPlaneCount && n >= 3; ++plane) {
        if (!(planes & (1u << plane))) continue;
        uint32_t m = 0;
        const ClipVertex* prev = src[n - 1];
        float dPrev = clipDistance(mapping, prev->pos, plane);
        for (uint32_t i = 0; i < n; ++i) {
            const ClipVertex* cur = src[i];
            float dCur = clipDistance(mapping, cur->pos, plane);
            if ((dPrev >= 0.0f) != (dCur >= 0.0f)) {
                // Interpolate from the inside vertex towards the outside one, so that an edge
                // shared by two triangles is cut at the same point for both.
                const ClipVertex* a = prev;
                const ClipVertex* b = cur;
                float da = dPrev, db = dCur;
                if (da < 0.0f) std::swap(a, b), std::swap(da, db);
                float t = da / (da - db);
                ClipVertex& v = scratch_[made++];
                for (int k = 0; k < 4; ++k) v.pos[k] = a->pos[k] + t * (b->pos[k] - a->pos[k]);
                for (uint32_t k = 0; k < attributes.count; ++k) {
                    uint32_t j = attributes.index[k];
                    v.attr[j] = a->attr[j] + t * (b->attr[j] - a->attr[j]);
                }
                v.pointSize = a->pointSize;
                v.clip = 0;
                dst[m++] = &v;
            }
            if (dCur >= 0.0f) dst[m++] = cur;
            prev = cur;
            dPrev = dCur;
        }
        std::swap(src, dst);
        n = m;
    }
    if (n < 3) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Vertices that came in survive only when inside every plane, so their screen
        // positions are already known; the ones made here are projected now.
        const ClipVertex* v = src[i];
        if (v >= scratch_ && v < scratch_ + 2 * kClipPlaneCount) {
            ClipVertex* made = scratch_ + (v - scratch_);
            if (!(made->pos[3] > 0.0f)) return 0;
            projectToScreen(mapping, *made);
        }
        out[i] = v;
    }
    return n;
}

}  // namespace gfx
