#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/handle.h"

// The handle kinds: a field that holds a kwHandle, a counted reference to
// the shared record that names an object by namespace and name. Every store
// adds a reference to the new record and releases the old one; copies of
// any kind share the record.
//
// Host form: one kwHandle (one native pointer); in platform files one
// pointer word. The default is one handle kept with a reference in the
// field's default storage (inline for a single handle).
//
// Raw form, 8 bytes per handle, two unsigned 32-bit words:
//   (0, 0)                      null handle
//   (0, n + 1)                  the object of entry n of the file's directory
//   (name hash, namespace hash) a handle by name; the texts of both names go
//                               into the directory's handle-name strings
// Text form: the handle's own text ("Level1.Player", "0x..." for a part
// known by hash only); several handles are separated by one blank.

namespace Core {

class kwMetaObject;

extern const kwKindLayout kwHandleLayout;

#define KW_FIELDS_kwHandleMetaField(F) \
  F(_metaObject, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwShallowCopy{1}, kwDeepCopy{1})

class kwHandleMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwHandleMetaField, kwRefMetaField, KW_FIELDS_kwHandleMetaField)
  kwHandleMetaField() = default;
  void userDeepCopy(kwObject* source) override;
  void userShallowCopy(kwObject* source) override;
  void userRelease() override;
  const kwKindLayout* getKindLayout() const override { return &kwHandleLayout; }
  void setValue(kwObject* obj, const void* value) override;
  void addMemoryRefs(void* values, int bytes) override;
  void removeMemoryRefs(kwObject* obj, void* values, int bytes) override;
  void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  // Pointer to getArrayCount() handles, or null: the default storage holds
  // counted copies of them (null releases the previous default).
  void setDefault(const void* value) override;
  // The default setter of registration code.
  void setDefault(const kwHandle& handle) { setDefault(static_cast<const void*>(&handle)); }
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueShared(kwObject* destination, const kwObject* source) override;
  void copyValueClone(kwObject* destination, const kwObject* source) override;
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  int parseValue(void* value, const char* text, kwDirectory* context) override;
  void valueToString(kwStringRef& out, const void* value, kwDirectory* context) override;
  void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                     int labelWidth) override;
  int parseArray(const char* text, void* values, int count, kwDirectory* context) override;

  // The referenced class; an unregistered class gets a placeholder meta.
  void setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta);
  kwHandle* handleIn(kwObject* obj, int element = 0) const {
    return reinterpret_cast<kwHandle*>(valueIn(obj)) + element;
  }
  const kwHandle* handleIn(const kwObject* obj, int element = 0) const {
    return reinterpret_cast<const kwHandle*>(valueIn(obj)) + element;
  }

  kwMetaObject* _metaObject = nullptr;  // not counted

 protected:
  // Releases every handle of the default storage.
  void releaseDefault();
  // Every element: release, then the default element with a new reference.
  void resetElements(kwObject* obj);
  void shareElements(kwObject* destination, const kwObject* source);
};

// `_num` handles side by side.
class kwHandleArrayMetaField : public kwHandleMetaField {
  KW_ARRAY_KIND_BODY(kwHandleArrayMetaField, kwHandleMetaField)
  void constructField(kwObject* obj) override { resetField(obj); }
  void copyValueReset(kwObject* destination, const kwObject* source) override;
};

}  // namespace Core
