#pragma once
// Antialiased TrueType lettering into a single-channel white-on-black canvas, with faces found by
// name through fontconfig (a Windows face name resolves to its closest installed substitute).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct FontRequest {
    std::string face;    // family name, e.g. "Verdana"
    int cellHeight = 0;  // ascent + descent including internal leading, in canvas pixels
    int weight = 400;    // 100..900; 700 is bold
    bool italic = false;
};

// The font file a request resolves to and whether the face has to be emboldened or slanted
// because no real bold or italic face exists. Throws UserError (kExitUnavailable) naming the
// face and the Debian package that provides it when no suitable face is installed.
struct ResolvedFont {
    std::string file;
    int index = 0;
    std::string family;
    bool embolden = false;
    bool oblique = false;
};
ResolvedFont resolveFont(const std::string& face, int weight, bool italic);

// Draws `text` (single-byte Latin-1 characters) in white onto a black `width` x `height`
// canvas of one byte per pixel; (x, y) is the top-left corner of the first character cell.
// Coverage accumulates on what is already there. Safe to call from several threads.
void drawText(uint8_t* canvas, int width, int height, const FontRequest& request, int x, int y,
              std::string_view text);

}  // namespace platform
