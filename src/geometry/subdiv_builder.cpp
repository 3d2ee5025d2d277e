/*
 * Refines a polygon cage held in shared working arrays. loadCage fills the current vertices and
 * faces; each step of subdivide then pairs corners into edges, computes one new point per face
 * corner, links those points into new faces and copies the result back as the next step's input.
 * The new arrays keep the last result, which is what triangulate reads. buildFaces needs the edges
 * and first-point numbers of the same step, so the order of the stages is fixed; relinkEdges can
 * stand in for buildEdges when an edge list is put back. Running out of room throws
 * std::length_error.
 */
#include "geometry/subdiv_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

SubdivBuilder* g_subdivBuilder = nullptr;

namespace {

// Cages beyond the working arrays are a programming error; refuse them rather than write past
// the end of the shared arrays.
void requireRoom(bool fits, const char* what) {
    if (!fits) throw std::length_error(what);
}

// The face across edge e from face f, and the corner at which e starts there.
inline void across(const CageEdge& e, int f, int& g, int& corner) {
    // An edge without a partner has the same face and corner on both sides, so crossing it leads
    // back to where it started.
    if (f == e.faceA) {
        g = e.faceB;
        corner = e.cornerB;
    } else {
        g = e.faceA;
        corner = e.cornerA;
    }
}

// Room for every corner of a closed cage at the edge capacity, at most half full.
constexpr int kEdgeTableBits = 16;
constexpr uint32_t kEdgeTableMask = (1u << kEdgeTableBits) - 1;
// 20000 corners in 65536 slots leave empty slots, and an empty slot is what ends the probe for an
// edge that is not in the table.
constexpr int kMaxIndexedCorners = 2 * SubdivBuilder::kCapacity;
// No stored value can equal this: its low half would need a face number far above kCapacity.
constexpr uint64_t kNoEdge = ~uint64_t(0);

inline uint32_t edgeSlot(uint32_t key) {
    // The product wraps at 32 bits and its top 16 bits pick the slot: key 1 lands in slot 40503.
    return (key * 2654435761u) >> (32 - kEdgeTableBits);
}

}  // namespace

SubdivBuilder::SubdivBuilder()
    : vertices_(new Vec3[kCapacity]),
      faces_(new CageFace[kCapacity]),
      edges_(new CageEdge[kCapacity]),
      newVertices_(new Vec3[kCapacity]),
      newFaces_(new CageFace[kCapacity]),
      cornerByEdge_(new uint64_t[size_t(1) << kEdgeTableBits]) {}

// Scanning the faces in order and overwriting leaves each directed edge with its last corner.
// Cages whose numbers do not fit the packing fall back to the scan in findPartnerEdge.
bool SubdivBuilder::indexCornersByEdge() {
    int corners = 0;
    for (int j = 0; j < faceCount_; ++j) corners += faces_[j].cornerCount;
    // Each end of an edge gets 16 bits of the key, so larger vertex numbers would run into each
    // other.
    if (corners > kMaxIndexedCorners || vertexCount_ > 0xFFFF) return false;
    std::fill_n(cornerByEdge_.get(), size_t(1) << kEdgeTableBits, kNoEdge);
    for (int l = 0; l < faceCount_; ++l) {
        const CageFace& face = faces_[l];
        const int m = face.cornerCount;
        for (int c = 0; c < m; ++c) {
            const int a = face.corners[c], b = face.corners[(c + 1) % m];
            // Giving up here leaves the table half filled, which does no harm: the false result
            // keeps findPartnerEdge away from it, and the next call clears it first.
            if (a < 0 || b < 0 || a > 0xFFFF || b > 0xFFFF) return false;
            const uint32_t key = uint32_t(a) << 16 | uint32_t(b);
            // Edge 5 -> 7 at corner 2 of face 3 has key 5 << 16 | 7 in the upper half and 3 * 32 +
            // 2 = 98 in the lower. Five bits hold the corner because kMaxFaceCorners is 32;
            // raising that limit means widening this field and the mask in findPartnerEdge.
            const uint64_t value = uint64_t(key) << 32 | uint32_t(l) << 5 | uint32_t(c);
            for (uint32_t slot = edgeSlot(key);; slot = (slot + 1) & kEdgeTableMask) {
                uint64_t& entry = cornerByEdge_[slot];
                if (entry == kNoEdge || uint32_t(entry >> 32) == key) {
                    entry = value;
                    break;
                }
            }
        }
    }
    return true;
}

bool SubdivBuilder::findPartnerEdge(int j, int a, int b, int& face, int& corner) {
    if (cornersIndexed_) {
        const uint32_t key = uint32_t(b) << 16 | uint32_t(a);
        for (uint32_t slot = edgeSlot(key);; slot = (slot + 1) & kEdgeTableMask) {
            const uint64_t entry = cornerByEdge_[slot];
            if (entry == kNoEdge) return false;
            if (uint32_t(entry >> 32) != key) continue;
            const int l = int(uint32_t(entry) >> 5);
            // The table holds the last corner over all faces. If that one is not in a later face
            // than j, no later face has the edge, so the answer is the same as the scan's.
            if (l <= j) return false;
            face = l;
            corner = int(entry & 31);
            return true;
        }
    }
    // The scan runs on after a match so that the last one wins, as in the table; stopping early
    // would make the two paths disagree on cages that repeat an edge.
    bool found = false;
    for (int l = j + 1; l < faceCount_; ++l) {
        const CageFace& other = faces_[l];
        const int m = other.cornerCount;
        for (int c = 0; c < m; ++c) {
            if (other.corners[c] == b && other.corners[(c + 1) % m] == a) {
                face = l;
                corner = c;
                found = true;
            }
        }
    }
    return found;
}

void SubdivBuilder::loadCage(const CageView& cage) {
    requireRoom(cage.vertexCount <= kCapacity && cage.faceCount <= kCapacity &&
                    cage.slotsPerFace <= kMaxFaceCorners,
                "cage larger than the subdivision arrays");
    std::memcpy(vertices_.get(), cage.vertices, sizeof(Vec3) * size_t(cage.vertexCount));
    vertexCount_ = cage.vertexCount;
    for (int j = 0; j < cage.faceCount; ++j) {
        CageFace& face = faces_[j];
        const uint16_t* slots = cage.faces + size_t(j) * size_t(cage.slotsPerFace);
        // A face that fills all its slots has no end marker and keeps this count; slots 4, 7, 9,
        // kEndOfFace give 3.
        face.cornerCount = cage.slotsPerFace;
        for (int k = 0; k < cage.slotsPerFace; ++k) {
            if (slots[k] == kEndOfFace) {
                face.cornerCount = k;
                break;
            }
            face.corners[k] = slots[k];
        }
    }
    faceCount_ = cage.faceCount;
}

// Each edge is created from the first face that holds it and entered at both of its corners at
// once, so the later face finds its corner taken and skips it. A closed cube has 24 corners and
// gets 12 edges.
void SubdivBuilder::buildEdges() {
    for (int j = 0; j < faceCount_; ++j) {
        for (int k = 0; k < faces_[j].cornerCount; ++k) faces_[j].edges[k] = -1;
    }
    edgeCount_ = 0;
    cornersIndexed_ = indexCornersByEdge();
    for (int j = 0; j < faceCount_; ++j) {
        CageFace& face = faces_[j];
        const int n = face.cornerCount;
        for (int k = 0; k < n; ++k) {
            if (face.edges[k] != -1) continue;
            requireRoom(edgeCount_ < kCapacity, "too many cage edges");
            const int e = edgeCount_;
            const int a = face.corners[k], b = face.corners[(k + 1) % n];
            // An edge without a partner (an open cage) pairs with itself: degenerate faces
            // result, but every index stays valid.
            CageEdge& edge = edges_[e];
            edge.faceA = edge.faceB = j;
            edge.cornerA = edge.cornerB = k;
            // face and corner are written only when a partner is found, so otherwise the
            // self-pairing set above stays.
            findPartnerEdge(j, a, b, edge.faceB, edge.cornerB);
            face.edges[k] = e;
            faces_[edge.faceB].edges[edge.cornerB] = e;
            ++edgeCount_;
        }
    }
}

// Needs faces with the same corner layout as when the list was built, and setEdgeCount called to
// match it. Stored midpoints may be stale, since computePoints works them out again.
void SubdivBuilder::relinkEdges() {
    for (int e = 0; e < edgeCount_; ++e) {
        const CageEdge& edge = edges_[e];
        faces_[edge.faceA].edges[edge.cornerA] = e;
        faces_[edge.faceB].edges[edge.cornerB] = e;
    }
}

// Centroids and midpoints are finished for the whole cage first, because each new point mixes its
// corner with its face's centroid and two edge midpoints.
void SubdivBuilder::computePoints() {
    for (int j = 0; j < faceCount_; ++j) {
        CageFace& face = faces_[j];
        Vec3 sum{};
        for (int k = 0; k < face.cornerCount; ++k) sum += vertices_[face.corners[k]];
        const float n = float(face.cornerCount);
        face.centroid = {sum.x / n, sum.y / n, sum.z / n};
    }
    for (int e = 0; e < edgeCount_; ++e) {
        CageEdge& edge = edges_[e];
        // In faceB the edge runs backwards, so the vertex at cornerB is the far end as seen from
        // faceA.
        Vec3 end = vertices_[faces_[edge.faceB].corners[edge.cornerB]];
        Vec3 start = vertices_[faces_[edge.faceA].corners[edge.cornerA]];
        edge.midpoint = (end + start) * 0.5f;
    }
    newVertexCount_ = 0;
    for (int l = 0; l < faceCount_; ++l) {
        CageFace& face = faces_[l];
        const int n = face.cornerCount;
        requireRoom(newVertexCount_ + n <= kCapacity, "too many subdivided points");
        face.firstNewPoint = newVertexCount_;
        for (int m = 0; m < n; ++m) {
            Vec3 p = vertices_[face.corners[m]];
            // edges[m] leaves corner m, so the edge arriving there is the one before it; adding n
            // keeps the index from going negative, as with m = 0, n = 4, which gives 3.
            Vec3 before = edges_[face.edges[(n + m - 1) % n]].midpoint;
            Vec3 after = edges_[face.edges[m]].midpoint;
            // For the corner (0, 0) of a square with side 4, the centroid (2, 2) and midpoints (2,
            // 0) and (0, 2) give (1, 1).
            newVertices_[newVertexCount_++] = (p + (face.centroid + before + after)) * 0.25f;
        }
    }
}

void SubdivBuilder::appendNewFace() {
    requireRoom(newFaceCount_ < kCapacity, "too many subdivided faces");
    // Slots still hold faces of earlier steps; the zero count lets the vertex walk in buildFaces
    // append from the start.
    newFaces_[newFaceCount_].cornerCount = 0;
    ++newFaceCount_;
}

// A closed cage with F faces, E edges and V vertices gives F + E + V new faces: for a cube 6 + 12
// + 8 = 26, over 24 new points. All three kinds are wound opposite to the old faces, so neighbours
// agree with each other.
void SubdivBuilder::buildFaces() {
    // One face per old face: its new points in reverse order.
    for (int i = 0; i < faceCount_; ++i) {
        const CageFace& face = faces_[i];
        const int n = face.cornerCount;
        CageFace& out = newFaces_[i];
        out.cornerCount = n;
        // With n = 4 and firstNewPoint = 8 the corners become 11, 10, 9, 8.
        for (int k = 0; k < n; ++k) out.corners[k] = face.firstNewPoint + n - k - 1;
    }
    newFaceCount_ = faceCount_;

    // One quad per old edge, joining the new points at both of its ends in both faces.
    for (int j = 0; j < faceCount_; ++j) std::memset(faces_[j].visited, 0, kMaxFaceCorners);
    for (int j = 0; j < faceCount_; ++j) {
        CageFace& face = faces_[j];
        const int n = face.cornerCount;
        for (int k = 0; k < n; ++k) {
            if (face.visited[k]) continue;
            int c, index;
            across(edges_[face.edges[k]], j, c, index);
            CageFace& other = faces_[c];
            appendNewFace();
            CageFace& quad = newFaces_[newFaceCount_ - 1];
            quad.cornerCount = 4;
            // The other face's edge starts at the old vertex where this one ends, so the first two
            // corners lie by that vertex and the last two by the vertex of corner k. This order
            // keeps the quad from crossing itself.
            quad.corners[0] = face.firstNewPoint + (k + 1) % n;
            quad.corners[1] = other.firstNewPoint + index;
            quad.corners[2] = other.firstNewPoint + (index + 1) % other.cornerCount;
            quad.corners[3] = face.firstNewPoint + k;
            face.visited[k] = 1;
            // Marking the far side as well keeps the edge from getting a second quad when the loop
            // reaches that face.
            other.visited[index] = 1;
        }
    }

    // One face per old vertex, walking round it from face to face across the edges.
    for (int j = 0; j < faceCount_; ++j) std::memset(faces_[j].visited, 0, kMaxFaceCorners);
    for (int a = 0; a < faceCount_; ++a) {
        for (int m = 0; m < faces_[a].cornerCount; ++m) {
            if (faces_[a].visited[m]) continue;
            appendNewFace();
            CageFace& ring = newFaces_[newFaceCount_ - 1];
            int f = a, i = m;
            // On a closed cage the walk ends on returning to its first corner, having taken one
            // point from each face round the vertex; a cube's vertex gives a triangle.
            while (!faces_[f].visited[i]) {
                requireRoom(ring.cornerCount < kMaxFaceCorners, "vertex of too high valence");
                ring.corners[ring.cornerCount++] = faces_[f].firstNewPoint + i;
                faces_[f].visited[i] = 1;
                int g, corner;
                across(edges_[faces_[f].edges[i]], f, g, corner);
                f = g;
                // Across the edge, corner is its far end, so the next corner is the old vertex
                // being circled.
                i = (corner + 1) % faces_[g].cornerCount;
            }
        }
    }
}

// Copies rather than swaps, so the new arrays still hold the result for triangulate and the
// accessors.
void SubdivBuilder::promote() {
    std::memcpy(vertices_.get(), newVertices_.get(), sizeof(Vec3) * size_t(newVertexCount_));
    vertexCount_ = newVertexCount_;
    // Only the corners carry over; edges, flags and points are rebuilt by the next step.
    for (int j = 0; j < newFaceCount_; ++j) {
        const CageFace& from = newFaces_[j];
        CageFace& to = faces_[j];
        to.cornerCount = from.cornerCount;
        std::memcpy(to.corners, from.corners, sizeof(int32_t) * size_t(from.cornerCount));
    }
    faceCount_ = newFaceCount_;
}

void SubdivBuilder::subdivide(int steps) {
    // With no steps the cage itself is copied to the new arrays, since triangulate reads nothing
    // else.
    if (steps == 0) {
        std::memcpy(newVertices_.get(), vertices_.get(), sizeof(Vec3) * size_t(vertexCount_));
        newVertexCount_ = vertexCount_;
        for (int j = 0; j < faceCount_; ++j) {
            newFaces_[j].cornerCount = faces_[j].cornerCount;
            std::memcpy(newFaces_[j].corners, faces_[j].corners,
                        sizeof(int32_t) * size_t(faces_[j].cornerCount));
        }
        newFaceCount_ = faceCount_;
        return;
    }
    // On a closed cage each step makes as many points as there were face corners and multiplies
    // the corners by four: a cube gives 24, 96, then 384 points. This growth decides how many
    // steps fit in kCapacity.
    for (int step = 0; step < steps; ++step) {
        buildEdges();
        computePoints();
        buildFaces();
        promote();
    }
}

void SubdivBuilder::triangulate(SubdivSurface& surface, bool flip) {
    int triangles = 0;
    // A face of n corners fans into n - 2 triangles; the total is checked before anything is
    // written to the surface.
    for (int j = 0; j < newFaceCount_; ++j) triangles += newFaces_[j].cornerCount - 2;
    requireRoom(newVertexCount_ <= SubdivSurface::kMaxVertices &&
                    triangles * 3 <= SubdivSurface::kMaxIndices,
                "subdivided surface larger than its arrays");
    // Allocated once at full size, so triangulating again into the same surface keeps its
    // pointers.
    if (!surface.positions) {
        surface.positions.reset(new Vec3[SubdivSurface::kMaxVertices]);
        surface.normals.reset(new Vec3[SubdivSurface::kMaxVertices]);
        surface.indices.reset(new int32_t[SubdivSurface::kMaxIndices]);
    }
    surface.vertexCount = newVertexCount_;
    surface.triangleCount = triangles;

    Vec3* normals = surface.normals.get();
    const Vec3* points = newVertices_.get();
    for (int v = 0; v < newVertexCount_; ++v) normals[v] = Vec3{};
    // Unnormalised face normals: larger faces weigh more in the vertex normal.
    for (int j = 0; j < newFaceCount_; ++j) {
        const CageFace& face = newFaces_[j];
        const Vec3 p0 = points[face.corners[0]];
        // The first three corners stand for the whole face, even where it is not flat.
        const Vec3 normal = cross(points[face.corners[1]] - p0, points[face.corners[2]] - p0);
        for (int k = 0; k < face.cornerCount; ++k) normals[face.corners[k]] += normal;
    }
    // Negated together with the index swap below, so normals and winding keep agreeing.
    const float sign = flip ? -1.0f : 1.0f;
    for (int v = 0; v < newVertexCount_; ++v) {
        surface.positions[v] = points[v];
        const Vec3 n = normals[v];
        normals[v] = n * (sign / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
    }

    int32_t* out = surface.indices.get();
    for (int j = 0; j < newFaceCount_; ++j) {
        const CageFace& face = newFaces_[j];
        // Corners 0 to 4 give 0 1 2, 0 2 3 and 0 3 4; flipped, the first becomes 0 2 1.
        for (int m = 2; m < face.cornerCount; ++m) {
            *out++ = face.corners[0];
            *out++ = face.corners[flip ? m : m - 1];
            *out++ = face.corners[flip ? m - 1 : m];
        }
    }
}
