/*
 * Runs one image command per process, carrying a PNG from the host disk through the engine and
 * back. The command function checks the arguments, reads the whole file and takes the size from
 * its header, because the pools must be sized before the object system starts. The loader then
 * sees those bytes under a ram: path, and the chosen command works on the image that the directory
 * holds. A flag set by the allocation callback selects the out-of-memory wording when a load or
 * conversion fails. Once the system has started, success and failure alike pass through the
 * directory release and the shutdown.
 */
#include "tools/kwtool/image_command.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "tools/kwtool/object_system_start.h"

namespace {

using namespace Core;

constexpr const char* kInput = "ram:/kwtool_image_in.png";
constexpr const char* kOutput = "ram:/kwtool_image_out.png";
constexpr int kDefaultMemoryLimitMib = 1024;

int usage() {
  std::fprintf(stderr,
               "usage: kwtool image [--memory-limit MIB] info FILE.png\n"
               "       kwtool image [--memory-limit MIB] raw FILE.png OUT.raw\n"
               "       kwtool image [--memory-limit MIB] convert IN.png OUT.png FORMAT\n"
               "  --memory-limit  the most memory the image pools may take (default %d MiB)\n",
               kDefaultMemoryLimitMib);
  return 2;
}

// ---- Pool sizes ----

// The Core's own use of the Default pool, beside the image.
constexpr size_t kBaseDefaultPool = 16u << 20;

// A set allocation failure: what a failed read or conversion is told
// apart by.
bool sOutOfMemory = false;

// Installed before the object system starts, so failures during start-up are noted too. Nothing
// clears the flag afterwards.
int noteAllocationFailure(const kwAllocationEvent*) {
  sOutOfMemory = true;
  return 0;
}

// The width and height of a PNG file's header; false when the bytes do not
// start as a PNG file.
bool pngSize(const std::vector<char>& bytes, uint32_t& width, uint32_t& height) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The size test comes first because the compares read up to byte 15 and the words below up to
  // byte 23: signature at 0, chunk length at 8, "IHDR" at 12, width at 16, height at 20.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return false;
  }
  // PNG stores integers big-endian, so 00 00 04 00 gives 1024. The bytes are read as unsigned
  // because a negative char would spread its sign over the higher bits.
  auto word = [&](size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  };
  width = word(16);
  height = word(20);
  return true;
}

// Bytes the pools need for an image of that size: the pixels as read (at
// most 8 bytes a pixel), a converted copy and the writer's rows, beside the
// Core's own use.
uint64_t poolBytesFor(uint32_t width, uint32_t height) {
  // A 1024 x 1024 image needs 16 MiB + 24 MiB + 16 KiB, which is 41959424 bytes. The casts make
  // the products 64-bit.
  return kBaseDefaultPool + uint64_t{width} * height * 8u * 3u + uint64_t{width} * 16u;
}

// The format must hold exactly one %s, since one argument is always passed. The return value is
// the exit code, so callers can report and leave in one statement.
int fail(const char* format, const char* argument) {
  std::fprintf(stderr, "kwtool: ");
  std::fprintf(stderr, format, argument);
  std::fprintf(stderr, "\n");
  return 1;
}

bool readHostFile(const char* path, std::vector<char>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart. An
  // empty file therefore succeeds here with no bytes.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool writeHostFile(const char* path, const void* data, size_t size) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  // fclose stands first so that the file is closed even after a short write. It also reports
  // buffered data that could not be flushed.
  return std::fclose(out) == 0 && written;
}

// The saver writes to an engine path, so its result has to be read back through kwFile before it
// can reach the host disk.
bool copyOut(const char* enginePath, const char* hostPath) {
  kwFile file;
  if (file.open(enginePath, kwFile::kModeRead) != 0) return false;
  std::vector<char> bytes(static_cast<size_t>(file.getSize()));
  const bool read = file.read(bytes.data(), bytes.size()) == bytes.size();
  file.close();
  return read && writeHostFile(hostPath, bytes.data(), bytes.size());
}

Gfx::kwMetaImage* formatNamed(const char* name) { return Gfx::kwMetaImageInfo::getMetaImage(kwStringRef(name)); }

// The image of a PNG file read by the image loader (the directory holds
// it); null with the reason printed.
Gfx::kwImage2* loadImage(kwObjectDirectory* directory, const char* hostPath, std::vector<char>& input) {
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr || context->addMemoryFile(kInput, input.data(), static_cast<uint32_t>(input.size()), true) != 0) {
    fail("the file context did not start%s", "");
    return nullptr;
  }
  kwObjectLoader* loader = kwObjectLoader::getLoaderOfClass(Gfx::kwPngLoader::getClassMetaSafe());
  Gfx::kwImage2* image = nullptr;
  // The image stays null if there is no loader, no directory, a failed read or an object of
  // another type; the two tests below turn all of these into one message.
  if (loader != nullptr && directory != nullptr && loader->read(directory, kInput, kBlocking, nullptr) == 0) {
    image = dynamic_cast<Gfx::kwImage2*>(directory->getObjectByType(Gfx::kwImage2::getClassMetaSafe(), 0));
  }
  if (image == nullptr && sOutOfMemory) fail("'%s' does not fit the image pools: out of memory", hostPath);
  if (image == nullptr && !sOutOfMemory) fail("'%s' is not a PNG image the engine reads", hostPath);
  // The memory file would outlive the bytes.
  context->removeMemoryFile(kInput);
  return image;
}

int info(Gfx::kwImage2* image) {
  std::printf("%u %u %s %u\n", image->_width, image->_height, image->getFormat()->getName().c_str(), image->_levelCount);
  return 0;
}

int raw(Gfx::kwImage2* image, const char* out) {
  if (image->convert(formatNamed("r8g8b8a8")) != 0) {
    return fail(sOutOfMemory ? "the image does not convert to %s: out of memory" : "the image does not convert to %s",
                "r8g8b8a8");
  }
  Gfx::kwImageLevel level;
  if (image->lock(&level, nullptr, true) != 0) return fail("the pixels of %s cannot be read", "the image");
  // Images keep rows bottom first; the file has them top first.
  const size_t row = static_cast<size_t>(image->_width) * 4;
  std::vector<uint8_t> pixels;
  pixels.reserve(row * image->_height);
  const uint8_t* first = level.firstByte();
  // With width 2 and height 3 a row is 8 bytes, and the ranges copied are 16 to 24, 8 to 16, then
  // 0 to 8. The signed counter lets the loop end below 0.
  for (int y = image->_height - 1; y >= 0; --y) pixels.insert(pixels.end(), first + y * row, first + (y + 1) * row);
  image->unlock();
  if (!writeHostFile(out, pixels.data(), pixels.size())) return fail("'%s' cannot be written", out);
  std::printf("%u %u\n", image->_width, image->_height);
  return 0;
}

int convert(Gfx::kwImage2* image, const char* out, const char* formatName) {
  Gfx::kwMetaImage* target = formatNamed(formatName);
  if (target == nullptr) return fail("'%s' is not a registered pixel format", formatName);
  if (image->convert(target) != 0) {
    return fail(sOutOfMemory ? "the image cannot be converted to '%s': out of memory"
                             : "the image cannot be converted to '%s'",
                formatName);
  }
  auto* saver = static_cast<Gfx::kwPngSaver*>(kwObjectSaver::findSaverByExtension("png"));
  // Success is 1 for writeImage, unlike the calls here that return 0. The copy runs only after a
  // successful save.
  if (saver == nullptr || saver->writeImage(kOutput, image) != 1 || !copyOut(kOutput, out)) {
    return fail("'%s' could not be written", out);
  }
  return 0;
}

}  // namespace

int kwtoolImageCommand(int argc, char** argv) {
  long limitMib = kDefaultMemoryLimitMib;
  if (argc >= 2 && std::strcmp(argv[0], "--memory-limit") == 0) {
    char* rest = nullptr;
    limitMib = std::strtol(argv[1], &rest, 10);
    // A number too large for long comes back as LONG_MAX and fails the upper bound, which is
    // 1048576 MiB.
    if (rest == argv[1] || *rest != 0 || limitMib < 16 || limitMib > (1L << 20)) return usage();
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) return usage();
  const char* command = argv[0];
  // The counts include the command word itself, so a missing or an extra argument gives the usage
  // text.
  const bool isInfo = std::strcmp(command, "info") == 0 && argc == 2;
  const bool isRaw = std::strcmp(command, "raw") == 0 && argc == 3;
  const bool isConvert = std::strcmp(command, "convert") == 0 && argc == 4;
  if (!isInfo && !isRaw && !isConvert) return usage();
  // The pools are sized before the Core starts: from the file's header,
  // bounded by the limit.
  std::vector<char> input;
  if (!readHostFile(argv[1], input)) return fail("'%s' cannot be read", argv[1]);
  uint32_t width = 0;
  uint32_t height = 0;
  if (!pngSize(input, width, height)) return fail("'%s' is not a PNG image the engine reads", argv[1]);
  const uint64_t need = poolBytesFor(width, height);
  const uint64_t limit = static_cast<uint64_t>(limitMib) << 20;
  // The message rounds up so that it never shows a need equal to the limit it exceeds: with a
  // limit of 40, the 1024 x 1024 image above is refused as needing 41 MiB.
  if (need > limit) {
    std::fprintf(stderr, "kwtool: '%s' (%u x %u) needs %llu MiB, above the limit of %ld MiB: out of memory\n", argv[1],
                 width, height, static_cast<unsigned long long>((need + (1u << 20) - 1) >> 20), limitMib);
    return 1;
  }
  kwMemoryStartupValues& memory = kwGetMemoryStartupValues();
  // The startup value is only ever raised, and this must happen before startObjectSystem, which
  // starts the Core with it.
  if (need > memory.defaultPoolSize) memory.defaultPoolSize = static_cast<size_t>(need);
  kwAllocationFailureCallback = &noteAllocationFailure;
  if (kwtool::startObjectSystem() != 0) return 1;
  Gfx::kwMetaImage::getClassMetaSafe();
  Gfx::kwPngSaver::getClassMetaSafe();
  auto* directory = static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  // Stays 1 when loadImage returns null, which has already printed the reason.
  int result = 1;
  if (Gfx::kwImage2* image = loadImage(directory, argv[1], input)) {
    if (isInfo) result = info(image);
    if (isRaw) result = raw(image, argv[2]);
    if (isConvert) result = convert(image, argv[2], argv[3]);
  }
  // The directory holds the image, so the image is not released on its own, and the release must
  // precede the shutdown.
  kwObjectRelease(directory);
  kwtool::stopObjectSystem();
  return result;
}
