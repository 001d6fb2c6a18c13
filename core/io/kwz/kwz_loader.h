#pragma once

#include <cstdint>
#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_format.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/io/objects/object_loader.h"
#include "core/object/containers/memory_block.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The KWZ loader: a state machine that each update advances as far as the
// finished reads allow, so that a load runs without blocking while the file
// context reads in the background.
//
//   Idle -> Opening -> Opened -> ReadingHeader -> ReadHeader
//        -> ReadingSections -> ReadSections -> Finished
//   any failure -> Failed; Aborting -> Failed once its reads are done.
//
// The header read checks magic, version and the data platform 4; then the
// fixup block and every non-empty, non-"MetaData" section are read at once
// into blocks of their own (the section's pool, chosen by name). At
// ReadSections the decoder (kwz_decoder.h) builds the objects; the section
// memory is freed when decoding ends, because the decoded objects own their
// storage on this host. The directory keeps every decoded object in its
// `_debugObjects` list, so that its reset and unload release them through
// their counts.
//
// Every file offset and size of the header is checked against the file's
// size before a read is issued, and a read that returns fewer bytes than it
// asked for fails the load.
//
// Dependencies (TDEP) load through the object stream manager (as the
// binary reader loads its own) and become dependencies of the directory;
// names of their objects (EXNM) resolve among them.
//
// Registered fields: those of the loader's own state that are held as the
// registered kinds hold them (names, flags, the header buffer, the state,
// the open file and its work item, the directory being filled, the loading
// pool). First form: the lists of the fixup passes (vtables, strings,
// externals, memory handles, named externals, loaded sections, section work
// items, dependencies, debug objects), the fixup block, the type names and
// the resolver sets and context stay plain members of the decoder and the
// loader and are not registered, so the loader's field list holds the
// registered fields in their order without those.

namespace Core {

class kwFileDescriptor;
class kwFileWorkItem;
class kwMemoryPool;
class kwObjectDirectory;

#define KW_FIELDS_kwKWZLoader(F)                                                                  \
  F(_fileName, kwStringMetaField)                                                                 \
  F(_rootAllObjects, kwBoolMetaField)                                                             \
  F(_header, kwRawRefMetaField)                                                                   \
  F(_state, kwEnumMetaField, kwEnumOf{&getKWZLoaderStateMetaEnum})                                \
  F(_file, kwObjectRefMetaField, kwRefersTo<kwFileDescriptor>())                                  \
  F(_fileWorkItem, kwObjectRefMetaField, kwRefersTo<kwFileWorkItem>())                            \
  F(_output, kwObjectRefMetaField, kwRefersTo<kwObjectDirectory>())                               \
  F(_loadingPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotCounted())               \
  F(_memPoolSuffix, kwStringMetaField)                                                            \
  F(_assertObjectLifetimes, kwBoolMetaField, kwNotPersistent())                                   \
  F(_dependenciesLoaded, kwBoolMetaField)                                                         \
  F(_discardObjectNames, kwBoolMetaField)

class kwKWZLoader : public kwObject {
  KW_CLASS(kwKWZLoader, kwObject, KW_FIELDS_kwKWZLoader)
 public:
  enum State : int32_t {
    kStateIdle = 0,
    kStateOpening = 1,
    kStateOpened = 2,
    kStateReadingHeader = 3,
    kStateReadHeader = 4,
    kStateReadingSections = 5,
    kStateReadSections = 6,
    kStateFinished = 7,
    kStateAborting = 8,
    kStateFailed = 9,
  };

  kwKWZLoader() = default;
  void userRelease() override;

  // Starts a load of path into directory; runs the first update.
  int start(const char* path, kwObjectDirectory* directory, kwBlockingType blocking, kwMemoryPool* pool);
  // 0 while the load goes on or when it finished; 1 when it failed (state
  // kStateFailed, every resource released).
  int update(kwBlockingType blocking);
  State getState() const { return _state; }

  kwStringRef _fileName;
  bool _rootAllObjects = false;
  bool _assertObjectLifetimes = false;
  bool _discardObjectNames = false;
  kwStringRef _memPoolSuffix;            // tried on every section's pool name first
  kwMemoryPool* _loadingPool = nullptr;  // replaces the Default pool for sections
  kwReferenceResolverSet* _referenceResolverSet = nullptr;  // not counted

 private:
  int readSections(bool blocking);
  int waitForReads(bool blocking, bool* done);
  int buildOutput();
  bool dependencyLoading() const;
  int loadDependencies(bool blocking);
  void cleanup();

  bool _dependenciesLoaded = false;  // the TDEP loads have been issued
  State _state = kStateIdle;
  uint8_t* _header = nullptr;  // kwKWZHeaderSize bytes in the loader's pool
  kwKWZHeader _parsed;
  kwMemory _fixupSections;
  kwFileDescriptor* _file = nullptr;
  kwFileWorkItem* _fileWorkItem = nullptr;
  std::vector<kwFileWorkItem*> _workItemSections;  // null for empty sections
  std::vector<uint32_t> _sectionSizes;
  std::vector<kwMemory> _loadedData;               // one block per loaded section
  std::vector<kwMemoryPool*> _loadedPools;
  kwObjectDirectory* _output = nullptr;            // counted
  kwKWZLoadResult _result;
};

class kwKWZObjectLoader : public kwObjectLoader {
  KW_CLASS(kwKWZObjectLoader, kwObjectLoader, KW_NO_FIELDS)
 public:
  kwKWZObjectLoader() = default;
  int read(kwObjectDirectory* directory, const char* path, kwBlockingType blocking,
           const kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "kwz"; }
  const char* getName() const override { return "Kilnworks Platform"; }
  const char* getPlatformName() const override { return "Kilnworks"; }
  bool testFileMemory(const void* memory, uint32_t size) const override {
    return size >= 4 && kwKWZLoad32(memory) == kwKWZMagic;
  }
  uint32_t getTestFileMemorySize() const override { return 4; }
  int updateRead(kwObjectDirectory* directory, kwBlockingType blocking) override;
};

// Registers the loader classes (the object loader enters the loader table
// as it registers).
void kwRegisterKWZClasses();

}  // namespace Core
