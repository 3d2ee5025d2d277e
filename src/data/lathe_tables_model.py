"""Models the two lathe objects of the third scene and prints their tables as C++:

    python3 lathe_tables_model.py > lathe_tables.cpp

The cup: a five-petalled cup on a hollow stem. Its wedge has five columns of six profile rows
(the fifth column is the next wedge's first) and the sweep merges them into 24 columns; 13 of
each wedge's 24 quads are split into triangles where the petals bend. Only the petal's middle
and one flank move between the poses. The ring: ten waves round the cup, four columns of a
four-point section per wedge; its third pose turns the section half a turn per wedge and lists
its points and templates in another order.
"""
import math

def cyl(R, y, deg):
    a = math.radians(deg)
    return (R * math.cos(a), y, R * math.sin(a))

# ---- First object: a five-petalled cup on a long hollow stem. ----
COLS1 = [-18, 0, 18, 36, 54]          # c4 is the next wedge's c0
PHI = [0, 0.5, 1, 0.5, 0]             # nearness to the petal's middle

def cup_point(pose, c, r):
    f = PHI[c]
    base = {
        0: (56 + 19 * f, 40 + 34 * f),   # lip
        1: (60 + 4 * f, 8 * f),           # outer belly
        2: (28, -70),                     # outer stem
        3: (38, -196),                    # foot
        4: (10, -150),                    # bore bottom
        5: (42 + 16 * f, 14 + 30 * f),    # inner bowl
    }
    R, y = base[r]
    deg = COLS1[c]
    moved = {
        2: {  # curled in and turned forward
            (2, 0): (42, 80, 10), (2, 5): (30, 58, 10), (2, 1): (56, 22, 4), (2, 2): (30, -64, 0),
            (3, 0): (48, 62, 8), (3, 5): (36, 46, 8), (3, 1): (62, 12, 3), (3, 2): (29, -68, 0),
        },
        3: {  # flared out and turned back
            (2, 0): (90, 58, -8), (2, 5): (74, 44, -8), (2, 1): (74, 6, -3), (2, 2): (32, -72, 0),
            (3, 0): (82, 46, -5), (3, 5): (66, 34, -5), (3, 1): (70, 2, -2), (3, 2): (30, -72, 0),
        },
    }
    if pose in moved and (c, r) in moved[pose]:
        R, y, d = moved[pose][(c, r)]
        deg += d
    return cyl(R, y, deg)

# Listing order: seam columns first, then the inner columns; c2 and c3 start at other rows, so
# that their moving rows (5, 0, 1, 2) are points 18-21 and 26-29.
ORDER1 = [(0, r) for r in range(6)] + [(4, r) for r in range(6)] + [(1, r) for r in range(6)] + \
         [(2, r) for r in (5, 0, 1, 2, 3, 4)] + [(3, r) for r in (3, 4, 5, 0, 1, 2)]

def cup_templates():
    idx = {p: i for i, p in enumerate(ORDER1)}
    t = []
    for b in range(4):
        for k in range(6):
            a, bb, cc, d = (b, k), (b + 1, k), (b + 1, (k + 1) % 6), (b, (k + 1) % 6)
            split = b in (1, 2) or (b == 3 and k == 5)
            if split:
                t.append([idx[a], idx[bb], idx[cc], -1])
                t.append([idx[a], idx[cc], idx[d], -1])
            else:
                t.append([idx[a], idx[bb], idx[cc], idx[d]])
    return t

# ---- Second object: a ring round the cup, ten waves. ----
COLS2 = [-18, -6, 6, 18]
RING = {
    1: dict(R=95, w=18, h=18, y=20, A=14, twist=lambda c: 45),
    2: dict(R=96, w=28, h=5, y=22, A=0, twist=lambda c: 15),
    3: dict(R=95, w=6, h=30, y=20, A=8, twist=lambda c: 60 * c),   # half a turn per wedge
}

def ring_point(pose, c, k):
    p = RING[pose]
    dx, dy = [(p['w'], 0), (0, p['h']), (-p['w'], 0), (0, -p['h'])][k]
    t = math.radians(p['twist'](c))
    dx, dy = dx * math.cos(t) - dy * math.sin(t), dx * math.sin(t) + dy * math.cos(t)
    wave = math.cos(math.radians(10 * COLS2[c]))
    return cyl(p['R'] + dx, p['y'] + p['A'] * wave + dy, COLS2[c])

ORDER2 = [(c, k) for c in range(4) for k in range(4)]
# The third pose lists its second column first and starts every template at its second corner.
# Its sweep has the same counts but another numbering (108 of its 120 faces coincide with the
# other poses' up to the starting corner); the morph pairs vertices by number regardless, so the
# ribbon shatters a little where the numbering differs and mends on its way to the next pose.
ORDER2_3 = [(1, k) for k in range(4)] + [(0, k) for k in range(4)] + [(c, k) for c in (2, 3) for k in range(4)]

def ring_templates(order, by_rows=False, turn=0):
    idx = {p: i for i, p in enumerate(order)}
    pairs = [(b, k) for k in range(4) for b in range(3)] if by_rows else [(b, k) for b in range(3) for k in range(4)]
    t = []
    for b, k in pairs:
        q = [idx[(b, k)], idx[(b, (k + 1) % 4)], idx[(b + 1, (k + 1) % 4)], idx[(b + 1, k)]]
        t.append(q[turn:] + q[:turn])
    return t

def tables():
    out = []
    tm1 = cup_templates()
    for pose in (1, 2, 3):
        out.append(('cup', pose, [cup_point(pose, c, r) for c, r in ORDER1], tm1, 5, 72))
    tm2 = ring_templates(ORDER2)
    for pose in (1, 2):
        out.append(('ring', pose, [ring_point(pose, c, k) for c, k in ORDER2], tm2, 10, 36))
    out.append(('ring', 3, [ring_point(3, c, k) for c, k in ORDER2_3],
                ring_templates(ORDER2_3, turn=1), 10, 36))
    return out


HEAD = """#include "data/lathe_tables.h"

#include <cstddef>

// Generated by lathe_tables_model.py, which models the objects; points are (x, y, z) with the
// sweep axis y. The cup's poses share their templates and move only points 18-21 and 26-29.

namespace {
"""
TAIL = """template <std::size_t P, std::size_t T>
constexpr LatheTable table(const float (&points)[P][3], const int8_t (&templates)[T][4]) {
    return {uint16_t(P), uint16_t(T), 4, points, templates};
}

}  // namespace

const LatheTable g_latheTables[kLatheTableCount] = {
    table(kCupOpenPoints, kCupOpenTemplates),
    table(kCupCurledPoints, kCupCurledTemplates),
    table(kCupFlaredPoints, kCupFlaredTemplates),
    table(kRingSquarePoints, kRingSquareTemplates),
    table(kRingBrimPoints, kRingBrimTemplates),
    table(kRingRibbonPoints, kRingRibbonTemplates),
};"""


if __name__ == '__main__':
    names = {('cup', 1): 'kCupOpen', ('cup', 2): 'kCupCurled', ('cup', 3): 'kCupFlared',
             ('ring', 1): 'kRingSquare', ('ring', 2): 'kRingBrim', ('ring', 3): 'kRingRibbon'}
    notes = {('cup', 1): 'First object, pose 1: petals open.',
             ('cup', 2): 'First object, pose 2: petals curled in and turned forward.',
             ('cup', 3): 'First object, pose 3: petals flared out and turned back.',
             ('ring', 1): 'Second object, pose 1: a square section riding ten waves.',
             ('ring', 2): 'Second object, pose 2: a flat, tilted brim.',
             ('ring', 3): 'Second object, pose 3: a tall ribbon turning half a turn per wedge; its points and\n// templates are listed in another order than in the other two poses.'}
    out = []
    for name, pose, pts, tm, steps, step in tables():
        n = names[(name, pose)]
        out.append('// ' + notes[(name, pose)])
        out.append('constexpr float %sPoints[][3] = {' % n)
        for p in pts:
            out.append('    {%s},' % ', '.join('%.4ff' % v for v in p))
        out.append('};')
        out.append('constexpr int8_t %sTemplates[][4] = {' % n)
        for t in tm:
            out.append('    {%s},' % ', '.join(str(v) for v in t))
        out.append('};')
        out.append('')
    print(HEAD)
    print('\n'.join(out))
    print(TAIL)
