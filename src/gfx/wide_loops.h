#pragma once
// Marks a function whose loops the compiler should also build for AVX-512 and AVX2, the copy
// chosen once when the program loads. Only wider registers: no fused multiply-add (the files
// using this are built with -ffp-contract=off, which the AVX-512 copy needs: its target would
// allow fusing), so every value is rounded exactly as in the plain copy and pictures do not
// depend on the processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTRANE_WIDE_LOOPS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KESTRANE_WIDE_LOOPS
#endif
