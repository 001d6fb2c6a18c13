/*
 * Provides SHA-1 as a LibTomCrypt hash descriptor that compresses blocks with the x86 SHA
 * instructions where the CPU has them and otherwise calls the library's own functions. nhSha1Init,
 * nhSha1Process and nhSha1Done work on the library's sha1_state, and the last two choose the path
 * on each call through shaInstructions. That answer combines a CPU check made once with a switch
 * that can be changed at run time. nhRegisterSha1 puts the descriptor into the library's table,
 * where an HMAC finds it by name.
 */
#include "online/sdk/nhCrypto/nh_sha1.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Left undefined on other processors, where the #if below reads it as 0 and takes the stubs.
#define NH_SHA1_X86 1
#endif

namespace {

#if NH_SHA1_X86

// Besides the SHA extensions, the compression needs SSSE3 for its byte shuffle and SSE4.1 to
// extract a lane, so all three must be present.
bool detectShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  // __cpuid_count does not check that the leaf exists, so the highest supported leaf is compared
  // with 7 first.
  if (!ssse3 || !sse41 || __get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 29)) != 0;  // SHA extensions
}

// Compresses `blocks` 64-byte blocks into state. Each group of four rounds
// takes four message words; the schedule of the words sixteen rounds on is
// worked out in step (sha1msg1, xor, sha1msg2) over the four registers m[],
// which the groups use in turn. E alternates between e[0] and e[1].
#define NH_SHA1_GROUP(g, f)                                                         \
  do {                                                                              \
    if ((g) == 0) {                                                                 \
      e[0] = _mm_add_epi32(e[0], m[0]);                                             \
    } else {                                                                        \
      e[(g) & 1] = _mm_sha1nexte_epu32(e[(g) & 1], m[(g) % 4]);                     \
    }                                                                               \
    e[((g) + 1) & 1] = abcd;                                                        \
    if ((g) >= 3 && (g) <= 18) m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
    abcd = _mm_sha1rnds4_epu32(abcd, e[(g) & 1], f);                                \
    if ((g) >= 1 && (g) <= 16) m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
    if ((g) >= 2 && (g) <= 17) m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]); \
  } while (0)

// The target attribute enables these instructions for this function alone, so it may run only
// after shaInstructionsAvailable has answered true; elsewhere it would raise an illegal
// instruction. The data needs no alignment, and 0 blocks leave the state as it was.
__attribute__((target("sha,ssse3,sse4.1"))) void compressWithShaInstructions(uint32_t state[5],
                                                                              const unsigned char* data,
                                                                              unsigned long blocks) {
  // Reverses all 16 bytes. That turns the big-endian message words into native ones and also puts
  // the first word into the highest lane, where the SHA instructions expect it.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // 0x1B reverses the four lanes, so that state[0] (A) lies in the highest one. The same shuffle
  // undoes this before the state is stored.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    // SHA-1 adds the state from before the block to the result of the 80 rounds, so both parts are
    // kept.
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e0;
    __m128i m[4];
    __m128i e[2] = {e0, e0};
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
    }
    // Twenty groups of four rounds make the 80 rounds. The second argument selects the round
    // function and constant, which change every 20 rounds, thus every five groups: group 5 starts
    // at round 20. It must be a literal because the instruction encodes it.
    NH_SHA1_GROUP(0, 0);
    NH_SHA1_GROUP(1, 0);
    NH_SHA1_GROUP(2, 0);
    NH_SHA1_GROUP(3, 0);
    NH_SHA1_GROUP(4, 0);
    NH_SHA1_GROUP(5, 1);
    NH_SHA1_GROUP(6, 1);
    NH_SHA1_GROUP(7, 1);
    NH_SHA1_GROUP(8, 1);
    NH_SHA1_GROUP(9, 1);
    NH_SHA1_GROUP(10, 2);
    NH_SHA1_GROUP(11, 2);
    NH_SHA1_GROUP(12, 2);
    NH_SHA1_GROUP(13, 2);
    NH_SHA1_GROUP(14, 2);
    NH_SHA1_GROUP(15, 3);
    NH_SHA1_GROUP(16, 3);
    NH_SHA1_GROUP(17, 3);
    NH_SHA1_GROUP(18, 3);
    NH_SHA1_GROUP(19, 3);
    // e[0] holds A to D as they were before the last group. The instruction rotates that A by 30
    // bits, which gives the final E, and adds the saved E in the same step.
    e0 = _mm_sha1nexte_epu32(e[0], eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef NH_SHA1_GROUP

bool shaInstructionsAvailable() {
  // A function-local static: CPUID is asked on the first call only, and its initialisation is
  // thread-safe.
  static const bool available = detectShaInstructions();
  return available;
}

#else

bool shaInstructionsAvailable() { return false; }

// Lets the callers below compile on other processors. They test shaInstructions first, which is
// false there, so this empty body is not reached.
void compressWithShaInstructions(uint32_t*, const unsigned char*, unsigned long) {}

#endif

void storeBigEndian32(uint32_t value, unsigned char* out) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

// Cleared by nhSha1UseCpuInstructions(false): the library's C code then
// runs even where the instructions are there.
std::atomic<bool> gUseShaInstructions{true};

// Relaxed order is enough, as the flag publishes no other data. Both paths keep the same fields in
// sha1_state, so a message begun on one can be finished on the other.
bool shaInstructions() { return gUseShaInstructions.load(std::memory_order_relaxed) && shaInstructionsAvailable(); }

}  // namespace

bool nhSha1UsesCpuInstructions() { return shaInstructions(); }

bool nhSha1UseCpuInstructions(bool use) {
  gUseShaInstructions.store(use, std::memory_order_relaxed);
  // Returns what is now in effect, not what was asked for: true on a CPU without the instructions
  // still gives false.
  return shaInstructions();
}

// FIPS 180-4's examples and the long message of a million "a", through the
// descriptor's own functions (whichever compression they use), whole and
// fed one byte at a time.
int nhSha1Test() {
  struct Vector {
    const char* message;
    unsigned long repeats;  // the message this many times over
    unsigned char digest[20];
  };
  static const Vector vectors[] = {
      {"abc", 1, {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                  0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d}},
      {"", 1, {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
               0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       {0x84, 0x98, 0x3e, 0x44, 0x1c, 0x3b, 0xd2, 0x6e, 0xba, 0xae,
        0x4a, 0xa1, 0xf9, 0x51, 0x29, 0xe5, 0xe5, 0x46, 0x70, 0xf1}},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       1, {0xa4, 0x9b, 0x24, 0x46, 0xa0, 0x2c, 0x64, 0x5b, 0xf4, 0x19,
           0xf9, 0x95, 0xb6, 0x70, 0x91, 0x25, 0x3a, 0x04, 0xa2, 0x59}},
      {"a", 1000000, {0x34, 0xaa, 0x97, 0x3c, 0xd4, 0xc4, 0xda, 0xa4, 0xf6, 0x1e,
                      0xeb, 0x2b, 0xdb, 0xad, 0x27, 0x31, 0x65, 0x34, 0x01, 0x6f}},
  };
  for (const Vector& v : vectors) {
    const unsigned long length = static_cast<unsigned long>(std::strlen(v.message));
    // The two passes reach different code. Whole, the 112-byte message has 64 bytes compressed
    // directly and 48 buffered; byte by byte, everything goes through the buffer. The 56-byte
    // message also makes nhSha1Done add a second padding block.
    for (const bool byteByByte : {false, true}) {
      // The repeated message is a single byte, so its first pass already feeds one byte per call.
      if (byteByByte && v.repeats > 1) continue;
      hash_state md;
      unsigned char out[20];
      if (nhSha1Init(&md) != CRYPT_OK) return CRYPT_FAIL_TESTVECTOR;
      for (unsigned long r = 0; r < v.repeats; ++r) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(v.message);
        if (!byteByByte) {
          if (nhSha1Process(&md, in, length) != CRYPT_OK) return CRYPT_FAIL_TESTVECTOR;
          continue;
        }
        for (unsigned long i = 0; i < length; ++i) {
          if (nhSha1Process(&md, in + i, 1) != CRYPT_OK) return CRYPT_FAIL_TESTVECTOR;
        }
      }
      if (nhSha1Done(&md, out) != CRYPT_OK || std::memcmp(out, v.digest, 20) != 0) return CRYPT_FAIL_TESTVECTOR;
    }
  }
  return CRYPT_OK;
}

int nhSha1Init(hash_state* md) { return sha1_init(md); }

// The library's own bookkeeping (checks, buffered tail, length in bits),
// with whole blocks compressed straight from the caller's bytes.
int nhSha1Process(hash_state* md, const unsigned char* in, unsigned long inlen) {
  if (!shaInstructions()) return sha1_process(md, in, inlen);
  if (md == nullptr || (in == nullptr && inlen != 0)) return CRYPT_INVALID_ARG;
  sha1_state& s = md->sha1;
  if (s.curlen > sizeof(s.buf)) return CRYPT_INVALID_ARG;
  if (s.length + inlen < s.length) return CRYPT_HASH_OVERFLOW;
  while (inlen > 0) {
    // Direct compression needs an empty buffer, or bytes would be hashed out of order. With 10
    // bytes buffered and 150 arriving, 54 fill the buffer, 64 go directly and 32 stay buffered for
    // the next call.
    if (s.curlen == 0 && inlen >= 64) {
      const unsigned long blocks = inlen / 64;
      compressWithShaInstructions(s.state, in, blocks);
      s.length += static_cast<ulong64>(blocks) * 512;
      in += blocks * 64;
      inlen -= blocks * 64;
      continue;
    }
    unsigned long n = 64 - s.curlen;
    if (n > inlen) n = inlen;
    std::memcpy(s.buf + s.curlen, in, n);
    s.curlen += static_cast<ulong32>(n);
    in += n;
    inlen -= n;
    if (s.curlen == 64) {
      compressWithShaInstructions(s.state, s.buf, 1);
      // length counts the bits of compressed blocks only; nhSha1Done adds those of the buffered
      // tail.
      s.length += 512;
      s.curlen = 0;
    }
  }
  return CRYPT_OK;
}

int nhSha1Done(hash_state* md, unsigned char* out) {
  if (!shaInstructions()) return sha1_done(md, out);
  if (md == nullptr || out == nullptr) return CRYPT_INVALID_ARG;
  sha1_state& s = md->sha1;
  // A full buffer would have no room for the 0x80 byte.
  if (s.curlen >= sizeof(s.buf)) return CRYPT_INVALID_ARG;
  // Added before the padding goes in, because the stored length covers message bits only.
  s.length += static_cast<ulong64>(s.curlen) * 8;
  s.buf[s.curlen++] = 0x80;
  // The last 8 bytes of the final block belong to the length. A 55-byte tail plus 0x80 ends at 56
  // and still fits; a 56-byte tail reaches 57, so this block is filled with 7 zeros and the length
  // goes into another.
  if (s.curlen > 56) {
    std::memset(s.buf + s.curlen, 0, 64 - s.curlen);
    compressWithShaInstructions(s.state, s.buf, 1);
    s.curlen = 0;
  }
  std::memset(s.buf + s.curlen, 0, 56 - s.curlen);
  // The bit count is stored as 64 bits, high half first: a 3-byte message ends in 0x18, which is
  // 24.
  storeBigEndian32(static_cast<uint32_t>(s.length >> 32), s.buf + 56);
  storeBigEndian32(static_cast<uint32_t>(s.length), s.buf + 60);
  compressWithShaInstructions(s.state, s.buf, 1);
  for (int i = 0; i < 5; ++i) storeBigEndian32(s.state[i], out + 4 * i);
  // Leaves no message data behind. The state needs nhSha1Init, or a copy of a live state, before
  // it can be used again.
  zeromem(&s, sizeof(s));
  return CRYPT_OK;
}

// The library's SHA-1 descriptor (name, ID, sizes, OID) with the functions
// above and their self-test; written out so that it is constant-initialised.
const ltc_hash_descriptor nhSha1Descriptor = {
    "sha1", 2, 20, 64, {1, 3, 14, 3, 2, 26}, 6, nhSha1Init, nhSha1Process, nhSha1Done, nhSha1Test, nullptr,
};

// Registering the same descriptor again returns its existing index, so each nhHMacSHA1 constructor
// can call this; -1 means it could not be registered.
int nhRegisterSha1() { return register_hash(&nhSha1Descriptor); }
