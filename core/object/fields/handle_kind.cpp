#include "core/object/fields/handle_kind.h"

#include <cstring>

#include "core/object/fields/directory_services.h"
#include "core/object/handles/handle_name.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/raw_swap.h"
#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwHandleMetaField, KW_FIELDS_kwHandleMetaField)
KW_REGISTER_CLASS(kwHandleArrayMetaField, KW_FIELDS_kwArrayKind)

// One kwHandle | one pointer word in platform files | 8 raw bytes (two
// words) per handle, written by the kind | its own text form.
const kwKindLayout kwHandleLayout{sizeof(kwHandle), alignof(kwHandle), 4, 1, 4, 8, kwRawForm::kOwn, nullptr, nullptr,
                                  nullptr};

namespace {

kwHandle* handlesAt(void* values) { return static_cast<kwHandle*>(values); }

// The record pointer of a handle slot, read without touching its count.
kwHandle::Data* recordOf(const kwHandle* handle) { return handle->getRawData(); }

// Stores a counted copy of source into the slot, releasing what it held.
void storeCopy(kwHandle* slot, const kwHandle* source) {
  if (slot == source) return;
  *slot = *source;
}

// The text of a name part in the directory's handle-name strings, entered
// under its hash.
void enterName(kwDirectory* directory, const kwName& name) {
  if (name.getText() != nullptr && name.getHash() != 0) kwDirectoryAddHandleString(directory, name.getHash(), name.getString());
}

kwName nameOfHash(kwDirectory* directory, uint32_t hash) {
  kwName name;
  if (hash == 0) return name;
  const kwStringRef* text = kwDirectoryFindHandleString(directory, hash);
  if (text != nullptr && !text->isEmpty()) {
    name.setString(*text);
    // A stored text that no longer hashes to its key still names the key.
    if (name.getHash() != hash) name.setHash(hash);
  } else {
    name.setHash(hash);
  }
  return name;
}

}  // namespace

// ---- The meta field object itself ----

void kwHandleMetaField::releaseDefault() {
  void* storage = getDefault();
  if (storage == nullptr) return;
  kwHandle* handles = handlesAt(storage);
  for (int i = 0; i < getArrayCount(); ++i) handles[i].release();
}

void kwHandleMetaField::userRelease() {
  releaseDefault();
  kwMetaField::userRelease();
}

void kwHandleMetaField::userDeepCopy(kwObject* source) {
  kwMetaField::userDeepCopy(source);
  // The copied inline default is one more holder of its record.
  if (getArrayCount() == 1) {
    void* storage = getDefault();
    if (storage != nullptr && storage != static_cast<kwHandleMetaField*>(source)->getDefault()) {
      kwHandle::Data* record = recordOf(handlesAt(storage));
      if (record != nullptr) record->addRef();
    }
  }
}

void kwHandleMetaField::userShallowCopy(kwObject* source) { userDeepCopy(source); }

void kwHandleMetaField::setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta) {
  kwEnsurePlaceholderMeta(cell, metaMeta);
  _metaObject = *cell;
}

void kwHandleMetaField::setDefault(const void* value) {
  const int count = getArrayCount();
  // Take the previous default handles out before the storage is re-sized
  // (an inline default is cleared by it).
  kwHandle previous[8];
  kwHandle* kept = count <= 8 ? previous : nullptr;
  void* storage = getDefault();
  if (storage != nullptr && kept != nullptr) {
    std::memcpy(static_cast<void*>(kept), storage, sizeof(kwHandle) * static_cast<size_t>(count));
    std::memset(storage, 0, sizeof(kwHandle) * static_cast<size_t>(count));
  } else if (storage != nullptr) {
    releaseDefault();
  }
  if (value == nullptr) return;  // the kept handles are released on return
  kwMetaField::setDefault(static_cast<const void*>(nullptr));
  storage = getDefault();
  if (storage == nullptr) return;
  std::memset(storage, 0, sizeof(kwHandle) * static_cast<size_t>(count));
  const auto* from = static_cast<const kwHandle*>(value);
  for (int i = 0; i < count; ++i) handlesAt(storage)[i] = from[i];
}

// ---- Values ----

void kwHandleMetaField::setValue(kwObject* obj, const void* value) {
  const auto* from = static_cast<const kwHandle*>(value);
  for (int i = 0; i < getArrayCount(); ++i) storeCopy(handleIn(obj, i), from + i);
}

void kwHandleMetaField::addMemoryRefs(void* values, int bytes) {
  if (values == nullptr) return;
  const int count = bytes / static_cast<int>(sizeof(kwHandle));
  for (int i = 0; i < count; ++i) {
    kwHandle::Data* record = recordOf(handlesAt(values) + i);
    if (record != nullptr) record->addRef();
  }
}

void kwHandleMetaField::removeMemoryRefs(kwObject*, void* values, int bytes) {
  if (values == nullptr) return;
  const int count = bytes / static_cast<int>(sizeof(kwHandle));
  for (int i = 0; i < count; ++i) handlesAt(values)[i].release();
}

void kwHandleMetaField::copyMemoryValues(kwMemoryPool*, int bytes, const void*, void* destination) {
  // The bytes are already copied: each copied handle is one more holder.
  addMemoryRefs(destination, bytes);
}

void kwHandleMetaField::resetElements(kwObject* obj) {
  const void* storage = getDefault();
  for (int i = 0; i < getArrayCount(); ++i) {
    kwHandle* slot = handleIn(obj, i);
    slot->release();
    if (storage != nullptr) *slot = static_cast<const kwHandle*>(storage)[i];
  }
}

void kwHandleMetaField::constructField(kwObject* obj) { resetElements(obj); }
void kwHandleMetaField::resetField(kwObject* obj) { resetElements(obj); }

void kwHandleMetaField::destructField(kwObject* obj) {
  for (int i = 0; i < getArrayCount(); ++i) handleIn(obj, i)->release();
}

void kwHandleMetaField::shareElements(kwObject* destination, const kwObject* source) {
  for (int i = 0; i < getArrayCount(); ++i) storeCopy(handleIn(destination, i), handleIn(source, i));
}

// Handles are shared, never duplicated.
void kwHandleMetaField::copyValueDeep(kwObject* destination, const kwObject* source) { shareElements(destination, source); }
void kwHandleMetaField::copyValueShared(kwObject* destination, const kwObject* source) { shareElements(destination, source); }
void kwHandleMetaField::copyValueClone(kwObject* destination, const kwObject* source) { shareElements(destination, source); }

void kwHandleArrayMetaField::copyValueReset(kwObject* destination, const kwObject*) {
  for (int i = 0; i < getArrayCount(); ++i) handleIn(destination, i)->release();
}

// ---- Raw form ----

int kwHandleMetaField::writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  auto* out = static_cast<uint8_t*>(destination);
  for (int i = 0; i < count; ++i) {
    // A counted copy is read, so that following redirects never changes the
    // object being written.
    kwHandle handle = static_cast<const kwHandle*>(value)[i];
    uint32_t words[2] = {0, 0};
    kwObject* object = handle.isNull() ? nullptr : handle.getObject();
    const int index = object != nullptr ? kwDirectoryIndexOf(directory, object) : -1;
    if (index >= 0) {
      words[1] = static_cast<uint32_t>(index) + 1;
    } else if (!handle.isNull()) {
      const kwName& name = handle.getName();
      const kwName& nameSpace = handle.getNamespace();
      enterName(directory, name);
      enterName(directory, nameSpace);
      words[0] = name.getHash();
      words[1] = nameSpace.getHash();
    }
    if (swap == 1) {
      words[0] = kwRawSwap32(words[0]);
      words[1] = kwRawSwap32(words[1]);
    }
    std::memcpy(out + 8 * i, words, 8);
  }
  return 8 * count;
}

int kwHandleMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) {
  const int count = getArrayCount();
  const auto* in = static_cast<const uint8_t*>(source);
  for (int i = 0; i < count; ++i) {
    kwHandle* slot = handlesAt(value) + i;
    slot->release();
    uint32_t words[2];
    std::memcpy(words, in + 8 * i, 8);
    if (swap == 1) {
      words[0] = kwRawSwap32(words[0]);
      words[1] = kwRawSwap32(words[1]);
    }
    if (words[0] == 0) {
      if (words[1] == 0) continue;
      if (words[1] <= static_cast<uint32_t>(kwDirectoryGetEntryCount(directory))) {
        // Only an object entry names an object: a memory entry (it has an
        // element kind) read here comes from a damaged file and reads as null.
        const int index = static_cast<int>(words[1] - 1);
        kwDirEntry* entry = kwDirectoryGetEntry(directory, index);
        auto* object = static_cast<kwObject*>(kwDirectoryObjectAt(directory, index));
        if (object != nullptr && kwDirEntryGetElementKind(entry) == nullptr) slot->assignObject(object);
        continue;
      }
      // Beyond the entries: a name pair with an empty name, so no record.
    }
    const kwHandleName name(nameOfHash(directory, words[1]), nameOfHash(directory, words[0]));
    if (name.isValid()) slot->initFromName(name);
  }
  return 8 * count;
}

// ---- Text form ----

int kwHandleMetaField::parseValue(void* value, const char* text, kwDirectory*) {
  if (value == nullptr) return 0;
  return static_cast<kwHandle*>(value)->fromString(text);
}

void kwHandleMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory*) {
  kwHandle handle;
  if (value != nullptr) handle = *static_cast<const kwHandle*>(value);
  out = handle.toString();
}

void kwHandleMetaField::arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context,
                                      const char* label, int labelWidth) {
  kwMetaField::arrayToString(out, values, count, context, label, labelWidth);
}

int kwHandleMetaField::parseArray(const char* text, void* values, int count, kwDirectory*) {
  // One blank-separated word per handle (a handle's own text reads the
  // whole text it is given).
  if (text == nullptr) return 0;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    while (text[at] == ' ') ++at;
    int end = at;
    while (text[end] != '\0' && text[end] != ' ') ++end;
    if (end == at) return 0;
    char word[2 * kwHandleNamespaceLimit + 4];
    const int length = end - at < static_cast<int>(sizeof(word)) - 1 ? end - at : static_cast<int>(sizeof(word)) - 1;
    std::memcpy(word, text + at, static_cast<size_t>(length));
    word[length] = '\0';
    handlesAt(values)[i].fromString(word);
    at = end;
  }
  return at;
}

}  // namespace Core
