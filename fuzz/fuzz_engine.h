#pragma once

// What the engine's fuzz targets share: the Core started once, as the tool
// starts it; reports kept quiet; inputs placed as memory files; and the uses
// of what a load gave, as a user of the files makes them (every object and
// container walked and printed, the directory written as KWX text and in
// every object-file form, the binary form read back). Faults of damaged
// input hide in those uses rather than in the decode.
//
// Reports are dropped; with KW_FUZZ_VERBOSE set in the environment they are
// printed (for a look at what a reproducer does).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/storage_catalogue.h"
#include "core/object/containers/hash_table.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "core/utils/utils_registration.h"

namespace kwfuzz {

inline bool verbose() {
  static const bool on = std::getenv("KW_FUZZ_VERBOSE") != nullptr;
  return on;
}

inline int quietReport(int, const char*) { return 0; }
inline void quietOutput(const char*) {}
inline void noBreak() {}

// Starts the Core once per process with the storage services, the engine
// utilities' classes and the object-file classes; aborts when it cannot.
inline void startEngine() {
  static const bool started = [] {
    if (!verbose()) {
      Core::kwSetReportCallback(&quietReport);
      Core::kwSetSystemLogSink(&quietOutput);
    }
    Core::kwSetDebugBreakHook(&noBreak);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    if (!Core::kwIsObjectSystemActive() || Utils::kwRegisterUtilsClasses() != 0) {
      std::fprintf(stderr, "fuzz: the Core could not be started\n");
      std::abort();
    }
    Core::kwRegisterStorageCatalogue();
    Core::kwRegisterKWBClasses();
    Core::kwRegisterKWXClasses();
    Core::kwRegisterKWZClasses();
    // The settings may have put the report callback back.
    if (!verbose()) Core::kwSetReportCallback(&quietReport);
    return true;
  }();
  (void)started;
}

// The input as a memory file of the file context for the scope.
class MemoryFile {
 public:
  MemoryFile(const char* path, const uint8_t* data, size_t size) : _path(path), _bytes(data, data + size) {
    if (_bytes.empty()) _bytes.push_back(0);  // a memory file needs a block; the size stays 0
    Core::kwFileContext* context = Core::kwFileContext::getInstance();
    _added = context != nullptr &&
             context->addMemoryFile(_path.c_str(), _bytes.data(), static_cast<uint32_t>(size), true) == 0;
  }
  ~MemoryFile() {
    if (!_added) return;
    if (Core::kwFileContext* context = Core::kwFileContext::getExistingInstance()) {
      context->removeMemoryFile(_path.c_str());
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool ok() const { return _added; }
  const char* path() const { return _path.c_str(); }

 private:
  std::string _path;
  std::vector<uint8_t> _bytes;
  bool _added = false;
};

// The bytes of an engine file (empty when it does not read).
inline std::vector<char> readEngineFile(const char* path) {
  std::vector<char> bytes;
  Core::kwFile file;
  if (file.open(path, Core::kwFile::kModeRead) != 0) return bytes;
  bytes.resize(static_cast<size_t>(file.getSize()));
  if (file.read(bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
  file.close();
  return bytes;
}

inline void removeEngineFile(const char* path) {
  if (Core::kwFileContext* context = Core::kwFileContext::getExistingInstance()) context->removeMemoryFile(path);
}

// Every slot of a hash table in its text form; other references are only
// followed.
inline int walkReference(Core::kwObject* object, Core::kwMetaField* field, void*) {
  if (field != nullptr || object == nullptr) return 0;
  if (object->isOfType(Core::kwHashTable::getClassMetaSafe())) {
    auto* table = static_cast<Core::kwHashTable*>(object);
    Core::kwStringRef text;
    for (int i = 0; i < table->getCapacity(); ++i) {
      if (!table->isValid(i)) continue;
      table->getElementText(text, Core::kwHashSide::kKeys, i);
      table->getElementText(text, Core::kwHashSide::kValues, i);
    }
  }
  return 0;
}

// Every field of the object in its text form (what a dump shows), and what
// it reaches.
inline void useObject(Core::kwObject* object) {
  if (object == nullptr) return;
  object->traverseReferences(&walkReference, nullptr, nullptr);
  Core::kwMetaObject* meta = object->getMeta();
  Core::kwStringRef text;
  for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field->getStatic()) continue;
    field->getFieldString(text, object, nullptr);
  }
}

// What the tool does with a loaded directory: every object used, the
// directory written in every object-file form, and the binary form read
// back into a directory of its own and used too.
inline void useLoaded(Core::kwObjectDirectory* directory) {
  // An empty directory writes the same files every time.
  if (directory == nullptr || directory->getObjectCount() == 0) return;
  for (int i = 0; i < directory->getObjectCount(); ++i) useObject(directory->getObject(i));
  for (const char* extension : {"kwx", "kwb", "kwz"}) {
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    if (saver == nullptr) continue;
    const std::string path = std::string("ram:/fuzz_written.") + extension;
    if (saver->write(directory, path.c_str(), nullptr) == 0 && std::string(extension) == "kwb") {
      Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("kwb");
      auto* again = static_cast<Core::kwObjectDirectory*>(
          Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
      if (loader != nullptr && again != nullptr && loader->read(again, path.c_str(), Core::kBlocking, nullptr) == 0) {
        for (int i = 0; i < again->getObjectCount(); ++i) useObject(again->getObject(i));
      }
      Core::kwObjectRelease(again);
    }
    removeEngineFile(path.c_str());
  }
}

// A fresh directory with one reference for the caller.
inline Core::kwObjectDirectory* newDirectory() {
  return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
}

}  // namespace kwfuzz
