#!/usr/bin/env python3
"""Derives the marching-cubes tables from the metaball field's cube numbering and writes them as C++.

Corners: c0 (0,0,0), c1 (1,0,0), c2 (1,0,1), c3 (0,0,1), then c4..c7 the same at y = 1.
Edges:   0 c0-c1, 1 c1-c2, 2 c2-c3, 3 c3-c0, 4 c4-c5, 5 c5-c6, 6 c6-c7, 7 c7-c4,
         8 c0-c4, 9 c1-c5, 10 c2-c6, 11 c3-c7.
Bit i of a cube index is set when corner i is inside (above the threshold).

On every cube face the contour joins the face's crossed edges; a face with two diagonal inside
corners cuts each inside corner off on its own. Both cubes that share a face see the same four
corners and make the same choice there, so the surface has no cracks. The face segments chain into
closed loops, each loop is oriented so that (p1 - p0) x (p2 - p0) points out of the inside region,
and is cut into a fan of triangles.

Usage: generate_marching_cubes_tables.py > marching_cubes_tables.cpp
"""

CORNERS = [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1), (0, 1, 0), (1, 1, 0), (1, 1, 1), (0, 1, 1)]
EDGES = [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)]
FACES = [(0, 1, 2, 3), (4, 5, 6, 7), (0, 3, 7, 4), (1, 2, 6, 5), (0, 1, 5, 4), (3, 2, 6, 7)]


def edge_of(a, b):
    for k, (p, q) in enumerate(EDGES):
        if (p, q) in ((a, b), (b, a)):
            return k
    raise ValueError((a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def midpoint(k):
    a, b = EDGES[k]
    return tuple((p + q) / 2 for p, q in zip(CORNERS[a], CORNERS[b]))


def outward(k, inside):
    """Unit step along edge k from its inside corner to its outside corner."""
    a, b = EDGES[k]
    if a in inside:
        return sub(CORNERS[b], CORNERS[a])
    return sub(CORNERS[a], CORNERS[b])


def face_segments(face, inside):
    ring = list(face)
    crossed = [edge_of(ring[i], ring[(i + 1) % 4]) for i in range(4)
               if (ring[i] in inside) != (ring[(i + 1) % 4] in inside)]
    if len(crossed) == 2:
        return [tuple(crossed)]
    if len(crossed) == 4:
        # Diagonal inside corners: cut each one off separately.
        segments = []
        for i in range(4):
            if ring[i] in inside:
                segments.append((edge_of(ring[i - 1], ring[i]), edge_of(ring[i], ring[(i + 1) % 4])))
        return segments
    return []


def loops_of(inside):
    neighbours = {}
    for face in FACES:
        for a, b in face_segments(face, inside):
            neighbours.setdefault(a, []).append(b)
            neighbours.setdefault(b, []).append(a)
    assert all(len(n) == 2 for n in neighbours.values())
    loops, seen = [], set()
    for start in sorted(neighbours):
        if start in seen:
            continue
        loop, previous, current = [start], None, start
        seen.add(start)
        while True:
            a, b = neighbours[current]
            following = b if a == previous else a
            if following == start:
                break
            loop.append(following)
            seen.add(following)
            previous, current = current, following
        loops.append(loop)
    return loops


def triangle_normal(tri):
    p0, p1, p2 = (midpoint(k) for k in tri)
    return cross(sub(p1, p0), sub(p2, p0))


def triangle_outward(tri, inside):
    d = [outward(k, inside) for k in tri]
    return tuple(sum(c) for c in zip(*d))


def orient(loop, inside):
    # Newell normal of the loop against the summed inside-to-outside directions of its edges.
    n = [0.0, 0.0, 0.0]
    for i, k in enumerate(loop):
        p, q = midpoint(k), midpoint(loop[(i + 1) % len(loop)])
        n[0] += (p[1] - q[1]) * (p[2] + q[2])
        n[1] += (p[2] - q[2]) * (p[0] + q[0])
        n[2] += (p[0] - q[0]) * (p[1] + q[1])
    out = tuple(sum(c) for c in zip(*(outward(k, inside) for k in loop)))
    # Newell's sum follows the right-hand rule; the triangles want (p1-p0) x (p2-p0) outward,
    # which for the same loop order is the same sense.
    return loop if dot(n, out) > 0 else list(reversed(loop))


def fan(loop, inside):
    """The fan whose worst triangle is the largest, among fans with every triangle facing out."""
    best, best_score = None, None
    for s in range(len(loop)):
        ring = loop[s:] + loop[:s]
        tris = [(ring[0], ring[i], ring[i + 1]) for i in range(1, len(ring) - 1)]
        facing = [dot(triangle_normal(t), triangle_outward(t, inside)) for t in tris]
        if min(facing) <= 0:
            continue
        score = min(dot(triangle_normal(t), triangle_normal(t)) for t in tris)
        if best_score is None or score > best_score + 1e-9:
            best, best_score = tris, score
    assert best is not None, loop
    return best


def tables():
    edges, triangles = [], []
    for index in range(256):
        inside = {i for i in range(8) if index & (1 << i)}
        mask = 0
        for k, (a, b) in enumerate(EDGES):
            if (a in inside) != (b in inside):
                mask |= 1 << k
        row = []
        for loop in loops_of(inside):
            for tri in fan(orient(loop, inside), inside):
                row.extend(tri)
        assert len(row) <= 15, (index, len(row))
        edges.append(mask)
        triangles.append(row)
    return edges, triangles


def main():
    edges, triangles = tables()
    print("// Generated by generate_marching_cubes_tables.py; edit the generator, not this file.")
    print('#include "data/marching_cubes_tables.h"')
    print()
    print("const uint16_t g_marchingCubesEdges[256] = {")
    for i in range(0, 256, 8):
        print("    " + " ".join("0x%03x," % m for m in edges[i:i + 8]))
    print("};")
    print()
    print("const int8_t g_marchingCubesTriangles[256][16] = {")
    for index, row in enumerate(triangles):
        cells = row + [-1] * (16 - len(row))
        print("    {" + ", ".join("%d" % c for c in cells) + "},  // %d" % index)
    print("};")


if __name__ == "__main__":
    main()
