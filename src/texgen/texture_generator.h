#pragma once
// The layer-stack texture generator: 512 x 512 layers of four bytes per pixel (red, green, blue,
// spare) and the whole-layer operations that the texture recipes chain together.
#include <array>
#include <cstdint>

namespace texgen {

inline constexpr int kCanvasSize = 512;
inline constexpr int kCanvasMask = kCanvasSize - 1;
inline constexpr int kMaxLayers = 64;
inline constexpr int kLayerBytes = kCanvasSize * kCanvasSize * 4;

// One flat-colour key of a vertical gradient; bias places the midpoint colour between this key
// and the next, in 1/256 of the distance.
struct GradientKey {
    uint16_t row;
    uint16_t spare;
    int32_t bias;
    int32_t colour[3];
};

struct CurvePoint {
    int32_t x;
    int32_t y;
};

int clampByte(int v);
// Clamps each component to [0, 255], truncates and packs as byte0 + byte1*256 + byte2*65536.
uint32_t packRgb(float r, float g, float b);
int lerpInt(int a, int b, int num, int den);
// The generator's own sequence; a value in [-1, 1).
float nextRandom(int32_t& state);
float nextRandomUnit(int32_t& state);

struct Hsv {
    float hue;  // degrees, -1 when the colour has no hue
    float saturation;
    float value;
};
Hsv rgbToHsv(float r, float g, float b);
uint32_t hsvToRgb(float hue, float saturation, float value);

// Frees the layer memory this thread keeps for reuse after its generators are gone (finished
// layers are kept: clearing memory already mapped costs far less than fresh pages).
void releaseLayerMemory();

class TextureGenerator {
  public:
    TextureGenerator();
    ~TextureGenerator();
    TextureGenerator(const TextureGenerator&) = delete;
    TextureGenerator& operator=(const TextureGenerator&) = delete;

    // Every layer below n becomes black.
    void setLayerCount(int n);
    int layerCount() const { return count_; }
    // Null past the layer count.
    uint8_t* layer(int index) { return target(index); }
    const uint8_t* layer(int index) const { return source(index); }

    void writePixels(int layer, uint32_t* destination, int pitchBytes) const;
    void writePixelsGreenAlpha(int layer, uint32_t* destination, int pitchBytes) const;

    // Colour operations.
    void addLayer(int dst, int src);
    void subtractLayer(int dst, int src);
    void multiplyLayer(int dst, int src);
    void addConstant(int layer, int v);
    void invert(int layer);
    void scaleBrightness(int layer, float factor);
    void contrast(int layer, float factor);
    void adjustHsv(int layer, float hueAdd, float hueScale, float satAdd, float satScale,
                   float valAdd, float valScale);
    void mixYiq(int dst, int src, int flags);
    void verticalGradient(int layer, const GradientKey* keys, int keyCount);
    void applyCurve(int layer, const CurvePoint* points, int pointCount);

    // Patterns and resampling.
    void radialFalloff(int layer, int channel, int size);
    void noiseFill(int layer, int channel, int cellSize, int seed);
    void plasma(int layer, int channel, int seed);
    void cells(int layer, int channel, int count, int scale, int seed);
    uint32_t sample(int layer, float x, float y) const;
    void sineWarp(int src, int rowStep, int rowPhase, float ampX, int colStep, int colPhase,
                  float ampY, int dst);
    void displace(int src, int mapX, int chanX, float scaleX, int mapY, int chanY, float scaleY,
                  int dst);

    // Lettering and filled outlines, rasterised at twice the layer resolution.
    void drawText(int layer, int channel, int height, const char* text, const char* faceName, int x,
                  int y, int weight, uint8_t italic);
    void fillOutline(int layer, int channel, const int16_t* shape);

  private:
    // A layer gets memory when an operation first writes it, so the many layers a recipe
    // reserves but never draws into cost nothing; until then it reads as black.
    uint8_t* target(int index);
    const uint8_t* source(int index) const;
    void releaseLayers();

    int count_ = 0;
    std::array<uint8_t*, kMaxLayers> layers_{};
};

}  // namespace texgen
