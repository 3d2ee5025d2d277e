// The reference for the device's speed: the same four workloads as pipeline_bench (same sizes,
// textures, filters, blends and triangle counts) drawn with OpenGL through OSMesa, which renders
// with llvmpipe. LP_NUM_THREADS sets llvmpipe's thread count.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

// Owns the OSMesa context and the memory it draws into. The destructor body runs before members
// are destroyed, so the context is gone before its pixel buffer is freed.
struct Context {
    OSMesaContext context = nullptr;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    Context() {
        // The list is pairs of name and value closed by a zero. The compatibility profile is
        // needed because the benchmarks use glBegin, the texture environment and client-side
        // arrays, which a core profile lacks.
        const int attributes[] = {OSMESA_FORMAT,  OSMESA_BGRA, OSMESA_DEPTH_BITS, 24,
                                  OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
        context = OSMesaCreateContextAttribs(attributes, nullptr);
        // BGRA with unsigned bytes takes four bytes a pixel, which is what one uint32_t of the
        // buffer holds. The call is skipped if no context was created.
        if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth,
                                           kHeight)) {
            std::fprintf(stderr, "no OSMesa context\n");
            std::exit(1);
        }
        glViewport(0, 0, kWidth, kHeight);
    }
    ~Context() { OSMesaDestroyContext(context); }
};

// The noise textures of pipeline_bench: the same generator, level by level.
GLuint noiseTexture(int size, bool mipmapped) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    uint32_t seed = 12345;
    // The seed runs on from one level to the next, so levels are unrelated noise rather than
    // reduced copies. A size of 512 gives ten levels, 512 down to 1; halving 1 gives 0 and ends
    // the loop.
    for (int level = 0, s = size; s >= 1; ++level, s /= 2) {
        std::vector<uint32_t> texels(size_t(s) * s);
        // The whole 32-bit state becomes the texel, and the arithmetic wraps modulo 2^32. The
        // first texel is 12345 * 214013 + 2531011 = 0x9DA03218.
        for (uint32_t& p : texels) p = seed = seed * 214013 + 2531011;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, s, s, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     texels.data());
        if (!mipmapped) break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // A maximum level of 0 declares the base image to be the whole chain. The texture stays bound
    // to the active unit on return, and the benchmarks count on that instead of binding it again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapped ? 1000 : 0);
    return t;
}

// Compiles both stages and links them. A compile error prints the log and ends the process, so no
// timing is reported for a broken shader. The program is not made current: callers must call
// glUseProgram before setting uniforms.
GLuint program(const char* vertex, const char* fragment) {
    auto compile = [](GLenum type, const char* text) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2000];
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            std::fprintf(stderr, "shader: %s\n", log);
            std::exit(1);
        }
        return s;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(p, compile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(p);
    return p;
}

// Screen vertices as pipeline_bench's pre-transformed ones: pixel x, y mapped to clip space.
void screenQuad(float u1, float v1, float s1, float t1, uint8_t alpha) {
    glBegin(GL_TRIANGLE_STRIP);
    // Columns are x, y and a texture coordinate pair that is scaled separately for the two units.
    // The order, top left, top right, bottom left, bottom right, is what a strip needs to form the
    // rectangle.
    const float corner[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    for (const auto& c : corner) {
        glColor4ub(255, 255, 255, alpha);
        glMultiTexCoord2f(GL_TEXTURE0, c[2] * u1, c[3] * v1);
        glMultiTexCoord2f(GL_TEXTURE1, c[2] * s1, c[3] * t1);
        // The vertex call comes last because it emits the vertex with the colour and coordinates
        // current at that moment. Y is flipped, so row 0 becomes +1, the top of clip space.
        glVertex2f(c[0] * 2 - 1, 1 - c[1] * 2);
    }
    glEnd();
}

void BM_AdditiveScreenQuad(benchmark::State& state) {
    Context gl;
    GLuint t = noiseTexture(512, false);
    glEnable(GL_TEXTURE_2D);
    // Colour from the texture, alpha from the vertex colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    // Vertex alpha 0x5A is 90, so with the blend below a pass adds 90/255, about 35 %, of the
    // texture to the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (auto _ : state) {
        screenQuad(0.9f, 0.7f, 0.9f, 0.7f, 0x5A);
        // Waits for the rendering to end, so an iteration times the drawing and not just the
        // queueing of commands.
        glFinish();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                    benchmark::Counter::kIsRate);
    glDeleteTextures(1, &t);
}

// Row-vector matrices as the device takes them load unchanged into column-major OpenGL.
void loadCamera(float distance) {
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, distance, 1};
    // Depth comes out as 0 at z = 1 and 1 at z = 1000. OpenGL's clip range starts at -1, so these
    // land in the upper half of the depth buffer, but their order is kept and the depth test works
    // the same. The factor 0.75 is 600 / 800.
    const float proj[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000.0f / 999, 1,
                            0,     0, -1000.0f / 999, 0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
}

void BM_TexturedMesh(benchmark::State& state) {
    Context gl;
    // 72 x 72 = 5184 vertices, which 16-bit indices can address, and 71 * 71 * 2 = 10082
    // triangles.
    const int n = 71;
    std::vector<float> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Centres the grid on the view axis: x runs from -56.8 to 56.8 and y from -42.6 to
            // 42.6.
            float x = (i - n / 2.0f) * 1.6f, y = (j - n / 2.0f) * 1.2f;
            vertices.insert(vertices.end(), {x, y, 10 * std::sin(x * 0.1f) * std::cos(y * 0.1f),
                                             i / 8.0f, j / 8.0f});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Corners of one cell: a and b on this row, c and e on the next. The first cell has 0,
            // 1, 72, 73 and gives triangles 0 72 1 and 1 72 73.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     e = uint16_t(c + 1);
            for (uint16_t k : {a, c, b, b, c, e}) indices.push_back(k);
        }
    GLuint t = noiseTexture(512, true);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    loadCamera(100);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // A vertex is five floats, 20 bytes, with the texture coordinates after the first three.
    // OpenGL reads these client arrays at draw time, so the vectors must stay alive and unresized
    // through the loop.
    glVertexPointer(3, GL_FLOAT, 20, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 20, vertices.data() + 3);
    const GLsizei triangles = GLsizei(indices.size() / 3);
    for (auto _ : state) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glFinish();
    }
    state.counters["triangles/s"] = benchmark::Counter(double(state.iterations()) * triangles,
                                                       benchmark::Counter::kIsRate);
    glDeleteTextures(1, &t);
}

// flare_vs in GLSL: the centre to camera space, the corner offset, the vector scaled by c16,
// then the projection.
const char* kFlareVertex = R"(
#version 120
attribute vec3 centre;
attribute vec3 vector;
attribute vec2 uv;
attribute vec2 corner;
uniform mat4 worldView;
uniform mat4 projection;
uniform vec3 scale;
varying vec2 texCoord;
void main() {
    vec4 p = worldView * vec4(centre, 1.0) + vec4(corner, 0.0, 1.0);
    p.xyz += mat3(worldView) * vector * scale;
    p.w = 1.0;
    gl_Position = projection * p;
    texCoord = uv;
}
)";
const char* kFlareFragment = R"(
#version 120
uniform sampler2D flare;
varying vec2 texCoord;
void main() { gl_FragColor = texture2D(flare, texCoord); }
)";

void BM_Flares(benchmark::State& state) {
    Context gl;
    const int sprites = 10000;
    std::vector<float> centres, vectors, corners;
    std::vector<uint16_t> indices;
    uint32_t seed = 1;
    // Yields bits 16 to 30 of the new state, a value from 0 to 32767. The coordinates below are
    // drawn in separate statements to fix the order in which they consume the sequence.
    auto rnd = [&] { return (seed = seed * 214013 + 2531011) >> 16 & 0x7fff; };
    for (int i = 0; i < sprites; ++i) {
        float x = float(rnd() % 400) - 200;
        float y = float(rnd() % 300) - 150;
        float z = float(rnd() % 200) + 150;
        // Rows are u, v and the corner's offset in camera space, making a sprite 10 units wide and
        // high.
        const float k[4][4] = {{0, 0, -5, -5}, {1, 0, 5, -5}, {1, 1, 5, 5}, {0, 1, -5, 5}};
        for (const auto& c : k) {
            centres.insert(centres.end(), {x, y, z});
            vectors.insert(vectors.end(), {0, 1, 0});
            corners.insert(corners.end(), {c[0], c[1], c[2], c[3]});
        }
        // 10000 sprites use 40000 vertices, so the highest index, 39999, still fits 16 bits.
        uint16_t b = uint16_t(4 * i);
        indices.insert(indices.end(), {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1),
                                       uint16_t(b + 3), uint16_t(b + 2)});
    }
    GLuint p = program(kFlareVertex, kFlareFragment);
    glUseProgram(p);
    // Column-major: the device's constant rows c0..c3 and c4..c7 are the matrices' rows.
    const float worldView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float projection[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1000.0f / 999, 1,
                                  0,     0, -1000.0f / 999, 0};
    glUniformMatrix4fv(glGetUniformLocation(p, "worldView"), 1, GL_FALSE, worldView);
    glUniformMatrix4fv(glGetUniformLocation(p, "projection"), 1, GL_FALSE, projection);
    glUniform3f(glGetUniformLocation(p, "scale"), 3, 3, 3);
    GLuint t = noiseTexture(512, true);
    glUniform1i(glGetUniformLocation(p, "flare"), 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Without depth writes, overlapping sprites do not hide one another and all of them are
    // blended.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Looks a location up in the linked program and points it at client memory. Texture coordinate
    // and corner offset share one array with a stride of 16 bytes, the offset starting two floats
    // in.
    auto attribute = [&](const char* name, int size, const float* data, int stride) {
        GLint a = glGetAttribLocation(p, name);
        glEnableVertexAttribArray(GLuint(a));
        glVertexAttribPointer(GLuint(a), size, GL_FLOAT, GL_FALSE, stride, data);
    };
    attribute("centre", 3, centres.data(), 12);
    attribute("vector", 3, vectors.data(), 12);
    attribute("uv", 2, corners.data(), 16);
    attribute("corner", 2, corners.data() + 2, 16);
    for (auto _ : state) {
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glFinish();
    }
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * sprites, benchmark::Counter::kIsRate);
    glDeleteTextures(1, &t);
}

// The bump pass: stage 0's red and green move stage 1's coordinates through the bump matrix;
// stage 1 is modulated by the vertex colour and keeps its own alpha.
const char* kBumpVertex = R"(
#version 120
void main() {
    gl_Position = gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
    gl_FrontColor = gl_Color;
}
)";
// Noise is sampled as values from 0 to 1, so the shift is never negative and at most 0.02, about
// 20 texels of the 1024-texel target.
const char* kBumpFragment = R"(
#version 120
uniform sampler2D bump;
uniform sampler2D target;
void main() {
    vec4 d = texture2D(bump, gl_TexCoord[0].xy);
    vec2 uv = gl_TexCoord[1].xy + mat2(0.02, 0.0, 0.0, 0.02) * d.rg;
    vec4 t = texture2D(target, uv);
    gl_FragColor = vec4(t.rgb * gl_Color.rgb, t.a);
}
)";

void BM_BumpPass(benchmark::State& state) {
    Context gl;
    GLuint p = program(kBumpVertex, kBumpFragment);
    glUseProgram(p);
    // The unit is selected before each texture is made, because noiseTexture binds to the active
    // unit: the streak ends up on unit 0 and the target on unit 1, matching the sampler uniforms.
    glActiveTexture(GL_TEXTURE0);
    GLuint streak = noiseTexture(512, true);
    glActiveTexture(GL_TEXTURE1);
    GLuint target = noiseTexture(1024, false);
    glUniform1i(glGetUniformLocation(p, "bump"), 0);
    glUniform1i(glGetUniformLocation(p, "target"), 1);
    for (auto _ : state) {
        // Across the 800 pixels the first set spans 400 texels of the 512-texel streak, and the
        // second repeats the target three times.
        screenQuad(0.78125f, 0.5859375f, 3, 2.25f, 255);
        glFinish();
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                    benchmark::Counter::kIsRate);
    glDeleteTextures(1, &streak);
    glDeleteTextures(1, &target);
}

// Wall time is measured because llvmpipe rasterises on its own threads, whose work the calling
// thread's CPU time would miss.
BENCHMARK(BM_AdditiveScreenQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Flares)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BumpPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
