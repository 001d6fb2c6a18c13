/*
 * Sizes the framework's memory pools, creates them and reports on their use. The work has two
 * stages that share the static budget members: computeBudgets fills them and the Core's start-up
 * values before the Core makes its first pools, and createPools, run when the MemorySystem is
 * instantiated, applies the project settings and pushes two pool frames. After that the file-load
 * methods record how far the pools grew for each file. The reports and PoolFailureMark read the
 * counters that the pools keep themselves.
 */
#include "framework/memory/memory_system.h"

#include <cstdio>
#include <cstring>

#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/storage_object.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_frame_config.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_config.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/text/report.h"
#include "framework/app/device_system.h"
#include "framework/app/project_budgets.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/engine_services.h"

using namespace Core;

KW_REGISTER_CLASS(FileMemoryUsageRecord, KW_FIELDS_FileMemoryUsageRecord)
KW_REGISTER_CLASS(MemorySystem, KW_FIELDS_MemorySystem)

namespace {

constexpr size_t kMiB = 0x100000;

// The devices that run with the small temporary pool: the device system's
// low-memory rule.
bool isLowMemoryDeviceKind(int kind) { return DeviceSystem::isLowMemoryKind(kind); }

// The seven pools of the first frame, in creation order, with the budget
// that sizes each (project_budgets.h).
struct PoolSpec {
  // The id that the first frame binds to this pool and that kwGetMemoryPool later resolves.
  int id;
  const char* name;
  bool heap;  // heap pool; else a system pool
  uint32_t flags;
  // Points at the static budget member instead of holding a figure, so this constant table still
  // sees what computeBudgetsFor and the settings store at run time.
  size_t* budget;
  // Used twice: it can replace the computed budget, and its path is what the pool names when it
  // runs out.
  ProjectBudgets::Id setting;
};

// The pool names are repeated in kCoreBindings and tie an id to its pool, so a pool renamed here
// must be renamed there too. A row's position is also its index in the arrays that createPools
// fills.
const PoolSpec kPools[] = {
    {kPoolIdPyrewellPersistent, "PyrewellPersistent", true, 1, &MemorySystem::_persistentBudget,
     ProjectBudgets::kPersistentPool},
    {kPoolIdPyrewellTemporary, "PyrewellTemporary", true, 17, &MemorySystem::_temporaryBudget,
     ProjectBudgets::kTemporaryPool},
    {kPoolIdPyrewellImage, "PyrewellImage", false, 1, &MemorySystem::_imageBudget, ProjectBudgets::kImagePool},
    {kPoolIdPyrewellGeometry, "PyrewellGeometry", false, 1, &MemorySystem::_geometryBudget,
     ProjectBudgets::kGeometryPool},
    {kPoolIdPyrewellAudio, "PyrewellAudio", true, 17, &MemorySystem::_audioBudget, ProjectBudgets::kAudioPool},
    {kPoolIdPyrewellAudioVolatile, "PyrewellAudioVolatile", true, 17, &MemorySystem::_audioVolatileBudget,
     ProjectBudgets::kAudioVolatilePool},
    {kPoolIdPyrewellNetwork, "PyrewellNetwork", true, 17, &MemorySystem::_networkBudget, ProjectBudgets::kNetworkPool},
};

// The budget of a growing pool: at most what one pool can reach.
size_t growthBudget(ProjectBudgets::Id id) {
  const size_t wanted = ProjectBudgets::bytes(id);
  if (wanted <= kwHeapLargestPool) return wanted;
  // Too large a setting is cut down with a warning, not refused. The shift by 20 turns bytes into
  // MiB, so 0x4000000 prints as 64.
  kwReportWarning("MemorySystem: \"%s\" asks for %zu MiB; a pool holds at most %zu MiB.", ProjectBudgets::settingPath(id),
                  wanted >> 20, kwHeapLargestPool >> 20);
  return kwHeapLargestPool;
}

// A budget from the project settings, or the figure computed for the
// device when the settings hold none.
size_t settingOr(ProjectBudgets::Id id, size_t computed) {
  // Here -1 means that the settings hold no value. A stored 0 is therefore a real setting and
  // replaces the computed figure.
  const long long none = -1;
  const long long setting = ProjectBudgets::valueOr(id, none);
  return setting == none ? computed : ProjectBudgets::toBytes(id, setting);
}

// The Core's general ids that the first frame binds to framework pools, in
// binding order.
struct CoreBinding {
  int id;
  const char* pool;
};

// Several ids may share one pool. The vertex and image object ids go to the persistent pool, while
// kwPoolIdVertex and kwPoolIdImage go to the geometry and image pools.
const CoreBinding kCoreBindings[] = {
    {kwPoolIdDefault, "PyrewellPersistent"},     {kwPoolIdVisualContext, "PyrewellPersistent"},
    {kwPoolIdVertexObject, "PyrewellPersistent"}, {kwPoolIdImageObject, "PyrewellPersistent"},
    {kwPoolIdShader, "PyrewellPersistent"},       {kwPoolIdShaderBinary, "PyrewellPersistent"},
    {kwPoolIdTemporary, "PyrewellTemporary"},     {kwPoolIdImage, "PyrewellImage"},
    {kwPoolIdVertex, "PyrewellGeometry"},         {kwPoolIdAudio, "PyrewellAudio"},
    {kwPoolIdAudioVolatile, "PyrewellAudioVolatile"}, {kwPoolIdNetwork, "PyrewellNetwork"},
    {kwPoolIdVRAM, "PyrewellPersistent"},
};

// An id without a pool counts as 0 bytes, so a file record made while a pool is missing shows no
// growth for it.
size_t userAllocated(int id) {
  kwMemoryPool* pool = kwGetMemoryPool(id);
  return pool != nullptr ? pool->_userAllocated : 0;
}

size_t totalAllocated() {
  kwMemoryContext* context = kwMemoryContext::get();
  return context != nullptr ? context->getTotalAllocated() : 0;
}

// Creates a frame on the bootstrap pool, pushes it on the calling thread's
// stack, creates the pools and applies the bindings. 0 when all went well.
int buildFrame(kwMemoryContext* context, kwMemoryPoolConfig* const* configs, int configCount,
               kwMemoryFrameConfig* const* bindings, int bindingCount) {
  kwMemoryPoolFrame* frame = nullptr;
  if (context->createMemoryPoolFrame(&frame, kwGetMemoryPool(kwPoolIdBootstrap), 0) != 0) return 1;
  // The result is kept and tested after the release below, so the creation reference is dropped
  // whether or not the push worked.
  const int pushed = context->pushMemoryPoolFrame(frame);
  kwObjectRelease(frame);  // the thread's frame stack holds it
  if (pushed != 0) return 1;
  kwMemoryPoolList* pools = nullptr;
  int result = context->createPools(&pools, configs, configCount);
  // The bindings are applied even when createPools reported a failure. That failure is not lost,
  // since this step can change the result only to 1.
  if (context->applyFrameConfigs(bindings, bindingCount, pools) != 0) result = 1;
  kwObjectRelease(pools);  // the frame holds the pools it binds
  return result;
}

// Reads a reflected field of an object by name as text ("" without it).
kwStringRef fieldText(kwObject* object, const char* fieldName) {
  kwStringRef text;
  if (object == nullptr) return text;
  kwMetaField* field = object->getMeta()->getMetaFieldByName(fieldName);
  // The field turns its own value into text, so the caller needs no knowledge of its type;
  // writeTextureUsageCsv parses the width and height back with atoi.
  if (field != nullptr) field->getFieldString(text, object, nullptr);
  return text;
}

kwObject* objectField(kwObject* object, const char* fieldName) {
  if (object == nullptr) return nullptr;
  kwMetaField* field = object->getMeta()->getMetaFieldByName(fieldName);
  if (field == nullptr) return nullptr;
  // Reads the pointer straight from the object's memory at the field's offset, which holds only
  // for a field stored as a plain object pointer. No reference is added, so the result must not
  // outlive its owner's hold on it.
  return *reinterpret_cast<kwObject**>(reinterpret_cast<char*>(object) + field->_offset);
}

// An empty text counts as missing too, so a CSV column filled through this function is not left
// blank.
const char* orNull(const char* text) { return text != nullptr && text[0] != '\0' ? text : "(null)"; }

}  // namespace

// Takes a snapshot of every pool's failure count, indexed by table slot. Make the mark before the
// work to be watched: worstSince and rearmReports compare the counts of their own time with this
// snapshot.
PoolFailureMark::PoolFailureMark() {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr) return;
  const kwPoolIndexTable& table = context->getPoolTable();
  // Within this class kPools is a number, the most slots a mark can hold, and not the PoolSpec
  // table above. Pools in slots past it are not watched.
  for (int index = 0; index < table.size() && index < kPools; ++index) {
    const kwMemoryPool* pool = table.inUse(index) ? table.get(index) : nullptr;
    if (pool != nullptr) _counts[index] = pool->getFailedAllocationCount();
  }
}

// Finds the pool with the most failed allocations since the mark. If one pool went from 2 to 5 and
// another from 0 to 4, the second is returned with a count of 4. Without new failures the result
// is null and the count 0; a null count pointer is accepted.
kwMemoryPool* PoolFailureMark::worstSince(size_t* count) const {
  kwMemoryPool* worst = nullptr;
  size_t most = 0;
  kwMemoryContext* context = kwMemoryContext::get();
  if (context != nullptr) {
    const kwPoolIndexTable& table = context->getPoolTable();
    for (int index = 0; index < table.size() && index < kPools; ++index) {
      kwMemoryPool* pool = table.inUse(index) ? table.get(index) : nullptr;
      // This test must come before the subtraction: the difference is unsigned, and a count below
      // the snapshot would wrap to a huge number and win.
      if (pool == nullptr || pool->getFailedAllocationCount() <= _counts[index]) continue;
      const size_t failed = pool->getFailedAllocationCount() - _counts[index];
      // The comparison is strict, so on a tie the pool in the lower slot is kept.
      if (failed > most) {
        most = failed;
        worst = pool;
      }
    }
  }
  if (count != nullptr) *count = most;
  return worst;
}

void PoolFailureMark::rearmReports() const {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr) return;
  const kwPoolIndexTable& table = context->getPoolTable();
  for (int index = 0; index < table.size() && index < kPools; ++index) {
    kwMemoryPool* pool = table.inUse(index) ? table.get(index) : nullptr;
    // Only pools that failed since the mark have their report reset; the others keep their
    // reporting state.
    if (pool != nullptr && pool->getFailedAllocationCount() > _counts[index]) pool->resetFailureReport();
  }
}

void MemorySystem::computeBudgets() {
  computeBudgetsFor(kwDetectDevice(), kwGetCoreStartupValues().configurationProfile);
}

// Later steps overwrite earlier ones: common figures first, then the device's, then the profile's,
// and last the script pool's share on top of the persistent budget. It has to run before the Core
// makes its pools, because the start-up values written at the end are read at that point.
void MemorySystem::computeBudgetsFor(int deviceKind, const char* profileName) {
  // The Core's first pools are made before the Core reads its settings:
  // their sizes are the start-up budgets (the Static pool starts at 6 MiB
  // and grows up to its budget once the settings are read).
  _bootstrapBudget = ProjectBudgets::bytes(ProjectBudgets::kBootstrapPool);
  _staticBudget = 6 * kMiB;
  _stringBudget = ProjectBudgets::bytes(ProjectBudgets::kStringPool);
  _persistentBudget = 32 * kMiB;
  // The two sizes are 1.4 MiB and 3.1 MiB, rounded down to whole bytes.
  _temporaryBudget = isLowMemoryDeviceKind(deviceKind) ? 0x166666 : 0x319999;
  _networkBudget = 2 * kMiB;
  _dotNetBudget = 4 * kMiB;
  _audioVolatileBudget = 1 * kMiB;
  switch (deviceKind) {
    case KW_CORE_DEVICE_IPODTOUCH:
    case KW_CORE_DEVICE_IPODTOUCH2:
    case KW_CORE_DEVICE_IPHONE:
    // This group sets no persistent budget and so keeps the 32 MiB from above, which is more than
    // the next group gets.
    case KW_CORE_DEVICE_IPHONE3G:
      _imageBudget = 16 * kMiB;
      _geometryBudget = 2 * kMiB;
      _audioBudget = 2 * kMiB;
      break;
    case KW_CORE_DEVICE_IPODTOUCH3:
    case KW_CORE_DEVICE_IPODTOUCH4:
    case KW_CORE_DEVICE_IPHONE3GS:
    case KW_CORE_DEVICE_IPAD:
      _imageBudget = 25 * kMiB;
      _geometryBudget = 8 * kMiB;
      _audioBudget = 6 * kMiB;
      // Replaces the common 32 MiB; with the 4 MiB of the script pool added further down, the
      // persistent budget ends at 28 MiB.
      _persistentBudget = 24 * kMiB;
      _audioVolatileBudget = 1 * kMiB;
      break;
    // A device kind without a case of its own lands here and gets the largest image and audio
    // budgets.
    default:
      _imageBudget = 64 * kMiB;
      _geometryBudget = 8 * kMiB;
      _audioBudget = 14 * kMiB;
      break;
  }
  // The in-house editor client.
  if (profileName != nullptr && std::strcmp(profileName, "saffrelClient") == 0) {
    // Assigned before the script pool's share is added, so the result is 64 MiB. The image,
    // geometry and audio budgets stay those of the device.
    _persistentBudget = 60 * kMiB;
    _temporaryBudget = 64 * kMiB;
  }
  // The script pool lives inside the persistent pool.
  _persistentBudget += _dotNetBudget;

  // The Core itself makes just the bootstrap, static and string pools from these values. The other
  // budgets wait in the static members until createPools.
  kwMemoryStartupValues& memory = kwGetMemoryStartupValues();
  memory.bootstrapPoolSize = _bootstrapBudget;
  memory.staticPoolSize = _staticBudget;
  memory.stringPoolSize = _stringBudget;
  // The Static pool grows up to its budget once the settings are read.
  memory.staticPoolGrows = true;
  memory.defaultPoolClassName = "kwSystemMemoryPool";
  memory.memoryDebugFlags = kwMemoryDebugSentinels;
  kwGetCoreStartupValues().handleTableSize = 1024;
}

void MemorySystem::userInstantiate(bool fromFile) {
  kwTSingleton<MemorySystem>::userInstantiate(fromFile);
  // The table can be null; beginFileLoad and findFileRecord test for that, and no file is then
  // recorded.
  if (_fileMemoryUsage != nullptr) _fileMemoryUsage->setCapacity(256);
  // A failure is reported and no more: the instance stays in place, and code that asks for a pool
  // must be ready for null.
  if (createPools() != 0) kwReportError("MemorySystem: the framework memory pools could not all be created.");
}

void MemorySystem::userRelease() { kwTSingleton<MemorySystem>::userRelease(); }

// Returns 0 when all pools and bindings were made and non-zero otherwise. The two frames are
// pushed on the calling thread's stack, and later threads get them through the default frames set
// near the end.
int MemorySystem::createPools() {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr || !context->isActive()) return 1;
  // The configs are short-lived, so they come from the temporary pool. It is looked up before the
  // first frame is pushed, while the id still resolves to the pool bound earlier and not to
  // PyrewellTemporary.
  kwMemoryPool* configPool = kwGetMemoryPool(kwPoolIdTemporary);
  int result = 0;

  // The first frame: ids 44 to 50 and the Core ids bound to them.
  constexpr int kPoolCount = static_cast<int>(sizeof(kPools) / sizeof(kPools[0]));
  constexpr int kCoreCount = static_cast<int>(sizeof(kCoreBindings) / sizeof(kCoreBindings[0]));
  kwMemoryPoolConfig* configs[kPoolCount] = {};
  // The seven framework bindings come first and the thirteen Core bindings follow, 20 in all.
  kwMemoryFrameConfig* bindings[kPoolCount + kCoreCount] = {};
  // The persistent pool starts at its computed size and grows up to its
  // budget; the other pools are made at their budget.
  const size_t persistentLimit = growthBudget(ProjectBudgets::kPersistentPool);
  // The starting size may not exceed the growth limit: with a limit of 20 MiB, a computed 36 MiB
  // starts at 20.
  if (_persistentBudget > persistentLimit) _persistentBudget = persistentLimit;
  for (const PoolSpec& spec : kPools) {
    // Writes through the table's pointer, so the static members hold the final sizes from here on.
    // The persistent pool is left out because its setting is a growth limit and not a starting
    // size.
    if (spec.id != kPoolIdPyrewellPersistent) *spec.budget = settingOr(spec.setting, *spec.budget);
  }
  _dotNetBudget = settingOr(ProjectBudgets::kDotNetPool, _dotNetBudget);
  for (int i = 0; i < kPoolCount; ++i) {
    const PoolSpec& spec = kPools[i];
    // Kept in its own typed pointer because the growth limit set below belongs to the heap config;
    // it is null for a system pool.
    kwHeapMemoryPoolConfig* heap = spec.heap ? kwHeapMemoryPoolConfig::instantiateFromPool(configPool) : nullptr;
    configs[i] = spec.heap ? static_cast<kwMemoryPoolConfig*>(heap)
                           : static_cast<kwMemoryPoolConfig*>(kwSystemMemoryPoolConfig::instantiateFromPool(configPool));
    if (configs[i] == nullptr) {
      // The loop goes on to the next pool, but the result now keeps buildFrame from running with a
      // gap in the arrays.
      result = 1;
      continue;
    }
    kwMemoryPoolConfig::set(configs[i], spec.name, *spec.budget, kFrameworkPoolAlignment, spec.flags, nullptr);
    if (heap != nullptr && spec.id == kPoolIdPyrewellPersistent) heap->_growthLimit = persistentLimit;
    if (kwMemoryFrameConfig::create(&bindings[i], spec.id, spec.name, nullptr) != 0) result = 1;
  }
  for (int i = 0; i < kCoreCount; ++i) {
    // Core binding i goes into slot 7 + i: kwPoolIdDefault takes slot 7 and kwPoolIdVRAM slot 19.
    if (kwMemoryFrameConfig::create(&bindings[kPoolCount + i], kCoreBindings[i].id, kCoreBindings[i].pool, nullptr) != 0) {
      result = 1;
    }
  }
  if (result == 0) result = buildFrame(context, configs, kPoolCount, bindings, kPoolCount + kCoreCount);
  // The creation references are dropped before the early return below, so success and failure
  // share one clean-up.
  for (kwMemoryPoolConfig* config : configs) kwObjectRelease(config);
  for (kwMemoryFrameConfig* binding : bindings) kwObjectRelease(binding);
  if (result != 0) return result;

  // The second frame: the script pool, an alias inside the persistent one,
  // under its own id and the Core's "DotNet" id.
  kwMemoryPoolConfig* dotNet = nullptr;
  kwMemoryFrameConfig* dotNetBindings[2] = {};
  // The script pool names its parent by id, and the first frame is what binds that id, so the two
  // frames cannot change places. The chain stops at the first failure and leaves the later
  // bindings null.
  if (kwMemoryPoolConfig::create(&dotNet, kPoolIdPyrewellPersistent, "PyrewellDotNet", _dotNetBudget,
                                 kFrameworkPoolAlignment, 1) != 0 ||
      kwMemoryFrameConfig::create(&dotNetBindings[0], kPoolIdPyrewellDotNet, "PyrewellDotNet", nullptr) != 0 ||
      kwMemoryFrameConfig::create(&dotNetBindings[1], kwPoolIdDotNet, "PyrewellDotNet", "DotNet") != 0) {
    result = 1;
  }
  if (result == 0) result = buildFrame(context, &dotNet, 1, dotNetBindings, 2);
  kwObjectRelease(dotNet);
  for (kwMemoryFrameConfig* binding : dotNetBindings) kwObjectRelease(binding);

  // Threads created from now on resolve pool ids the same way.
  if (context->setDefaultFramesFromCurrentThread() != 0) result = 1;

  // Each pool's reports of exhaustion name the setting that sizes it; the
  // Static pool grows up to its budget from here on.
  for (const PoolSpec& spec : kPools) {
    if (kwMemoryPool* pool = kwGetMemoryPool(spec.id)) pool->setBudgetSetting(ProjectBudgets::settingPath(spec.setting));
  }
  if (kwMemoryPool* pool = kwGetMemoryPool(kPoolIdPyrewellDotNet)) {
    // The script pool has a setting of its own, but its memory is part of the persistent pool, so
    // a report of exhaustion points at the persistent setting.
    pool->setBudgetSetting(ProjectBudgets::settingPath(ProjectBudgets::kPersistentPool));
  }
  if (kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdString)) {
    pool->setBudgetSetting(ProjectBudgets::settingPath(ProjectBudgets::kStringPool));
  }
  if (kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic)) {
    // The type is checked because setGrowthLimit belongs to the heap pool. A Static pool of
    // another class keeps its size and is still given its setting's name.
    if (pool->isOfType(kwHeapMemoryPool::getClassMetaSafe())) {
      static_cast<kwHeapMemoryPool*>(pool)->setGrowthLimit(growthBudget(ProjectBudgets::kStaticPool));
    }
    pool->setBudgetSetting(ProjectBudgets::settingPath(ProjectBudgets::kStaticPool));
  }
  return result;
}

// Polls the debug menu. A chosen entry is carried out inside this call, so the texture table is
// completely written before update returns.
void MemorySystem::update() {
  EngineServices& services = getEngineServices();
  if (services.debugMenuOption("Pyrewell/Memory/Dump Memory Pools")) {
    kwAlwaysTrue(makeTimeStampedFileName("MemoryDump", "xml").c_str());
  }
  if (services.debugMenuOption("Pyrewell/Memory/Dump Texture Usage CSV")) writeTextureUsageCsv("TextureUsage.csv");
  // The string pool's and the handle manager's statistics print nothing in
  // this program.
  services.debugMenuOption("Pyrewell/Memory/Print String Statistics");
  if (services.debugMenuOption("Pyrewell/Memory/Print OHM Statistics")) {
    if (kwObjectHandleManager* manager = kwObjectHandleManager::findInstance()) manager->printStatistics();
  }
}

FileMemoryUsageRecord* MemorySystem::findFileRecord(const char* fileName) const {
  if (_fileMemoryUsage == nullptr || fileName == nullptr) return nullptr;
  // This reference ends with the function, and what keeps the returned record alive is the table.
  // The pointer is valid until endFileUnload removes the entry.
  kwSmartPointer<kwObject> value;
  if (!_fileMemoryUsage->lookup(kwStringRef(fileName), value)) return nullptr;
  // The cast holds because beginFileLoad puts nothing but FileMemoryUsageRecord objects into the
  // table.
  return static_cast<FileMemoryUsageRecord*>(value.get());
}

void MemorySystem::beginFileLoad(const char* fileName) {
  // A file that already has a record is left alone, so a repeated load cannot overwrite the growth
  // measured the first time.
  if (_fileMemoryUsage == nullptr || fileName == nullptr || findFileRecord(fileName) != nullptr) return;
  FileMemoryUsageRecord* record = FileMemoryUsageRecord::instantiateFromPool(nullptr);
  if (record == nullptr) return;
  // Until endFileLoad runs, these fields hold the pools' levels at the start of the load and not
  // yet the file's use. The counters cover whole pools, so whatever else allocates before the end,
  // such as another file loaded in between, is counted for this file as well.
  record->_persistentUsed = userAllocated(kPoolIdPyrewellPersistent);
  record->_dotNetUsed = userAllocated(kPoolIdPyrewellDotNet);
  record->_imageUsed = userAllocated(kPoolIdPyrewellImage);
  record->_geometryUsed = userAllocated(kPoolIdPyrewellGeometry);
  record->_audioUsed = userAllocated(kPoolIdPyrewellAudio);
  record->_networkUsed = userAllocated(kPoolIdPyrewellNetwork);
  record->_totalUsed = totalAllocated();
  const kwStringRef key(fileName);
  kwSmartPointer<kwObject> value(record);
  _fileMemoryUsage->insert(key, value, kwHashTraits<kwStringRef>::hash(key));
  record->release();  // the table holds it
}

void MemorySystem::endFileLoad(const char* fileName) {
  FileMemoryUsageRecord* record = findFileRecord(fileName);
  if (record == nullptr) return;
  // The first load to finish sees 0 and goes on to measure; later ones only raise the count.
  // Without this test a second call would subtract the measured growth from the current level.
  if (record->_loadCount++ != 0) return;
  // Turns each start level into growth: 28 MiB at the start and 31 MiB now leave 3 MiB. If 1 MiB
  // of that went to the script pool, the last step brings the persistent figure down to 2 MiB,
  // which is why _dotNetUsed must already be a difference by then.
  record->_persistentUsed = userAllocated(kPoolIdPyrewellPersistent) - record->_persistentUsed;
  record->_dotNetUsed = userAllocated(kPoolIdPyrewellDotNet) - record->_dotNetUsed;
  record->_imageUsed = userAllocated(kPoolIdPyrewellImage) - record->_imageUsed;
  record->_geometryUsed = userAllocated(kPoolIdPyrewellGeometry) - record->_geometryUsed;
  record->_audioUsed = userAllocated(kPoolIdPyrewellAudio) - record->_audioUsed;
  record->_networkUsed = userAllocated(kPoolIdPyrewellNetwork) - record->_networkUsed;
  record->_totalUsed = totalAllocated() - record->_totalUsed;
  // The script pool's bytes are also counted by the persistent pool.
  record->_persistentUsed -= record->_dotNetUsed;
}

void MemorySystem::endFileUnload(const char* fileName) {
  FileMemoryUsageRecord* record = findFileRecord(fileName);
  if (record == nullptr) return;
  // Two finished loads need two unloads before the record goes. A count of 1, or of 0 when the
  // load never reached endFileLoad, falls through to the removal.
  if (record->_loadCount > 1) {
    --record->_loadCount;
    return;
  }
  // The name cannot be null here, since a record was found for it. The hash has to be computed as
  // in beginFileLoad, or the entry would not be found.
  const kwStringRef key(fileName);
  _fileMemoryUsage->remove(key, kwHashTraits<kwStringRef>::hash(key));
}

// The image of each directory is found through the registry and read through
// its reflected fields, so this table needs no link to the image library.
void MemorySystem::writeTextureUsageCsv(const char* fileName) {
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return;
  // When the file cannot be opened, the function gives up without a message.
  if (file->open(fileName, kwFile::kModeWriteText) != 0) {
    kwObjectRelease(file);
    return;
  }
  static const char kHeader[] = "Texture File,Image File,Size,Compressed,Memory,Memory (bytes)\n";
  // One less than the array's size, to keep the terminating zero out of the file.
  file->write(kHeader, sizeof(kHeader) - 1);
  kwObjectStreamManager* manager = kwObjectStreamManager::findInstance();
  const kwMetaObject* imageMeta = kwFindMetaObject("kwImage2");
  // Without the stream manager, its directory table or a registered image class, the file consists
  // of the header alone.
  if (manager != nullptr && manager->_directoryPaths != nullptr && imageMeta != nullptr) {
    const kwStringInsensitiveNonRefObjectHashTable* table = manager->_directoryPaths;
    // Walks the raw slots of the hash table, so empty ones must be skipped and the rows come out
    // in table order, not sorted by path.
    for (int slot = 0; slot < table->getCapacity(); ++slot) {
      auto* directory = static_cast<kwObjectDirectory*>(table->getValues()[slot]);
      if (directory == nullptr) continue;
      // Takes the directory's first image. A directory without one gets no row, and any further
      // images are not listed.
      kwObject* image = directory->getObjectByType(imageMeta, 0);
      if (image == nullptr) continue;
      kwObject* format = objectField(image, "_format");
      const char* compressed = "Unknown";
      if (format != nullptr) {
        const kwStringRef text = fieldText(format, "_isCompressed");
        // Three spellings count as true and any other text, even the empty one of a missing field,
        // as "False". "Unknown" remains for an image without a format object.
        compressed = (text == kwStringRef("1") || text == kwStringRef("true") || text == kwStringRef("True")) ? "True"
                                                                                                           : "False";
      }
      char line[1024];
      // The column pointers lead into temporary strings, which live until the end of this
      // statement; moving one of them into a variable beforehand would leave it dangling.
      const int length = std::snprintf(
          line, sizeof(line), "%s,%s,%dx%d,%s,%s,%d\n", orNull(directory->getPath()), orNull(fieldText(image, "_name").c_str()),
          std::atoi(fieldText(image, "_width").c_str()), std::atoi(fieldText(image, "_height").c_str()), compressed,
          formatMemorySize(directory->_memoryUsage).c_str(), static_cast<int>(directory->_memoryUsage));
      // snprintf returns the length of the untruncated row, so 1500 is reduced to 1023, the
      // characters the buffer really holds. A negative result means a formatting error, and the
      // row is skipped.
      if (length > 0) file->write(line, static_cast<uint64_t>(std::min<int>(length, sizeof(line) - 1)));
    }
  }
  kwObjectRelease(file);  // closes it
}

// Picks the unit in powers of 1024 and keeps one decimal, except for plain bytes: 1023 gives "1023
// bytes", 1536 gives "1.5 KB" and 1572864 gives "1.5 MB". The unit is chosen before rounding, so
// 1048575 prints as "1024.0 KB".
kwStringRef MemorySystem::formatMemorySize(size_t bytes) {
  char text[32];
  if (bytes >= (size_t{1} << 30)) {
    std::snprintf(text, sizeof(text), "%.1f GB", static_cast<double>(static_cast<float>(bytes) / 1073741824.0f));
  } else if (bytes >= (size_t{1} << 20)) {
    std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(static_cast<float>(bytes) / 1048576.0f));
  } else if (bytes < 1024) {
    std::snprintf(text, sizeof(text), "%u bytes", static_cast<unsigned>(bytes));
  } else {
    std::snprintf(text, sizeof(text), "%.1f KB", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
  }
  return kwStringRef(text);
}

int MemorySystem::getMemoryUse(int kind) {
  // The position in this array is the kind number that scripts pass, so the order must not change.
  static const int kIds[] = {kPoolIdPyrewellTemporary, kPoolIdPyrewellImage, kPoolIdPyrewellGeometry,
                             kPoolIdPyrewellAudio};
  if (kind < 0 || kind > 3) return -1;
  kwMemoryPool* pool = kwGetMemoryPool(kIds[kind]);
  // A kind whose pool does not exist also answers -1, which sets it apart from a pool with nothing
  // allocated.
  return pool != nullptr ? static_cast<int>(pool->_totalAllocated) : -1;
}

// Lists every pool in the context's table, the Core's as well as the framework's. The lines should
// not be added up, because the script pool's bytes are counted in the persistent pool's line too.
void MemorySystem::printPoolReport() {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr) return;
  const kwPoolIndexTable& table = context->getPoolTable();
  for (int index = 0; index < table.size(); ++index) {
    if (!table.inUse(index)) continue;
    const kwMemoryPool* pool = table.get(index);
    if (pool == nullptr) continue;
    const size_t size = pool->_size;
    const size_t used = pool->_totalAllocated;
    const size_t peak = pool->_peakTotalAllocated;
    // Held at 0 when more is allocated than the recorded size, as the unsigned difference would
    // wrap.
    const size_t freeBytes = size > used ? size - used : 0;
    // The kB columns are whole-number divisions and round down: 1535 bytes show as 1 kB.
    kwOutput("%20s: Size: %9d (%6d kB)  Allocated: %9d (%6d kB)  Peak: %9d (%6d kB)  Free: %6d kB\n", pool->getName(),
             static_cast<int>(size), static_cast<int>(size / 1024), static_cast<int>(used),
             static_cast<int>(used / 1024), static_cast<int>(peak), static_cast<int>(peak / 1024),
             static_cast<int>(freeBytes / 1024));
  }
}
