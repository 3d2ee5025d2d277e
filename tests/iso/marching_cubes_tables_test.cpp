// Checks the embedded marching-cubes tables against the cube numbering they are meant for.
#include "data/marching_cubes_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::array<int, 3>;  // doubled coordinates, so edge midpoints are integers

const Point kCorners[8] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2},
                           {0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}};
const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                           {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

Point midpoint(int edge) {
    const Point& a = kCorners[kEdges[edge][0]];
    const Point& b = kCorners[kEdges[edge][1]];
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

bool inside(int cubeIndex, int corner) {
    return (cubeIndex >> corner) & 1;
}

std::vector<std::array<int, 3>> trianglesOf(int cubeIndex) {
    std::vector<std::array<int, 3>> tris;
    const int8_t* row = g_marchingCubesTriangles[cubeIndex];
    for (int i = 0; i < 15 && row[i] >= 0; i += 3) tris.push_back({row[i], row[i + 1], row[i + 2]});
    return tris;
}

// The rows of the text table the embedded one is generated from: every number of every line
// that is not a # comment, braces and commas read as separators.
std::vector<std::vector<int>> readTextTable(const char* path) {
    std::ifstream in(path);
    std::vector<std::vector<int>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        for (char& ch : line) {
            if (ch == '{' || ch == '}' || ch == ',') ch = ' ';
        }
        std::istringstream cells(line);
        std::vector<int> row;
        for (int v; cells >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

TEST(MarchingCubesTables, TrianglesAreTheStandardTableRowByRow) {
    const auto rows = readTextTable(KESTRANE_MARCHING_CUBES_TRIANGLES);
    ASSERT_EQ(rows.size(), 256u) << KESTRANE_MARCHING_CUBES_TRIANGLES;
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(rows[c].size(), 16u) << "row " << c;
        const std::vector<int> embedded(g_marchingCubesTriangles[c],
                                        g_marchingCubesTriangles[c] + 16);
        EXPECT_EQ(embedded, rows[c]) << "cube " << c;
    }
    // Two rows worked by hand in our numbering: c0 alone inside is cut by edges 0, 8 and 3,
    // c7 alone by 7, 6 and 11, each in the order that winds away from the corner.
    const struct {
        int cube;
        std::vector<int> start;
    } byHand[] = {{1, {0, 8, 3, -1}}, {128, {7, 6, 11, -1}}};
    for (const auto& h : byHand) {
        const int8_t* row = g_marchingCubesTriangles[h.cube];
        EXPECT_EQ(std::vector<int>(row, row + 4), h.start) << "cube " << h.cube;
    }
}

TEST(MarchingCubesTables, EdgeMaskMarksExactlyTheEdgesBetweenInsideAndOutside) {
    for (int c = 0; c < 256; ++c) {
        int mask = 0;
        for (int k = 0; k < 12; ++k) {
            if (inside(c, kEdges[k][0]) != inside(c, kEdges[k][1])) mask |= 1 << k;
        }
        EXPECT_EQ(g_marchingCubesEdges[c], mask) << "cube " << c;
    }
    // The two checkerboard cubes cross the eight horizontal edges only.
    EXPECT_EQ(g_marchingCubesEdges[85], 0xFF);
    EXPECT_EQ(g_marchingCubesEdges[170], 0xFF);
}

TEST(MarchingCubesTables, RowsUseEveryCrossedEdgeAndNoOther) {
    for (int c = 0; c < 256; ++c) {
        const int8_t* row = g_marchingCubesTriangles[c];
        int used = 0, n = 0;
        while (n < 16 && row[n] >= 0) {
            ASSERT_LT(row[n], 12) << "cube " << c;
            used |= 1 << row[n];
            ++n;
        }
        ASSERT_LT(n, 16) << "cube " << c << " has no terminator";
        EXPECT_EQ(n % 3, 0) << "cube " << c;
        EXPECT_LE(n, 15) << "cube " << c;
        EXPECT_EQ(used, g_marchingCubesEdges[c]) << "cube " << c;
    }
}

TEST(MarchingCubesTables, TrianglesFaceAwayFromTheInsideCorners) {
    for (int c = 0; c < 256; ++c) {
        for (const auto& t : trianglesOf(c)) {
            const Point p0 = midpoint(t[0]), p1 = midpoint(t[1]), p2 = midpoint(t[2]);
            const int u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const int v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const int n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]};
            // Summed steps from the inside corner to the outside corner of the three edges.
            int out[3] = {0, 0, 0};
            for (int e : t) {
                const int a = kEdges[e][0], b = kEdges[e][1];
                const int from = inside(c, a) ? a : b, to = inside(c, a) ? b : a;
                for (int i = 0; i < 3; ++i) out[i] += kCorners[to][i] - kCorners[from][i];
            }
            EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0)
                << "cube " << c << " triangle " << t[0] << " " << t[1] << " " << t[2];
        }
    }
}

// Inside a cube every triangle side is either shared by two triangles in opposite directions
// or lies on a cube face; the sides on a face depend only on that face's four corners, so
// the two cubes sharing a face draw the same contour there and the surface has no cracks.
TEST(MarchingCubesTables, SurfaceIsClosedInsideTheCubeAndAgreesAcrossFaces) {
    // key: (axis, corner states of the face in (u, v) order), value: the face's contour
    // segments as undirected pairs of 2D midpoints.
    using Segment = std::pair<std::pair<int, int>, std::pair<int, int>>;
    std::map<std::pair<int, int>, std::set<Segment>> seen;
    for (int c = 0; c < 256; ++c) {
        std::map<std::pair<int, int>, int> sides;  // directed side -> times used
        for (const auto& t : trianglesOf(c)) {
            for (int i = 0; i < 3; ++i) ++sides[{t[i], t[(i + 1) % 3]}];
        }
        // Faces: axis a at coordinate f (0 or 2 in doubled units).
        std::map<std::pair<int, int>, std::set<Segment>> faceSegments;
        for (const auto& [side, count] : sides) {
            const Point p = midpoint(side.first), q = midpoint(side.second);
            int faceAxis = -1, faceCoord = 0;
            for (int a = 0; a < 3; ++a) {
                if (p[a] == q[a] && (p[a] == 0 || p[a] == 2)) faceAxis = a, faceCoord = p[a];
            }
            const int back =
                sides.count({side.second, side.first}) ? sides.at({side.second, side.first}) : 0;
            if (faceAxis < 0) {
                EXPECT_EQ(count, 1) << "cube " << c;
                EXPECT_EQ(back, 1) << "cube " << c << " interior side unmatched";
                continue;
            }
            EXPECT_EQ(count + back, 1) << "cube " << c << " face side used twice";
            const int u = (faceAxis + 1) % 3, v = (faceAxis + 2) % 3;
            std::pair<int, int> pp{p[u], p[v]}, qq{q[u], q[v]};
            if (qq < pp) std::swap(pp, qq);
            faceSegments[{faceAxis, faceCoord}].insert({pp, qq});
        }
        for (int axis = 0; axis < 3; ++axis) {
            for (int coord : {0, 2}) {
                int states = 0;
                for (int i = 0; i < 8; ++i) {
                    if (kCorners[i][axis] != coord) continue;
                    const int u = kCorners[i][(axis + 1) % 3] / 2,
                              v = kCorners[i][(axis + 2) % 3] / 2;
                    if (inside(c, i)) states |= 1 << (2 * v + u);
                }
                const auto key = std::make_pair(axis, states);
                const auto& segments = faceSegments[{axis, coord}];
                auto [it, fresh] = seen.emplace(key, segments);
                if (!fresh) {
                    EXPECT_EQ(it->second, segments)
                        << "cube " << c << " axis " << axis << " face " << coord / 2;
                }
            }
        }
    }
}

}  // namespace
