#pragma once

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/ref_kinds.h"

// The compound kind: a struct described member by member. The kind holds a
// list of member meta fields (`_fieldList`, declaration order, any kinds,
// compounds included) and runs nearly every operation by running it on each
// member. It is abstract: each struct type has a kind derived from it that
// gives the value size (getTypeSize) and builds the member list in
// userInstantiate (addMember).
//
// Member offsets. In a derived kind's generic field each member's `_offset`
// is its offset in the struct. A field that describes a struct member of a
// class moves its members by its own offset (offsetFields), so that they are
// offsets in the owning object like those of ordinary fields; operations on
// the object use them directly, operations on a struct value subtract the
// compound's offset. Registration sets a field's offset and then calls
// setParentMeta; the compound applies the move there (once per change of its
// offset, tracked in `_membersOffset`).
//
// Raw form: the persistent members' raw values back to back, each at its
// exact size; writeRawField/readRawField round the total up to 4.
// Text form: "{ " then each persistent member's text and a blank ("n:"
// before a string member's text, n its length or -1 for null), then "}".

namespace Core {

#define KW_FIELDS_kwCompoundMetaField(F) \
  F(_fieldList, kwObjectRefMetaField, kwRefersTo<kwMetaFieldList>(), kwConstruct(), kwReconstruct())

class kwCompoundMetaField : public kwMetaField {
  KW_FIELD_KIND(kwCompoundMetaField, kwMetaField, KW_FIELDS_kwCompoundMetaField)
  kwCompoundMetaField() = default;
  const kwKindLayout* getKindLayout() const override { return nullptr; }
  void userRelease() override;

  int addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void* unused, kwMemory* block, int alignment,
                           bool counted) override;
  // Blocks of structs (lists and blocks of names, say): each member's own
  // operation on its value in every struct of the block, so that members
  // holding references (strings, handles, objects) keep their counts when
  // a block is copied or emptied.
  void addMemoryRefs(void* values, int bytes) override;
  void removeMemoryRefs(kwObject* obj, void* values, int bytes) override;
  void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  int getPlatformTypeSize(int platform) const override;
  int getElementSize() const override { return _size; }
  int getAlignment() override;
  int getPlatformAlignment(int platform) override;
  void constructField(kwObject* obj) override;
  void resetField(kwObject* obj) override;
  void instantiateValue(kwObject* obj) override;
  void destructField(kwObject* obj) override;
  void initializeStorage(kwObject* obj) override;
  void clearStorage(kwObject* obj) override;
  void copyValueDeep(kwObject* destination, const kwObject* source) override;
  void copyValueShared(kwObject* destination, const kwObject* source) override;
  void copyValueReset(kwObject* destination, const kwObject* source) override;
  void copyValueSkip(kwObject* destination, const kwObject* source) override;
  void dump(kwObject* obj, int depth, const char* indent) override;
  void traverseReferences(kwObject* obj, kwTraversalVisitor visitor, void* data, const kwTraversalChain* chain) override;
  void traverseValues(void* values, int count, kwTraversalVisitor visitor, void* data,
                      const kwTraversalChain* chain) override;
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  int compare(const kwObject* a, const kwObject* b) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override;
  bool isEqual3(const kwObject* a, const kwObject* b) override;
  bool isEqualIgnored(const kwObject* a, const kwObject* b) override;
  int getRawSize() override;
  int readRawField(kwObject* obj, const void* source, kwDirectory* directory, int swap) override;
  int writeRawField(const kwObject* obj, void* destination, kwDirectory* directory, int swap) override;
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride, int count,
                            kwDirectory* directory, int swap) override;
  void swapEndian(void* values, int count) override;
  void swapFieldEndian(kwObject* obj) override;
  int parseValue(void* value, const char* text, kwDirectory* context) override;
  void valueToString(kwStringRef& out, const void* value, kwDirectory* context) override;
  void setParentMeta(kwMetaObject* owner) override;
  void releaseAttributes() override;
  void teardown() override;

  // Moves every member (recursively through compound members) by delta.
  static void offsetFields(kwCompoundMetaField* field, int delta);

  // Builds a member of the kind whose meta object is given, at offset in
  // the struct, and appends it; returns it (null when it could not be made).
  kwMetaField* addMember(kwMetaObject* kind, const char* name, int offset);
  int getMemberCount() const;
  kwMetaField* getMember(int index) const;
  // The members that struct-value operations use: the derived kind's
  // generic field's, or this field's own when it is the generic one.
  const kwCompoundMetaField* structLayout() const;

  kwMetaFieldList* _fieldList = nullptr;
  int _membersOffset = 0;  // the delta already applied to the members
};

}  // namespace Core
