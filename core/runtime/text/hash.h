#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit FNV-1a, the engine's general string hash: per byte
//   hash = (hash XOR byte) * 16777619  (mod 2^32),
// starting from the offset basis. Every caller passes kwFnvOffsetBasis; the
// parameter exists so that a hash can be continued over several pieces.

namespace Core {

constexpr uint32_t kwFnvOffsetBasis = 0x811c9dc5u;  // 2166136261
constexpr uint32_t kwFnvPrime = 0x01000193u;        // 16777619

uint32_t kwHashMemory(const void* bytes, size_t length, uint32_t basis = kwFnvOffsetBasis);
// Over the bytes of a zero-terminated text, taken as unsigned; null hashes
// like the empty text.
uint32_t kwHashString(const char* text, uint32_t basis = kwFnvOffsetBasis);
// Over the ASCII lower case of each byte.
uint32_t kwHashStringCaseInsensitive(const char* text, uint32_t basis = kwFnvOffsetBasis);
// Lower case, and '\\' counted as '/': paths hash alike whatever their case
// and separator.
uint32_t kwHashFilePath(const char* text, uint32_t basis = kwFnvOffsetBasis);

}  // namespace Core
