// The scroller bitmap as the second scene reads it: column k = trunc(30 t + e) for the sprite
// columns e = 0, 0.5 .. 19.5 while t < 29, so columns 0..889 pass through the view.
#include "data/scroller_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kRows = 24, kColumns = 900;

bool columnLit(int k, int level) {
    for (int j = 0; j < kRows; ++j) {
        if (g_scrollerBitmap[j][k] >= level) return true;
    }
    return false;
}

int firstLitColumn() {
    for (int k = 0; k < kColumns; ++k) {
        if (columnLit(k, 1)) return k;
    }
    return kColumns;
}

int lastLitColumn() {
    for (int k = kColumns - 1; k >= 0; --k) {
        if (columnLit(k, 1)) return k;
    }
    return -1;
}

TEST(ScrollerBitmap, HoldsALineOfWhiteTextWithinTheColumnsTheScrollReads) {
    const int first = firstLitColumn(), last = lastLitColumn();
    ASSERT_LT(first, last);
    // At t = 0 the view holds columns trunc(0) .. trunc(19.5) = 0..19: it starts empty.
    EXPECT_GE(first, 20);
    // Just before t = 29 the rightmost column read is trunc(30 t + 19.5) = trunc(889.5-) = 889;
    // what lies beyond it would never be seen.
    EXPECT_LE(last, 889);
    int white = 0;
    for (int k = first; k <= last; ++k) white += columnLit(k, 250);
    // Lettering, not a few specks: a good part of the line reaches full white.
    EXPECT_GT(white, (last - first) / 3) << "of " << last - first + 1 << " columns";
}

TEST(ScrollerBitmap, LetteringFillsTheHeightAndLeavesTheEdgeRowsDark) {
    struct Row {
        int row;
        int minLit, maxLit;  // columns with a value of 128 or more
        const char* what;
    };
    const Row rows[] = {
        {0, 0, 8, "top row: at most a few antialiased touches"},
        {23, 0, 8, "bottom row: at most a few antialiased touches"},
        {3, 20, kColumns, "ascenders (t, h, k) reach near the top"},
        {12, 100, kColumns, "the middle of the lowercase letters"},
        {20, 20, kColumns, "descenders (g, y) reach near the bottom"},
    };
    for (const Row& r : rows) {
        int lit = 0;
        for (int k = 0; k < kColumns; ++k) lit += g_scrollerBitmap[r.row][k] >= 128;
        EXPECT_GE(lit, r.minLit) << "row " << r.row << ", " << r.what;
        EXPECT_LE(lit, r.maxLit) << "row " << r.row << ", " << r.what;
    }
}

// Between letters a word keeps at most a few dark columns; a space is wider. The line has to
// read as words, so several such gaps separate its first and last lit columns.
TEST(ScrollerBitmap, WordsAreSeparatedBySpaces) {
    const int first = firstLitColumn(), last = lastLitColumn();
    int gaps = 0, run = 0;
    for (int k = first; k <= last; ++k) {
        if (!columnLit(k, 64)) {
            ++run;
            continue;
        }
        gaps += run >= 7;
        run = 0;
    }
    EXPECT_GE(gaps, 5);
}

}  // namespace
