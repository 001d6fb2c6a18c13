#pragma once

#include <cstddef>

#include "core/object/containers/singleton.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

namespace Core {
class kwStringObjectHashTable;
}

// The framework's memory pools, their budgets and the per-file memory-use
// records.
//
// Before the Core starts, computeBudgets sizes the framework pools for the
// device at hand and replaces the Core's own start-up sizes. Creating the
// singleton (right after the Core starts) makes the eight framework pools
// and binds them, and most of the Core's general pool ids, in two new pool
// frames that become the default frames of later threads, so engine,
// framework and game allocations all land in budgeted pools:
//
//   id  name                    kind                       flags
//   44  "PyrewellPersistent"    heap                       sentinels
//   45  "PyrewellTemporary"     heap                       sentinels, locked
//   46  "PyrewellImage"         system                     sentinels
//   47  "PyrewellGeometry"      system                     sentinels
//   48  "PyrewellAudio"         heap                       sentinels, locked
//   49  "PyrewellAudioVolatile" heap                       sentinels, locked
//   50  "PyrewellNetwork"       heap                       sentinels, locked
//   51  "PyrewellDotNet"        alias over id 44           sentinels
//
// The four pools without a lock (44, 46, 47, 51) get one when multithreaded
// rendering starts. Every pool is aligned to at least 16 bytes: blocks hold
// 64-bit pointers and atomics (the budgets keep the figures of the 32-bit
// devices they were made for).
//
// Main thread only, except that allocations go through the pools' own
// locking.

// The framework's pool ids (after the Core's 43).
enum PyrewellPoolId : int {
  kPoolIdPyrewellPersistent = 44,
  kPoolIdPyrewellTemporary = 45,
  kPoolIdPyrewellImage = 46,
  kPoolIdPyrewellGeometry = 47,
  kPoolIdPyrewellAudio = 48,
  kPoolIdPyrewellAudioVolatile = 49,
  kPoolIdPyrewellNetwork = 50,
  kPoolIdPyrewellDotNet = 51,
};

// The smallest alignment a framework pool is made with.
constexpr int kFrameworkPoolAlignment = 16;

// What one loaded file left in the pools. Until the first load of the file
// completes, the six pool fields and _totalUsed hold the pools' counts at the
// start of that load; afterwards the differences.
#define KW_FIELDS_FileMemoryUsageRecord(F) \
  F(_persistentUsed, kwSizeTypeMetaField)  \
  F(_dotNetUsed, kwSizeTypeMetaField)      \
  F(_imageUsed, kwSizeTypeMetaField)       \
  F(_geometryUsed, kwSizeTypeMetaField)    \
  F(_audioUsed, kwSizeTypeMetaField)       \
  F(_networkUsed, kwSizeTypeMetaField)     \
  F(_totalUsed, kwSizeTypeMetaField)       \
  F(_loadCount, kwIntMetaField)

class FileMemoryUsageRecord : public Core::kwObject {
  KW_CLASS(FileMemoryUsageRecord, Core::kwObject, KW_FIELDS_FileMemoryUsageRecord)
  FileMemoryUsageRecord() = default;

  size_t _persistentUsed = 0;  // "PyrewellPersistent" bytes, without those of "PyrewellDotNet"
  size_t _dotNetUsed = 0;      // "PyrewellDotNet"
  size_t _imageUsed = 0;       // "PyrewellImage"
  size_t _geometryUsed = 0;    // "PyrewellGeometry"
  size_t _audioUsed = 0;       // "PyrewellAudio"
  size_t _networkUsed = 0;     // "PyrewellNetwork"
  size_t _totalUsed = 0;       // change of the total allocated bytes of every pool
  int _loadCount = 0;          // completed loads of the file not yet unloaded
};

// The failed allocations of every pool at one moment (a load's start);
// afterwards, which pool has failed since. Main thread.
class PoolFailureMark {
 public:
  PoolFailureMark();
  // The pool with the most failed allocations since the mark (null when
  // none failed), and how many in *count.
  Core::kwMemoryPool* worstSince(size_t* count) const;
  // Lets each pool that failed since the mark report its next failure
  // again (a load that did not fit was undone).
  void rearmReports() const;

 private:
  static constexpr int kPools = 128;
  size_t _counts[kPools] = {};
};

// A budget: a class-wide 64-bit size.
#define KW_MEMORY_BUDGET(F, name)                                                                        \
  F(name, kwStaticMetaField,                                                                             \
    kwFieldStep<kwStaticMetaField>{&kwStaticStorage<&MemorySystem::name, &MemorySystem::_classMeta, kwSizeTypeMetaField>})

#define KW_FIELDS_MemorySystem(F)                                                                        \
  F(_fileMemoryUsage, kwObjectRefMetaField, kwRefersTo<kwStringObjectHashTable>(), kwConstruct())       \
  KW_MEMORY_BUDGET(F, _bootstrapBudget) \
  KW_MEMORY_BUDGET(F, _staticBudget) \
  KW_MEMORY_BUDGET(F, _stringBudget) \
  KW_MEMORY_BUDGET(F, _persistentBudget) \
  KW_MEMORY_BUDGET(F, _temporaryBudget) \
  KW_MEMORY_BUDGET(F, _dotNetBudget) \
  KW_MEMORY_BUDGET(F, _imageBudget) \
  KW_MEMORY_BUDGET(F, _geometryBudget) \
  KW_MEMORY_BUDGET(F, _audioBudget) \
  KW_MEMORY_BUDGET(F, _audioVolatileBudget) \
  KW_MEMORY_BUDGET(F, _networkBudget)

class MemorySystem : public Core::kwTSingleton<MemorySystem> {
  KW_CLASS_VIA(MemorySystem, Core::kwSingleton, Core::kwTSingleton<MemorySystem>, KW_FIELDS_MemorySystem)
  MemorySystem() = default;

  // Fills the budgets for the detected device kind and the Core's start-up
  // memory settings. Runs before the Core starts.
  static void computeBudgets();
  // The same for a given device kind and configuration profile (tests, and
  // start-up after it found the device).
  static void computeBudgetsFor(int deviceKind, const char* profileName);

  // Publishes the singleton, sizes the file table and builds and binds the
  // pools.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // The debug menu's memory entries (end of every frame).
  void update();
  // The file-load tracker's start and end, the file-unload tracker's end.
  void beginFileLoad(const char* fileName);
  void endFileLoad(const char* fileName);
  void endFileUnload(const char* fileName);
  // The record of a file name, or null.
  FileMemoryUsageRecord* findFileRecord(const char* fileName) const;

  // Writes the texture-usage table of every loaded directory; nothing when
  // the file does not open.
  static void writeTextureUsageCsv(const char* fileName);
  // "1023 bytes", "1.0 KB", "1.5 MB", "1.5 GB" (single-precision division),
  // interned.
  static Core::kwStringRef formatMemorySize(size_t bytes);
  // Shut-down after the Core: nothing to do.
  static void shutdown() {}

  // Total allocated bytes of the pool of a script memory kind: 0
  // "PyrewellTemporary", 1 "PyrewellImage", 2 "PyrewellGeometry", 3
  // "PyrewellAudio"; -1 for any other kind.
  static int getMemoryUse(int kind);
  // One line per registered pool: size, allocated, peak and free bytes.
  static void printPoolReport();

  Core::kwStringObjectHashTable* _fileMemoryUsage = nullptr;  // counted; file name -> FileMemoryUsageRecord

  // The budgets in bytes, computed once before the Core starts.
  inline static size_t _bootstrapBudget = 0;
  inline static size_t _staticBudget = 0;
  inline static size_t _stringBudget = 0;
  inline static size_t _persistentBudget = 0;
  inline static size_t _temporaryBudget = 0;
  inline static size_t _dotNetBudget = 0;
  inline static size_t _imageBudget = 0;
  inline static size_t _geometryBudget = 0;
  inline static size_t _audioBudget = 0;
  inline static size_t _audioVolatileBudget = 0;
  inline static size_t _networkBudget = 0;

 private:
  int createPools();
};
