#pragma once
// The stored song module's vocabulary: machine types and their parameter block sizes, the
// byte scrambling, and little-endian readers that tolerate any alignment.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace synth {

inline constexpr int kSampleRate = 44100;
inline constexpr int kMasterBlockSize = 5;
inline constexpr int kMaxInputs = 64;
inline constexpr int kSequenceSlots = 8;

// The sample rate, then (global block size, track block size) for each type 1..13.
inline constexpr int32_t MachineTypeTable[27] = {
    44100, 51, 2, 1, 5, 18, 0, 10, 0, 34, 0, 5, 0, 0, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 6, 0,
};

enum MachineType : uint8_t {
    kMaster = 0,
    kPolySynth = 1,
    kMultiTapDelay = 2,
    kShaperFilter = 3,
    kShelfEqualizer = 4,
    kDrumSynth = 5,
    kReverb = 6,
    kChorus = 9,
    kPanner = 11,
    kSlotRepeater = 13,
};

// True for the types that have a class (the master included).
inline bool isKnownMachineType(int type) {
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 11:
        case 13:
            return true;
        default:
            return false;
    }
}

inline int globalBlockSize(int type) {
    if (type == kMaster) return kMasterBlockSize;
    return (type >= 1 && type <= 13) ? MachineTypeTable[2 * type - 1] : 0;
}
inline int trackBlockSize(int type) {
    return (type >= 1 && type <= 13) ? MachineTypeTable[2 * type] : 0;
}
// Track blocks carried by every row, fixed by type whatever the machine's track count.
inline int tracksPerRow(int type) {
    return type == kPolySynth ? 16 : type == kMultiTapDelay ? 4 : 1;
}
inline int rowSize(int type) {
    return globalBlockSize(type) + trackBlockSize(type) * tracksPerRow(type);
}

// Every stored byte is the real byte plus one.
inline size_t descrambleModule(uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(bytes[i] - 1);
    return length;
}

inline void readBytes(void* destination, size_t size, size_t count, const uint8_t*& cursor) {
    std::memcpy(destination, cursor, size * count);
    cursor += size * count;
}

inline uint16_t loadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline int32_t loadI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
inline float loadF32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void storeF32(uint8_t* p, float f) {
    std::memcpy(p, &f, 4);
}

}  // namespace synth
