// CRC-32 folded 64 bytes at a time with PCLMULQDQ (the method of Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", bit-reflected), zlib's tables for the rest and for other processors
#include "core/archive/Crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTRUN_CRC32_FOLDING 1
#endif

namespace kestrun::archive {

namespace {

uint32_t tableCrc32(uint32_t crc, const unsigned char* data, std::size_t size)
{
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

#ifdef KESTRUN_CRC32_FOLDING

#define KESTRUN_FOLDING __attribute__((target("pclmul,sse4.1")))

KESTRUN_FOLDING inline __m128i load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x multiplied by the two halves of k, added to next
KESTRUN_FOLDING inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// size is at least 64 and a multiple of 16; crc is the register itself (not inverted).
KESTRUN_FOLDING uint32_t foldedCrc32(uint32_t crc, const unsigned char* data, std::size_t size)
{
    // x^(4*128+32) and x^(4*128-32), x^(128+32) and x^(128-32), x^64 mod P; then P and mu for Barrett's reduction
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x1 = fold(x1, k1k2, load(data));
        x2 = fold(x2, k1k2, load(data + 16));
        x3 = fold(x3, k1k2, load(data + 32));
        x4 = fold(x4, k1k2, load(data + 48));
    }
    // four lanes into one, then the 16-byte blocks left
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = fold(x1, k3k4, load(data));

    // 128 bits to 64, then Barrett's reduction to 32
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool processorFolds()
{
    static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return folds;
}

#endif

} // namespace

uint32_t continueCrc32(uint32_t crc, const unsigned char* data, std::size_t size)
{
#ifdef KESTRUN_CRC32_FOLDING
    if (size >= 64 && processorFolds()) {
        const std::size_t folded = size & ~std::size_t{15};
        crc = ~foldedCrc32(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return size ? tableCrc32(crc, data, size) : crc;
}

} // namespace kestrun::archive
