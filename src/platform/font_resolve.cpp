// Face lookup through fontconfig. A request for a Windows face is accepted only when fontconfig
// lands on the face itself or one of its metric-compatible stand-ins; anything else would change
// the layout of the lettering, so it is reported as a missing font.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/font_text.h"

namespace platform {
namespace {

struct KnownFace {
    const char* face;
    std::vector<std::string> acceptable;  // the face itself first, then its stand-ins
    const char* package;
};

const std::vector<KnownFace>& knownFaces() {
    static const std::vector<KnownFace> faces = {
        {"Times New Roman", {"Times New Roman", "Liberation Serif", "Tinos"}, "fonts-liberation"},
        {"Verdana", {"Verdana", "DejaVu Sans", "Bitstream Vera Sans"}, "fonts-dejavu-core"},
    };
    return faces;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

[[noreturn]] void missing(const std::string& face) {
    for (const KnownFace& known : knownFaces()) {
        if (lower(known.face) == lower(face)) {
            throw UserError(kExitUnavailable,
                            "font \"" + face + "\" is not installed, nor its substitute \"" +
                                known.acceptable[1] + "\"; install the Debian package " +
                                known.package);
        }
    }
    throw UserError(kExitUnavailable, "font \"" + face + "\" is not installed");
}

bool acceptable(const std::string& face, FcPattern* match) {
    std::vector<std::string> wanted = {lower(face)};
    for (const KnownFace& known : knownFaces()) {
        if (lower(known.face) == lower(face)) {
            for (const std::string& name : known.acceptable) wanted.push_back(lower(name));
        }
    }
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        const std::string name = lower(reinterpret_cast<const char*>(family));
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) return true;
    }
    return false;
}

// The configuration and font list, loaded on first use and released at exit.
FcConfig* configuration() {
    struct Release {
        void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    };
    static std::unique_ptr<FcConfig, Release> config(FcInitLoadConfigAndFonts());
    if (!config) throw UserError(kExitUnavailable, "fontconfig cannot load its configuration");
    return config.get();
}

ResolvedFont lookUp(const std::string& face, int weight, bool italic) {
    FcConfig* config = configuration();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match || !acceptable(face, match)) {
        if (match) FcPatternDestroy(match);
        missing(face);
    }
    ResolvedFont font;
    FcChar8* text = nullptr;
    int value = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch) {
        font.file = reinterpret_cast<const char*>(text);
    }
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch) {
        font.family = reinterpret_cast<const char*>(text);
    }
    if (FcPatternGetInteger(match, FC_INDEX, 0, &value) == FcResultMatch) font.index = value;
    // Like the Windows font mapper: a bold request on a face without a bold member, or an
    // italic request on an upright face, is synthesised from the face there is.
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &value) == FcResultMatch) {
        font.embolden = weight >= 600 && value < FC_WEIGHT_DEMIBOLD;
    }
    if (FcPatternGetInteger(match, FC_SLANT, 0, &value) == FcResultMatch) {
        font.oblique = italic && value == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    if (font.file.empty()) missing(face);
    return font;
}

}  // namespace

ResolvedFont resolveFont(const std::string& face, int weight, bool italic) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, bool>, ResolvedFont> cache;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_tuple(face, weight, italic);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    ResolvedFont font = lookUp(face, weight, italic);
    cache.emplace(key, font);
    return font;
}

}  // namespace platform
