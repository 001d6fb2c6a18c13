// The archive commands. Building reads the folder and writes the archive
// with plain POSIX (the tool's own arguments); listing and extracting mount
// the archive through the engine's storage: the archive's host folder
// becomes the program folder, so "host:/<file>" names it, and kwArchive
// reads it through the file context.

#include "tools/kwtool/archive_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_builder.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/io/media.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/threads/job_queue.h"

namespace {

using namespace Core;

// Returns the exit code for a malformed command, so a caller can print the help and leave in one
// statement.
int usage() {
  std::fprintf(stderr,
               "usage: kwtool archive build OUT.kwa DIR [--compression raw|deflate|lzma] [--unit U] [--flags F]\n"
               "                            [--big-endian] [--no-names]\n"
               "       kwtool archive list FILE\n"
               "       kwtool archive extract FILE PATH OUT\n");
  return 2;
}

// Takes the arguments after the verb: argv[0] is the archive to write and argv[1] the folder to
// read, so options start at index 2.
int build(int argc, char** argv) {
  if (argc < 2) return usage();
  kwArchiveBuildOptions options;
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    // Null when the option is the last argument. An option that needs a value then matches no
    // branch and ends in the usage message.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--compression") == 0 && value != nullptr) {
      if (std::strcmp(value, "raw") == 0) {
        options.compression = kArchiveCompressionNone;
      } else if (std::strcmp(value, "deflate") == 0) {
        options.compression = kArchiveCompressionDeflate;
      } else if (std::strcmp(value, "lzma") == 0) {
        options.compression = kArchiveCompressionLzma;
      } else {
        return usage();
      }
      // Steps over the value just used, which would otherwise be parsed as an option itself.
      ++i;
    } else if (std::strcmp(a, "--unit") == 0 && value != nullptr) {
      // Base 0 lets the prefix choose the radix: 4096 and 0x1000 give the same number, and a
      // leading 0 means octal.
      options.unit = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
      ++i;
    } else if (std::strcmp(a, "--flags") == 0 && value != nullptr) {
      options.flags = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
      ++i;
    } else if (std::strcmp(a, "--big-endian") == 0) {
      options.bigEndian = true;
    } else if (std::strcmp(a, "--no-names") == 0) {
      options.nameTable = false;
    } else {
      return usage();
    }
  }
  kwArchiveBuilder builder(options);
  // The short circuit keeps writeFile from running when the folder could not be added.
  if (builder.addFolder(argv[1]) != 0 || builder.writeFile(argv[0]) != 0) return 1;
  return 0;
}

// The engine services the reading commands need, started and stopped in
// order: memory, job queue, archive blocks, file context, the mounted
// archive.
class MountedArchive {
 public:
  // A constructor cannot return a failure here, so each failing step leaves _archive null and the
  // commands test archive() before anything else.
  explicit MountedArchive(const char* nativePath) {
    // An existing memory context is reused as it is; pools and frames are set up only for one
    // created here.
    kwMemoryContext* memory = kwMemoryContext::get();
    if (memory == nullptr) {
      memory = kwMemoryContext::create();
      if (memory == nullptr || memory->createInitialPools() != 0 || memory->activateFrames() != 0 ||
          memory->createDefaultFramePools() != 0) {
        std::fprintf(stderr, "kwtool: the memory context did not start\n");
        return;
      }
    }
    if (jqInit() == 0) {
      jqStart();
      // Remembered so that the destructor stops the queue only if it was started.
      _jobQueue = true;
    }
    kwArchive::setMaxConcurrentReads(3);
    kwArchive::initializeBlockManager();

    // The archive's folder is the program folder of the host media.
    std::string path = nativePath;
    const size_t slash = path.rfind('/');
    // Examples: "a/b.kwa" gives folder "a" and file "b.kwa", "/b.kwa" gives "/" and "b.kwa", and a
    // bare "b.kwa" gives "." and "b.kwa".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder and the default media are set before the first getInstance() call below, so they
    // are in place when the file context is obtained.
    kwSetProgramFolder(folder.c_str());
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    _context = kwFileContext::getInstance();
    if (_context == nullptr) {
      std::fprintf(stderr, "kwtool: the file context did not start\n");
      return;
    }
    _archive = kwArchive::create();
    // Set before mount so that the names are requested as the archive loads; list() prints them.
    _archive->_loadNameTable = true;
    const std::string enginePath = "host:/" + file;
    if (_archive->mount(enginePath.c_str(), "kwtoolArchive") != 0) {
      std::fprintf(stderr, "kwtool: '%s' is not a readable block archive\n", nativePath);
      _archive->release();
      // Cleared after the release, so the destructor does not unmount or release the archive a
      // second time.
      _archive = nullptr;
    }
  }
  // Undoes the constructor in reverse: the archive goes before the file context it was mounted
  // through, and the job queue goes last.
  ~MountedArchive() {
    if (_archive != nullptr) {
      _archive->unmount();
      _archive->release();
    }
    if (_context != nullptr) kwFileContext::releaseInstance();
    kwArchive::shutdownBlockManager();
    if (_jobQueue) {
      jqStop();
      jqShutdown();
    }
  }
  // A copy would tear down the same archive and services twice.
  MountedArchive(const MountedArchive&) = delete;
  MountedArchive& operator=(const MountedArchive&) = delete;

  kwArchive* archive() const { return _archive; }
  kwFileContext* context() const { return _context; }

 private:
  kwFileContext* _context = nullptr;
  kwArchive* _archive = nullptr;
  bool _jobQueue = false;
};

int list(int argc, char** argv) {
  if (argc != 1) return usage();
  MountedArchive mounted(argv[0]);
  kwArchive* archive = mounted.archive();
  if (archive == nullptr) return 1;
  const uint32_t n = archive->getFileCount();
  const kwStringRefList* names = archive->getNameTable();
  // Names are used only when there is one for each file, because the loop indexes both tables with
  // the same i. Otherwise the file ids are printed in hex.
  const bool named = names != nullptr && names->getCount() == static_cast<int>(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t size = archive->getFileInfoTable()[i]._size;
    if (named) {
      std::printf("%s %u\n", (*names)[static_cast<int>(i)].c_str(), size);
    } else {
      std::printf("%08x %u\n", archive->getFileIdTable()[i], size);
    }
  }
  return 0;
}

int extract(int argc, char** argv) {
  if (argc != 3) return usage();
  // Destroyed on return, after the paths below have released the file, so the archive outlives the
  // descriptors opened from it.
  MountedArchive mounted(argv[0]);
  kwArchive* archive = mounted.archive();
  if (archive == nullptr) return 1;
  kwFileContext* context = mounted.context();
  // The archive's own name serves as the leading path component, followed by the member path as
  // the user typed it.
  const std::string member = std::string(archive->getName()) + "/" + argv[1];
  kwFileDescriptor* file = nullptr;
  kwFileWorkItem* open = context->open(member.c_str(), kFileFlagRead, &file, true);
  // The device comparison rejects a file that the context resolved somewhere other than this
  // archive.
  const bool opened = open != nullptr && open->succeeded() && file != nullptr && file->getDevice() == archive;
  // The outcome is already held in opened, so the work item is not needed past this point.
  kwObjectRelease(open);
  if (!opened) {
    std::fprintf(stderr, "kwtool: '%s' is not in the archive\n", argv[1]);
    kwObjectRelease(file);
    return 1;
  }
  // The member streams through the engine's block reads in pieces of a
  // fixed size: a damaged archive that declares a huge member costs no
  // more memory than a sound one. A failed extract leaves no output.
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "kwtool: cannot create '%s'\n", argv[2]);
    kwObjectRelease(context->close(file, true));
    file->release();
    return 1;
  }
  constexpr uint32_t kPiece = 64 * 1024;
  std::vector<uint8_t> piece(kPiece);
  const uint64_t size = file->_size;
  bool readOk = true;
  bool written = true;
  // A member of 150000 bytes is read as 65536, 65536 and 18928. An empty member skips the loop and
  // yields an empty output file.
  for (uint64_t at = 0; readOk && written && at < size; at += kPiece) {
    // The comparison is made in 64 bits, so the narrowed value never exceeds kPiece.
    const uint32_t n = static_cast<uint32_t>(size - at < kPiece ? size - at : kPiece);
    kwFileWorkItem* read = context->read(file, piece.data(), n, at, true);
    // A short read counts as a failure even if the work item succeeded.
    readOk = read != nullptr && read->succeeded() && read->getBytesProcessed() == n;
    kwObjectRelease(read);
    if (readOk) written = std::fwrite(piece.data(), 1, n, out) == n;
  }
  kwObjectRelease(context->close(file, true));
  file->release();
  // fclose stands first so that it runs even after a failed write; it also reports errors from
  // flushing buffered data.
  written = std::fclose(out) == 0 && written;
  if (!readOk || !written) {
    // The stream is already closed here, so the partial file can be removed.
    std::remove(argv[2]);
    if (!readOk) {
      std::fprintf(stderr, "kwtool: reading '%s' failed (the archive is damaged)\n", argv[1]);
    } else {
      std::fprintf(stderr, "kwtool: cannot write '%s'\n", argv[2]);
    }
    return 1;
  }
  return 0;
}

}  // namespace

// Each command receives the arguments after its verb, so its argv[0] is its first operand.
int kwtoolArchiveCommand(int argc, char** argv) {
  if (argc < 1) return usage();
  const char* verb = argv[0];
  if (std::strcmp(verb, "build") == 0) return build(argc - 1, argv + 1);
  if (std::strcmp(verb, "list") == 0) return list(argc - 1, argv + 1);
  if (std::strcmp(verb, "extract") == 0) return extract(argc - 1, argv + 1);
  return usage();
}
