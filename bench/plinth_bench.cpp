// The toy reader's two costs.
//
// Cipher: deciphering and checking a whole tag (64 blocks, the 42 enciphered
// ones each under its own key, then the header checksum and the four
// checksums of each data area) against the raw libcrypto calls on the same
// 42 blocks (an MD5 of the same 86-byte message, then AES-128-ECB without
// padding, both through EVP with the algorithms fetched once): Ours/Cipher
// beside Peer/Cipher.
//
// Reader: a tag read from arrival to checked toy data through the simulated
// reader in virtual time. The figure is the report round trips: the 'Q'
// reports sent against the protocol's minimum, one 'Q' per block fetched
// (Ours/ReaderRoundTrips with the counters q_reports and minimum).
//
// On a busy machine, --benchmark_enable_random_interleaving=true with a few
// repetitions pairs the two cipher figures fairly.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "plinth/sim/plinth_sim_rig.h"
#include "plinth/tag/tag_cipher.h"
#include "plinth/tag/tag_layout.h"

namespace {

constexpr char kKeyText[] = "Bench key text for toy tags, fifty-three bytes long..";
static_assert(sizeof kKeyText - 1 == 53);

using Image = std::array<uint8_t, 1024>;

// A tag with both areas written (counters 1 and 2), stored as a reader returns it.
Image writtenTag() {
  using namespace PlinthTagLayout;
  PlinthTagCipher cipher;
  cipher.setKeyText(kKeyText, 53);
  uint8_t plain[64][16] = {};
  for (int b = 0; b < 64; ++b) {
    for (int i = 0; i < 16; ++i) plain[b][i] = static_cast<uint8_t>(b * 16 + i * 3);
  }
  const uint16_t header = headerChecksum(plain[0]);
  plain[1][14] = static_cast<uint8_t>(header);
  plain[1][15] = static_cast<uint8_t>(header >> 8);
  uint8_t toyData[kToyDataSize];
  for (int i = 0; i < kToyDataSize; ++i) toyData[i] = static_cast<uint8_t>(i * 5 + 1);
  for (int area = 0; area < 2; ++area) {
    uint8_t image[kAreaImageSize] = {};
    prepareRegionImage(0, toyData, static_cast<uint8_t>(area), image);
    prepareRegionImage(1, toyData, static_cast<uint8_t>(area), image);
    for (int r = 0; r < kAreaImageBlocks; ++r) {
      if (!isTrailerPosition(r)) std::memcpy(plain[areaBlock(area, r)], image + r * 16, 16);
    }
  }
  Image stored{};
  for (int b = 0; b < 64; ++b) {
    std::memcpy(stored.data() + b * 16, plain[b], 16);
    cipher.encipherBlock(stored.data() + b * 16, b, plain[0]);
  }
  return stored;
}

void OursCipher(benchmark::State& state) {
  state.SetLabel("peer: Peer/Cipher");
  using namespace PlinthTagLayout;
  const Image stored = writtenTag();
  PlinthTagCipher cipher;
  cipher.setKeyText(kKeyText, 53);
  int failures = 0;
  for (auto _ : state) {
    uint8_t blocks[64][16];
    std::memcpy(blocks, stored.data(), sizeof blocks);
    for (int b = 0; b < 64; ++b) cipher.decipherBlock(blocks[b], b, blocks[0]);
    failures += headerChecksum(blocks[0]) != storedHeaderChecksum(blocks[0]);
    for (int area = 0; area < 2; ++area) {
      TagAreaBlocks view;
      for (int r = 0; r < kAreaImageBlocks; ++r) view.block[r] = isTrailerPosition(r) ? nullptr : blocks[areaBlock(area, r)];
      const uint8_t* first = blocks[areaBlock(area, 0)];
      failures += areaHeaderChecksum(first) != storedAreaHeaderChecksum(first);
      failures += regionPartChecksum(0, 0, view) != storedRegionPartChecksum(0, 0, view);
      failures += regionPartChecksum(0, 1, view) != storedRegionPartChecksum(0, 1, view);
      failures += regionPartChecksum(1, 1, view) != storedRegionPartChecksum(1, 1, view);
    }
    benchmark::DoNotOptimize(blocks);
  }
  if (failures != 0) state.SkipWithError("the bench tag did not check");
  state.SetItemsProcessed(state.iterations() * 42);
}

void PeerCipher(benchmark::State& state) {
  const Image stored = writtenTag();
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    uint8_t blocks[64][16];
    std::memcpy(blocks, stored.data(), sizeof blocks);
    for (int b = 8; b < 64; ++b) {
      if ((b & 3) == 3) continue;
      uint8_t message[86];
      std::memcpy(message, blocks[0], 32);
      message[32] = static_cast<uint8_t>(b);
      std::memcpy(message + 33, kKeyText, 53);
      uint8_t key[EVP_MAX_MD_SIZE];
      unsigned keyLength = 0;
      EVP_DigestInit_ex2(digest, md5, nullptr);
      EVP_DigestUpdate(digest, message, sizeof message);
      EVP_DigestFinal_ex(digest, key, &keyLength);
      uint8_t out[32];
      int n = 0;
      int m = 0;
      EVP_DecryptInit_ex2(context, aes, key, nullptr, nullptr);
      EVP_CIPHER_CTX_set_padding(context, 0);
      EVP_DecryptUpdate(context, out, &n, blocks[b], 16);
      EVP_DecryptFinal_ex(context, out + n, &m);
      std::memcpy(blocks[b], out, 16);
    }
    benchmark::DoNotOptimize(blocks);
  }
  EVP_CIPHER_CTX_free(context);
  EVP_MD_CTX_free(digest);
  EVP_CIPHER_free(aes);
  EVP_MD_free(md5);
  state.SetItemsProcessed(state.iterations() * 42);
}

// One whole read per iteration, on a reader that is already running.
void OursReaderRoundTrips(benchmark::State& state) {
  const Image stored = writtenTag();
  int64_t reports = 0;
  int64_t minimum = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlinthSimRig rig;
    rig.cipher().setKeyText(kKeyText, 53);
    if (!rig.start()) {
      state.SkipWithError("the reader did not start");
      return;
    }
    rig.sim().clearLogs();
    const long startFrame = rig.frames();
    state.ResumeTiming();
    rig.sim().placeTag(0, stored.data());
    qmrWexelTag& tag = rig.toy(0).tag();
    rig.runUntil([&] { return tag.getPresence() == kJustArrived; }, 1000);
    rig.runUntil([&] { return tag.state() == qmrWexelTag::kIdle; }, 10000);
    PlinthToy& toy = rig.toy(0);
    toy.requestReadMagicMoment();
    toy.requestReadData();
    rig.runUntil([&] { return !toy.busy() && toy.doneReading(); }, 10000);
    state.PauseTiming();
    if (!tag.ready() || toy.error() != kNoError) state.SkipWithError("the tag did not read");
    std::set<int> blocks;
    for (const PlinthReaderSim::Command& c : rig.sim().commands()) {
      if (c.report[0] != 'Q') continue;
      ++reports;
      blocks.insert(c.report[2]);
    }
    minimum += static_cast<int64_t>(blocks.size());
    frames += rig.frames() - startFrame;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["q_reports"] = static_cast<double>(reports) / n;
  state.counters["minimum"] = static_cast<double>(minimum) / n;
  state.counters["ratio"] = minimum != 0 ? static_cast<double>(reports) / static_cast<double>(minimum) : 0.0;
  state.counters["virtual_s"] = static_cast<double>(frames) / n * PlinthSimRig::kFrameSeconds;
}

}  // namespace

BENCHMARK(OursCipher)->Name("Ours/Cipher");
BENCHMARK(PeerCipher)->Name("Peer/Cipher");
BENCHMARK(OursReaderRoundTrips)->Name("Ours/ReaderRoundTrips")->Iterations(20);

BENCHMARK_MAIN();
