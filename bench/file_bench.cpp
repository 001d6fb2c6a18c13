// Reading one file through the storage layer against a plain pread loop on
// the same file (the page cache serves both, so the figures show the cost
// of the work items, the device's scheduling and its transfer thread):
//   Small: 64-byte pieces front to back; kwFile (one work item each)
//          against one pread each, kwBufferedFile (one work item per
//          buffer) against fread through a stdio buffer of the same size;
//   Large: 256 KiB pieces (one work item each; peer: pread each).
// Each pair is printed side by side under the same name prefix.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/buffered_file.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/memory_context.h"
#include "core/io/media.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_pool.h"

namespace {

using namespace Core;

constexpr size_t kFileSize = 4 << 20;
constexpr size_t kSmall = 64;
constexpr size_t kLarge = 256 << 10;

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

// A container on a temporary root holding bundle/data.bin, and the file
// context over it; made once for the whole run.
struct Setup {
  Setup() {
    char pattern[] = "/tmp/kwio-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    const std::string bundle = root + "/bundle";
    ::mkdir(bundle.c_str(), 0700);
    ::mkdir((root + "/tmp").c_str(), 0700);
    native = bundle + "/data.bin";
    std::vector<char> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    const int fd = ::open(native.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
    strings = kwStringPool::create(&memory);
    strings->initialize();
    kwStringPool::setDefaultPool(strings);
    kwSetProgramFolder(bundle.c_str());
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    // The file context keeps its lists and pools in the memory context.
    if (kwMemoryContext::get() == nullptr) {
      kwMemoryContext* context = kwMemoryContext::create();
      if (context == nullptr || context->createInitialPools() != 0 || context->activateFrames() != 0) std::abort();
    }
    if (kwFileContext::getInstance() == nullptr) std::abort();
  }
  ~Setup() {
    kwFileContext::releaseInstance();
    kwStringPool::setDefaultPool(nullptr);
    strings->release();
    ::unlink(native.c_str());
    ::rmdir((root + "/bundle").c_str());
    ::rmdir((root + "/tmp").c_str());
    ::rmdir(root.c_str());
  }
  MallocPool memory;
  kwStringPool* strings = nullptr;
  std::string root;
  std::string native;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

template <class File>
void readThrough(benchmark::State& state, size_t piece, const char* peer) {
  setup();
  state.SetLabel(std::string("peer: ") + peer);
  std::vector<char> buffer(piece);
  File file;
  if (file.open("host:/data.bin", kwFile::kModeRead) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    file.seek(0, 0);
    for (size_t at = 0; at < kFileSize; at += piece) benchmark::DoNotOptimize(file.read(buffer.data(), piece));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void readPeer(benchmark::State& state, size_t piece) {
  const int fd = ::open(setup().native.c_str(), O_RDONLY);
  std::vector<char> buffer(piece);
  for (auto _ : state) {
    for (size_t at = 0; at < kFileSize; at += piece) {
      benchmark::DoNotOptimize(::pread(fd, buffer.data(), piece, static_cast<off_t>(at)));
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The buffered peer: stdio with a buffer as large as kwBufferedFile's.
void readStdio(benchmark::State& state, size_t piece) {
  std::FILE* file = std::fopen(setup().native.c_str(), "rb");
  if (file == nullptr) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> window(kwBufferedFile::kBufferSize);
  std::setvbuf(file, window.data(), _IOFBF, window.size());
  std::vector<char> buffer(piece);
  for (auto _ : state) {
    std::fseek(file, 0, SEEK_SET);
    for (size_t at = 0; at < kFileSize; at += piece) benchmark::DoNotOptimize(std::fread(buffer.data(), 1, piece, file));
  }
  std::fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void smallFile(benchmark::State& state) { readThrough<kwFile>(state, kSmall, "Small64/pread"); }
void smallBuffered(benchmark::State& state) { readThrough<kwBufferedFile>(state, kSmall, "Small64/fread"); }
void smallPeer(benchmark::State& state) { readPeer(state, kSmall); }
void smallStdio(benchmark::State& state) { readStdio(state, kSmall); }
void largeFile(benchmark::State& state) { readThrough<kwFile>(state, kLarge, "Large256K/pread"); }
void largeBuffered(benchmark::State& state) { readThrough<kwBufferedFile>(state, kLarge, "Large256K/pread"); }
void largePeer(benchmark::State& state) { readPeer(state, kLarge); }

}  // namespace

BENCHMARK(smallFile)->Name("Small64/kwFile")->Unit(benchmark::kMillisecond);
BENCHMARK(smallBuffered)->Name("Small64/kwBufferedFile")->Unit(benchmark::kMillisecond);
BENCHMARK(smallPeer)->Name("Small64/pread")->Unit(benchmark::kMillisecond);
BENCHMARK(smallStdio)->Name("Small64/fread")->Unit(benchmark::kMillisecond);
BENCHMARK(largeFile)->Name("Large256K/kwFile")->Unit(benchmark::kMillisecond);
BENCHMARK(largeBuffered)->Name("Large256K/kwBufferedFile")->Unit(benchmark::kMillisecond);
BENCHMARK(largePeer)->Name("Large256K/pread")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
