// libFuzzer target: any byte string as song source text. The compiler must either refuse it with
// a UserError naming the mistake, or produce a module that decompiles to source compiling to the
// same bytes and that the player loads and plays. A compiler that reports an internal error has
// written a module it should never have written: that is a finding, not a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler.h"
#include "platform/error.h"
#include "synth/player.h"
#include "synth/song_loader.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "song_source_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> module;
    try {
        module = songc::compileSource(text, "fuzz.song");
    } catch (const platform::UserError& error) {
        if (error.exitCode() != platform::kExitBadInput) finding("compiler failed", error.what());
        return 0;
    }

    std::string source;
    try {
        source = songc::decompileModule(module);
        if (songc::compileSource(source, "decompiled.song") != module)
            finding("the decompiled source compiles to other bytes", source);
    } catch (const platform::UserError& error) {
        finding("a compiled module does not survive decompiling", error.what());
    }

    // The song keeps pointing into its module, so the copy outlives this call until the next.
    static std::vector<uint8_t> playing;
    playing = module;
    try {
        loadSong(playing.data(), playing.size());
    } catch (const platform::UserError& error) {
        finding("the player refuses a compiled module", error.what());
    }
    int16_t out[2 * 128];
    for (int block = 0; block < 8; ++block) renderAudio(out, 128);
    return 0;
}
