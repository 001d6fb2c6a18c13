// Reading every member of a 64 MiB archive (64 members of 1 MiB of
// compressible synthetic text, fixed seed) through the file context, against
// decoding the same blocks straight from memory with liblzma and zlib:
//
//   Lzma/Archive/workers:N     ours: open, one whole read, close per member,
//                              on a job queue with N workers (1: only the
//                              reading thread decodes, 2: one more thread)
//   Lzma/Peer/threads:N        the same blocks, raw LZMA1 decoder per block,
//                              split over N threads, each block into its
//                              place in a member-sized buffer
//   Deflate/...                the same with raw deflate
//   Deflate/ByTurns/workers:N  ours with N workers and the peer with N
//                              threads by turns in one process, the best
//                              of nine wall-clock runs each (counters
//                              ours_ms, peer_ms, ratio)
//
// Ours includes the archive reads through the Darwin device (the page cache
// serves them) and the block tasks; the peer only decodes. Both print bytes
// per second of uncompressed data.

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/archive/archive.h"
#include "core/io/archive/archive_builder.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/memory_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/io/media.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/job_queue.h"

namespace {

using namespace Core;

constexpr uint32_t kMembers = 64;
constexpr uint32_t kMemberSize = 1 << 20;
constexpr uint64_t kTotal = uint64_t{kMembers} * kMemberSize;

class MallocPool : public kwMemoryPool {
 public:
  MallocPool() { _active = true; }
  ~MallocPool() override { _active = false; }
  bool isRangeBased() const override { return false; }
  void* allocateBlock(size_t size, unsigned) override { return std::malloc(size); }
  void* reallocateBlock(void* block, size_t size, unsigned) override { return std::realloc(block, size); }
  int freeBlock(void* block) override {
    std::free(block);
    return 0;
  }
};

std::vector<uint8_t> text(size_t size, std::mt19937& random) {
  static const char* const words[] = {"stone ", "kiln ", "ember ", "glaze ", "ash ", "clay ", "fire ", "\n",
                                      "vessel ", "glow ", "slip ", "wheel ", "fired ", "crack ", "{x}", "0123 "};
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    const char* word = words[random() % 16];
    for (const char* p = word; *p != '\0' && out.size() < size; ++p) out.push_back(static_cast<uint8_t>(*p));
  }
  return out;
}

// One compressed block as the peer decodes it.
struct PeerBlock {
  const uint8_t* payload;  // the block's space in the archive bytes
  uint32_t space;
  uint32_t length;  // uncompressed
};

struct ArchiveSet {
  std::string native;
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<PeerBlock> blocks;
  uint32_t mode = 0;
};

// The two archives in a temporary program folder, the file context over it.
struct Setup {
  Setup() {
    char pattern[] = "/tmp/kwa-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    strings = kwStringPool::create(&memory);
    strings->initialize();
    kwStringPool::setDefaultPool(strings);

    std::mt19937 random(20240601);
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t i = 0; i < kMembers; ++i) files.push_back(text(kMemberSize, random));
    lzma.name = "bench-lzma.kwa";
    deflate.name = "bench-deflate.kwa";
    lzma.mode = kArchiveCompressionLzma;
    deflate.mode = kArchiveCompressionDeflate;
    for (ArchiveSet* set : {&lzma, &deflate}) {
      kwArchiveBuildOptions options;
      options.compression = set->mode;
      options.lzmaPreset = 1;  // set-up time; the decoder's cost hardly depends on it
      options.nameTable = false;
      kwArchiveBuilder builder(options);
      for (uint32_t i = 0; i < kMembers; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "data/m%02u.bin", i);
        builder.addFile(path, files[i].data(), kMemberSize);
      }
      set->native = root + "/" + set->name;
      if (builder.build(set->bytes) != 0 || builder.writeFile(set->native.c_str()) != 0) std::abort();
    }

    kwSetProgramFolder(root.c_str());
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    // The file context keeps its lists and pools in the memory context.
    if (kwMemoryContext::get() == nullptr) {
      kwMemoryContext* context = kwMemoryContext::create();
      if (context == nullptr || context->createInitialPools() != 0 || context->activateFrames() != 0 ||
          context->createDefaultFramePools() != 0)
        std::abort();
    }
    if (kwFileContext::getInstance() == nullptr) std::abort();
    kwArchive::setMaxConcurrentReads(3);
    if (kwArchive::initializeBlockManager() != 0) std::abort();
    for (ArchiveSet* set : {&lzma, &deflate}) {
      kwArchive* archive = kwArchive::create();
      const std::string path = "host:/" + set->name;
      if (archive->mount(path.c_str(), set == &lzma ? "Lzma" : "Deflate") != 0) std::abort();
      // The peer's blocks, from the same tables.
      for (uint32_t i = 0; i < archive->getFileCount(); ++i) {
        const kwArchiveFileInfo* info = &archive->getFileInfoTable()[i];
        for (uint32_t b = 0; b < kwArchiveBlockCount(info->_size); ++b) {
          kwArchiveBlockSpan span;
          if (archive->getBlockSpan(info, b, &span) != 0 || !span._compressed) std::abort();
          set->blocks.push_back(
              {set->bytes.data() + info->_dataOffset + span._offset, span._length, kwArchiveBlockLength(info->_size, b)});
        }
      }
      archives.push_back(archive);
    }
  }
  ~Setup() {
    for (kwArchive* archive : archives) {
      archive->unmount();
      archive->release();
    }
    kwFileContext::releaseInstance();
    kwArchive::shutdownBlockManager();
    kwStringPool::setDefaultPool(nullptr);
    strings->release();
    ::unlink(lzma.native.c_str());
    ::unlink(deflate.native.c_str());
    ::rmdir(root.c_str());
  }
  MallocPool memory;
  kwStringPool* strings = nullptr;
  std::string root;
  ArchiveSet lzma;
  ArchiveSet deflate;
  std::vector<kwArchive*> archives;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// Ours: every member of the device's archive, each with open, one whole
// read and close; false when a read failed.
bool readMembers(kwFileContext* context, const char* device, std::vector<uint8_t>& buffer) {
  bool ok = true;
  for (uint32_t i = 0; i < kMembers && ok; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "%s:/data/m%02u.bin", device, i);
    kwFileDescriptor* file = nullptr;
    kwObjectRelease(context->open(path, kFileFlagRead, &file, true));
    kwFileWorkItem* read = context->read(file, buffer.data(), kMemberSize, 0, true);
    ok = read != nullptr && read->succeeded() && read->getBytesProcessed() == kMemberSize;
    kwObjectRelease(read);
    kwObjectRelease(context->close(file, true));
    kwObjectRelease(file);
  }
  benchmark::DoNotOptimize(buffer.data());
  return ok;
}

// The job queue with one worker (the reading thread) or two.
bool startJobQueue(int64_t workers) {
  jqSettings settings;
  settings.processorMask = workers == 1 ? 1 : 3;
  if (jqInit(&settings) != 0) return false;
  jqStart(&settings);
  return true;
}

void stopJobQueue() {
  jqStop();
  jqShutdown();
}

void readArchive(benchmark::State& state, const char* device) {
  state.SetLabel(std::string("peer: ") + device + "/Peer/threads");
  setup();
  if (!startJobQueue(state.range(0))) {
    state.SkipWithError("job queue did not start");
    return;
  }
  kwFileContext* context = kwFileContext::getInstance();
  std::vector<uint8_t> buffer(kMemberSize);
  bool ok = true;
  for (auto _ : state) {
    if (ok) ok = readMembers(context, device, buffer);
  }
  stopJobQueue();
  if (!ok) state.SkipWithError("an archive read failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

bool peerLzma(const PeerBlock& b, uint8_t* out) {
  const uint8_t* p = b.payload;
  const uint32_t c = p[0] | (p[1] << 8);
  lzma_options_lzma options;
  std::memset(&options, 0, sizeof options);
  uint32_t d = p[2];
  options.lc = d % 9;
  d /= 9;
  options.lp = d % 5;
  options.pb = d / 5;
  options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, std::min<uint32_t>(b.length, p[3] | (p[4] << 8) | (p[5] << 16) | (uint32_t{p[6]} << 24)));
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = b.length;
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
  stream.next_in = p + 7;
  stream.avail_in = c;
  stream.next_out = out;
  stream.avail_out = b.length;
  const bool ok = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
  lzma_end(&stream);
  return ok;
}

bool peerDeflate(const PeerBlock& b, uint8_t* out) {
  const uint32_t c = b.payload[0] | (b.payload[1] << 8);
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(b.payload + 2);
  stream.avail_in = c;
  stream.next_out = out;
  stream.avail_out = b.length;
  const bool ok = inflate(&stream, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&stream);
  return ok;
}

// The peer: every block split over the threads, each thread decoding a
// member's blocks into a member-sized buffer of its own, block b at
// b * 32 KiB, as ours delivers them into the reader's buffer (a 32 KiB
// scratch output would stay in the core's nearest caches, which no reader
// of whole members gets). The threads start and end with the run. False
// when a block did not decode.
bool decodeBlocks(const ArchiveSet& set, bool useLzma, std::vector<std::vector<uint8_t>>& outputs) {
  const size_t threads = outputs.size();
  std::vector<std::thread> pool;
  std::vector<char> results(threads, 1);
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t i = t; i < set.blocks.size(); i += threads) {
        uint8_t* out = outputs[t].data() + (i % (kMemberSize / kwArchiveBlockSize)) * kwArchiveBlockSize;
        const bool decoded = useLzma ? peerLzma(set.blocks[i], out) : peerDeflate(set.blocks[i], out);
        if (!decoded) results[t] = 0;
      }
    });
  }
  for (std::thread& th : pool) th.join();
  bool ok = true;
  for (char r : results) ok = ok && r != 0;
  return ok;
}

void decodePeer(benchmark::State& state, bool useLzma) {
  const ArchiveSet& set = useLzma ? setup().lzma : setup().deflate;
  std::vector<std::vector<uint8_t>> outputs(static_cast<size_t>(state.range(0)), std::vector<uint8_t>(kMemberSize));
  bool ok = true;
  for (auto _ : state) {
    if (!decodeBlocks(set, useLzma, outputs)) ok = false;
  }
  if (!ok) state.SkipWithError("a peer decode failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ours with N workers and the peer with N threads by turns in one process
// (the best of nine wall-clock runs of each), each run exactly the work of
// one iteration of its own row: the ratio of the two rows above when both
// meet the same machine.
void byTurns(benchmark::State& state, bool useLzma) {
  const char* device = useLzma ? "Lzma" : "Deflate";
  const ArchiveSet& set = useLzma ? setup().lzma : setup().deflate;
  const int64_t n = state.range(0);
  if (!startJobQueue(n)) {
    state.SkipWithError("job queue did not start");
    return;
  }
  kwFileContext* context = kwFileContext::getInstance();
  std::vector<uint8_t> buffer(kMemberSize);
  std::vector<std::vector<uint8_t>> outputs(static_cast<size_t>(n), std::vector<uint8_t>(kMemberSize));
  bool ok = true;
  double ours = 0.0;
  double peer = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTimedTurns(
        [&] {
          const double start = wallSeconds();
          if (!readMembers(context, device, buffer)) ok = false;
          return wallSeconds() - start;
        },
        [&] {
          const double start = wallSeconds();
          if (!decodeBlocks(set, useLzma, outputs)) ok = false;
          return wallSeconds() - start;
        },
        ours, peer);
  }
  stopJobQueue();
  if (!ok) state.SkipWithError("an archive read or a peer decode failed");
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["peer_ms"] = peer * 1e3;
  state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}

void lzmaArchive(benchmark::State& state) { readArchive(state, "Lzma"); }
void lzmaPeer(benchmark::State& state) { decodePeer(state, true); }
void deflateArchive(benchmark::State& state) { readArchive(state, "Deflate"); }
void deflatePeer(benchmark::State& state) { decodePeer(state, false); }
void deflateByTurns(benchmark::State& state) { byTurns(state, false); }

}  // namespace

BENCHMARK(lzmaArchive)->Name("Lzma/Archive/workers")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lzmaPeer)->Name("Lzma/Peer/threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(deflateArchive)->Name("Deflate/Archive/workers")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(deflatePeer)->Name("Deflate/Peer/threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(deflateByTurns)->Name("Deflate/ByTurns/workers")->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
