/*
 * Finds natives by class and member name in a fixed array of constant tables, and turns a table
 * into the functions of a class's meta object when that class registers. The name lookups walk
 * constant data and take no lock. Attaching also records the pair of meta object and table in a
 * shared list under a mutex, and the reverse lookup searches that list newest first. The small
 * return helpers store a native's result and answer the exit code of a value.
 */
#include "script/system/native_tables.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "script/system/system_natives.h"

namespace DotNet {

namespace {

// In the order the classes register.
const NativeTable* const kTables[] = {
    &kRuntimeHelpersNatives, &kIEnumeratorNatives, &kIEnumerableNatives, &kAttributeUsageAttributeNatives,
    &kTypeNatives,           &kMemberInfoNatives,
    &kArrayNatives,          &kStringNatives,                  &kIDisposableNatives, &kUInt32Natives,
    &kUInt16Natives,         &kBooleanNatives,                 &kSingleNatives,  &kInt32Natives,
    &kInt16Natives,          &kObjectNatives,
    &kMulticastDelegateNatives, &kListNatives, &kEnumeratorNatives, &kKeyValuePairNatives, &kDictionaryNatives, &kDelegateNatives,
    &kActionNatives, &kFuncNatives,
};

}  // namespace

const NativeTable* const* getNativeTables(int* count) {
  *count = static_cast<int>(sizeof(kTables) / sizeof(kTables[0]));
  return kTables;
}

const NativeTable* findNativeTable(const char* className) {
  if (className == nullptr) return nullptr;
  for (const NativeTable* table : kTables) {
    if (std::strcmp(table->className, className) == 0) return table;
  }
  return nullptr;
}

int findNative(const char* className, const char* member, const char* parameters, const char** nativeName) {
  const NativeTable* table = findNativeTable(className);
  if (table == nullptr || member == nullptr) return -1;
  for (int i = 0; i < table->count; ++i) {
    const NativeEntry& entry = table->entries[i];
    if (std::strcmp(entry.member, member) != 0) continue;
    // Null parameters count as the empty list, so for Int32's ToString a null finds index 0 and
    // "string" finds index 1.
    if (std::strcmp(entry.parameters, parameters != nullptr ? parameters : "") != 0) continue;
    if (nativeName != nullptr) *nativeName = entry.name;
    return i;
  }
  return -1;
}

namespace {

std::mutex gAttachedMutex;
// Pairs are only ever appended. The meta pointers serve as keys and may outlive their objects, so
// they are compared and not followed.
std::vector<std::pair<const Core::kwMetaObject*, const NativeTable*>> gAttached;

}  // namespace

const NativeTable* attachedNativeTable(const Core::kwMetaObject* meta) {
  const std::lock_guard<std::mutex> lock(gAttachedMutex);
  // The newest first: a class registered again after a shut-down may sit
  // where an older one did.
  for (auto it = gAttached.rbegin(); it != gAttached.rend(); ++it) {
    // The search ends at the newest pair for this address even when the names differ: the address
    // then belongs to another class, and the answer is null.
    if (it->first == meta) return std::strcmp(it->second->className, meta->getName().c_str()) == 0 ? it->second : nullptr;
  }
  return nullptr;
}

void attachNatives(Core::kwMetaObject* meta, const NativeTable& table) {
  if (meta == nullptr || meta->getMetaFunctionCount() > 0 || table.count <= 0) return;
  {
    const std::lock_guard<std::mutex> lock(gAttachedMutex);
    gAttached.emplace_back(meta, &table);
  }
  // The trailing () zeroes all four words of each row; only word 0 is filled, with the native's
  // address.
  std::unique_ptr<uintptr_t[][4]> records(new uintptr_t[static_cast<size_t>(table.count)][4]());
  // One slot more than the entries keeps a null after the last name, since addMetaFunctions is
  // given no count: Boolean's two natives make three slots.
  std::vector<const char*> names(static_cast<size_t>(table.count) + 1, nullptr);
  for (int i = 0; i < table.count; ++i) {
    records[i][0] = reinterpret_cast<uintptr_t>(table.entries[i].function);
    names[static_cast<size_t>(i)] = table.entries[i].name;
  }
  meta->addMetaFunctions(records.get(), names.data());
}

int returnString(DotNetData* result, const Core::kwStringRef& text) {
  // A null result drops the value, and the exit code is the same.
  if (result != nullptr) *result = DotNetData(text);
  return kDotNetExitReturnValue;
}

int returnInt(DotNetData* result, int32_t value) {
  if (result != nullptr) result->setInt(value);
  return kDotNetExitReturnValue;
}

int returnUInt(DotNetData* result, uint32_t value) {
  if (result != nullptr) result->setUInt(value);
  return kDotNetExitReturnValue;
}

int returnBool(DotNetData* result, bool value) {
  if (result != nullptr) result->setBool(value);
  return kDotNetExitReturnValue;
}

int returnFloat(DotNetData* result, float value) {
  if (result != nullptr) result->setFloat(value);
  return kDotNetExitReturnValue;
}

}  // namespace DotNet
