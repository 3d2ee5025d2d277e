// FreeType rendering of a line of text with the Windows cell metrics: the requested height is
// the cell (win ascent + win descent, internal leading included) and the pen starts at the
// cell's top-left corner.
#include "platform/font_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <mutex>

#include "platform/error.h"

namespace platform {
namespace {

struct CellMetrics {
    int pixelsPerEm;
    int ascent;  // baseline below the top of the cell
};

CellMetrics cellMetrics(FT_Face face, int cellHeight) {
    int ascentUnits = face->ascender;
    int descentUnits = -face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
    }
    const double cellUnits = ascentUnits + descentUnits;
    const int ppem = int(std::lround(cellHeight * double(face->units_per_EM) / cellUnits));
    return {ppem, int(std::lround(ascentUnits * double(ppem) / face->units_per_EM))};
}

// Glyph coverage lays white over what is there: c' = c + (255 - c) * coverage.
void blit(uint8_t* canvas, int width, int height, const FT_Bitmap& bitmap, int left, int top) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + int(row);
        if (y < 0 || y >= height) continue;
        const uint8_t* src = bitmap.buffer + int(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = left + int(col);
            if (x < 0 || x >= width || src[col] == 0) continue;
            uint8_t& dst = canvas[size_t(y) * width + x];
            dst = uint8_t(dst + ((255 - dst) * src[col] + 127) / 255);
        }
    }
}

class FontRenderer {
  public:
    FontRenderer() {
        if (FT_Init_FreeType(&library_) != 0) {
            throw UserError(kExitUnavailable, "FreeType cannot be initialised");
        }
    }
    ~FontRenderer() { FT_Done_FreeType(library_); }

    void draw(uint8_t* canvas, int width, int height, const FontRequest& request, int x, int y,
              std::string_view text) {
        const ResolvedFont font = resolveFont(request.face, request.weight, request.italic);
        FT_Face face = nullptr;
        if (FT_New_Face(library_, font.file.c_str(), font.index, &face) != 0) {
            throw UserError(kExitUnavailable, "cannot load font file " + font.file);
        }
        const CellMetrics metrics = cellMetrics(face, request.cellHeight);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(metrics.pixelsPerEm));
        int pen = x;
        const int baseline = y + metrics.ascent;
        for (unsigned char c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
            FT_GlyphSlot slot = face->glyph;
            if (font.embolden) FT_GlyphSlot_Embolden(slot);
            if (font.oblique) FT_GlyphSlot_Oblique(slot);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                blit(canvas, width, height, slot->bitmap, pen + slot->bitmap_left,
                     baseline - slot->bitmap_top);
            }
            // Text is laid out on whole-pixel advances, without kerning.
            pen += int((slot->advance.x + 32) >> 6);
        }
        FT_Done_Face(face);
    }

  private:
    FT_Library library_ = nullptr;
};

}  // namespace

void drawText(uint8_t* canvas, int width, int height, const FontRequest& request, int x, int y,
              std::string_view text) {
    // One FreeType library for the process; it is not safe to share between threads, so
    // drawing takes turns.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static FontRenderer renderer;
    renderer.draw(canvas, width, height, request, x, y, text);
}

}  // namespace platform
