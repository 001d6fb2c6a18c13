// The cloud slots' data checksum (Jenkins one-at-a-time, which the records
// of other clients carry too) beside xxHash's XXH32 over the same bytes: a
// 4 KiB and a 1 MiB save. Both figures are bytes per second.

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "online/content/cloud/cloud_slots.h"

namespace {

std::vector<uint8_t> save(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

void BM_ChecksumOurs(benchmark::State& state) {
  const std::vector<uint8_t> bytes = save(size_t(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(loamfast::lfCloudStorageChecksum(bytes.data(), uint32_t(bytes.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ChecksumPeerXXH32(benchmark::State& state) {
  const std::vector<uint8_t> bytes = save(size_t(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(XXH32(bytes.data(), bytes.size(), 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_ChecksumOurs)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_ChecksumPeerXXH32)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK_MAIN();
