// libFuzzer target: any byte string as a stored song module. The loader must either reject it
// with a UserError or load it; a loaded song is then played for a few blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/error.h"
#include "synth/player.h"
#include "synth/song_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The song keeps pointing into its module, so the copy outlives this call until the next.
    static std::vector<uint8_t> module;
    module.assign(data, data + size);
    try {
        loadSong(module.data(), module.size());
    } catch (const platform::UserError&) {
        return 0;
    }
    int16_t out[2 * 128];
    for (int block = 0; block < 8; ++block) renderAudio(out, 128);
    return 0;
}
