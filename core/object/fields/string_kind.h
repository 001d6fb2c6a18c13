#pragma once

#include "core/object/fields/ref_kinds.h"

// The string kinds: a field that holds one interned string (a kwStringRef,
// one pointer to pooled characters) and the fixed array of `_num` of them.
//
// Counting: a field with `_refCounted` holds one reference on its string;
// an uncounted field holds the pointer only and whoever supplied the
// string keeps it alive. `_destruct` is on by default, so counted strings
// are released with their owner.
//
// Binary records: a string is saved as its position in the directory's
// string table (string_table.h), a 32-bit integer; -1 or a position outside
// the table reads as the empty string. In the directory's compatibility
// mode strings are read inline instead:
//
//   [ length L: int32 | L characters ]   L + 4 bytes, not padded
//
// L < 1 is the empty string; a NUL among the characters ends the text
// early. L is checked against the bytes the record has left
// (kwDirectoryGetBytesAvailable): a length beyond them, or a record whose
// end is unknown, fails the read (reported) and leaves the empty string.
//
// Text: a single string prints and parses as its text; arrays use the
// "Reference[ %d ]" lines of the reference kinds with string-table
// positions.

namespace Core {

class kwStringMetaField : public kwRefMetaField {
  KW_FIELD_KIND(kwStringMetaField, kwRefMetaField, KW_NO_FIELDS)
  // Releases its string with the owner by default; shallow copies clone.
  kwStringMetaField();
  void userDeepCopy(kwObject* source) override;
  void userRelease() override;
  void onConstructed(bool constructing) override;
  void setValue(kwObject* obj, const void* value) override;
  void addMemoryRefs(void* values, int bytes) override;
  void removeMemoryRefs(kwObject* obj, void* values, int bytes) override;
  void copyMemoryValues(kwMemoryPool* pool, int bytes, const void* source, void* destination) override;
  int addMemoryToDirectory(kwDirectory* directory, kwMetaField* owner, void* unused, kwMemory* block, int alignment,
                           bool counted) override;
  void constructField(kwObject* obj) override;
  void instantiateValue(kwObject*) override {}
  void destructField(kwObject* obj) override;
  using kwMetaField::setDefault;
  void setDefault(const void* value) override;
  void setDefault(const kwStringRef& text);
  void setDefault(const char* text);
  void copyValueDeep(kwObject* destination, const kwObject* source) override { copyText(destination, source); }
  void copyValueShared(kwObject* destination, const kwObject* source) override { copyText(destination, source); }
  void copyValueClone(kwObject* destination, const kwObject* source) override { copyText(destination, source); }
  // Enters every string into the string table; 0.
  int addValueToDirectory(void* value, kwDirectory* directory) override;
  // kwStrcmp order (the empty string first): -1, 0 or 1; an array compares
  // element by element.
  int compare(const kwObject* a, const kwObject* b) override;
  bool isEqual1(const kwObject* a, const kwObject* b) override;
  bool isEqual2(const kwObject* a, const kwObject* b) override { return isEqual1(a, b); }
  bool isEqual3(const kwObject* a, const kwObject* b) override { return isEqual1(a, b); }
  int writeRawFieldMem(const void* value, void* destination, kwDirectory* directory, int swap) override;
  int readRawFieldMem(void* value, const void* source, kwDirectory* directory, int swap) override;
  void readRawFieldMemBlock(void* value, int valueStride, const void* source, int sourceStride, int count,
                            kwDirectory* directory, int swap) override;
  void swapEndian(void*, int) override {}
  void swapFieldEndian(kwObject*) override {}
  // Counted: the text interned, one reference held. Uncounted: the field
  // takes the text pointer itself (the caller keeps it alive). The text's
  // length.
  int parseValue(void* value, const char* text, kwDirectory* context) override;
  void valueToString(kwStringRef& out, const void* value, kwDirectory* context) override;
  void arrayToString(kwStringRef& out, const void* values, int count, kwDirectory* context, const char* label,
                     int labelWidth) override;
  int parseArray(const char* text, void* values, int count, kwDirectory* context) override;
  void retainValue(kwObject* obj) override;
  void releaseValue(kwObject* obj) override;

  // The operation strings add after the reference operations: one inline
  // string (the compatibility form) at source; the bytes consumed, 0 when
  // the read failed. Bounded by the bytes the directory's record has left.
  virtual int readRawFieldMemInline(void* value, const void* source, kwDirectory* directory, int swap);
  // The same with the record's remaining bytes given (-1: unknown, which
  // fails the read).
  int readInlineString(void* value, const void* source, int available, int swap);
  // readRawFieldMem outside the compatibility form, with the directory's
  // string table given (table may be null: every number then goes through
  // the services): numbers inside it are read from it directly.
  int readRawFieldMemFromTable(void* value, const void* source, kwDirectory* directory, int swap,
                               const kwStringRef* table, int tableCount);
  // The same for a field of one string (an array count of 1).
  int readOneFromTable(void* value, const void* source, kwDirectory* directory, int swap, const kwStringRef* table,
                       int tableCount);

  // The replacement of the inherited `_destruct` field (default true).
  inline static kwMetaField* _destructMetaField = nullptr;

 protected:
  // Stores text into element i of values: a counted field takes a
  // reference and releases the old string when releaseOld; an uncounted
  // field stores the pointer without a count.
  void storeString(void* values, int i, const kwStringRef& text, bool releaseOld) const;
  void copyText(kwObject* destination, const kwObject* source);
};

class kwStringArrayMetaField : public kwStringMetaField {
  KW_ARRAY_KIND_BODY(kwStringArrayMetaField, kwStringMetaField)
  using kwMetaField::setDefault;
  // Every element takes the text (the zero rule: an empty text on a field
  // without a default stores nothing).
  void setDefault(const kwStringRef& text);
};

}  // namespace Core
