#pragma once

#include <tomcrypt.h>

// SHA-1 (FIPS 180-4) for LibTomCrypt's hash registry, under the library's
// own name "sha1": callers keep finding the hash by name (find_hash) and
// calling it through the descriptor, as they do LibTomCrypt's own. Where the
// processor has the SHA extensions (with SSSE3 and SSE4.1) the blocks are
// compressed with them; elsewhere init, process and done are the library's
// C ones. The state is the library's `hash_state.sha1` either way, so a
// state begun by one can be carried on by the other, and the digests are
// the same bit for bit.
//
// Register it with nhRegisterSha1 before anything registers `sha1_desc`:
// find_hash returns the first descriptor of a name, so every place of this
// program that registers SHA-1 goes through nhRegisterSha1.

extern const ltc_hash_descriptor nhSha1Descriptor;

// Registers nhSha1Descriptor and returns its index in the registry (-1 when
// the registry is full). Calling it again returns the same index.
int nhRegisterSha1();

// True where the descriptor compresses with the processor's SHA
// instructions; tests and benchmarks print it.
bool nhSha1UsesCpuInstructions();

// With false the descriptor runs the library's C code even where the
// processor has the instructions; with true (the default) it uses them where
// it has them. Answers nhSha1UsesCpuInstructions() after the change. For
// tests and benchmarks that compare the two.
bool nhSha1UseCpuInstructions(bool use);

// The descriptor's own functions (the library's state layout) and its
// self-test (the standard test vectors through them).
int nhSha1Init(hash_state* md);
int nhSha1Process(hash_state* md, const unsigned char* in, unsigned long inlen);
int nhSha1Done(hash_state* md, unsigned char* out);
int nhSha1Test();
