// libFuzzer target: any bytes as a block archive, mounted from a memory
// file with its name table, every member it lists looked up and read whole
// and in parts (first byte, a stretch from a third in, the last byte), a
// few names it does not list looked up too, then unmounted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/archive/archive.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/object/containers/string_ref_list.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

constexpr uint32_t kLargestRead = 1u << 20;

// One blocking read of [offset, offset + size) of an open member.
void readPart(kwFileContext* context, kwFileDescriptor* file, uint64_t offset, uint32_t size) {
  if (size == 0) return;
  std::vector<uint8_t> buffer(size);
  if (kwFileWorkItem* read = context->read(file, buffer.data(), size, offset, true)) read->release();
}

// Opens the member by path and reads it whole and in parts.
void readMember(kwFileContext* context, const std::string& path) {
  kwFileDescriptor* file = nullptr;
  kwFileWorkItem* open = context->open(path.c_str(), kFileFlagRead, &file, true);
  const bool opened = open != nullptr && open->succeeded() && file != nullptr;
  kwObjectRelease(open);
  if (opened) {
    const uint64_t size = file->_size;
    const uint32_t whole = size < kLargestRead ? static_cast<uint32_t>(size) : kLargestRead;
    readPart(context, file, 0, whole);
    readPart(context, file, 0, 1);
    readPart(context, file, size / 3, 777);
    if (size > 0) readPart(context, file, size - 1, 1);
    readPart(context, file, size, 16);  // past the end
    kwObjectRelease(context->close(file, true));
  }
  kwObjectRelease(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  kwArchive::setMaxConcurrentReads(3);
  if (kwArchive::initializeBlockManager() != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  kwfuzz::MemoryFile image("ram:/fuzz_input.kwa", data, size);
  kwFileContext* context = kwFileContext::getInstance();
  if (!image.ok() || context == nullptr) return 0;
  kwArchive* archive = kwArchive::create();
  if (archive == nullptr) return 0;
  archive->_loadNameTable = true;
  if (archive->mount(image.path(), "Fuzz") == 0) {
    std::vector<std::string> names;
    if (const kwStringRefList* table = archive->getNameTable()) {
      for (int i = 0; i < table->getCount() && i < 64; ++i) names.push_back((*table)[i].c_str());
    }
    for (const char* other : {"missing.txt", "a", "levels/one.bin"}) names.push_back(other);
    for (const std::string& name : names) {
      archive->findFileInfo(name.c_str());
      archive->hasFile(("Fuzz:/" + name).c_str());
      readMember(context, "Fuzz:/" + name);
    }
    // Every listed member's block layout, as the reader walks it.
    for (uint32_t i = 0; i < archive->getFileCount() && i < 256; ++i) {
      const kwArchiveFileInfo* info = archive->getFileInfoTable() + i;
      kwArchiveBlockSpan span;
      for (uint32_t block = 0; block < 4; ++block) archive->getBlockSpan(info, block, &span);
    }
    archive->unmount();
  }
  archive->release();
  return 0;
}
