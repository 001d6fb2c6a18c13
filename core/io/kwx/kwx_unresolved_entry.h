#pragma once

#include <cstdint>

// The text reader's record of a reference still to be resolved, and its
// flag bits. The texts are not copied: in the reader's own lists they point
// into the document being read, which outlives those records; an object
// directory that keeps records past the read points them at texts it has
// interned and holds itself.

namespace Core {

class kwMetaField;
class kwObject;

struct kwKWXUnresolvedEntry {
  kwObject* _object = nullptr;    // the object or container the reference belongs to
  kwMetaField* _field = nullptr;  // null for container elements
  void* _value = nullptr;         // where the resolved object goes, when known
  int _index = 0;                 // element index (field index for fields); a binary's alignment
  const char* _namespace = nullptr;
  const char* _key = nullptr;        // key text (hash tables), or null
  const char* _reference = nullptr;  // the reference text (a binary's refname)
  uint32_t _flags = 0;               // kwKWXEntry* bits
};

// Bit 0: left unresolved (set by the resolving pass).
constexpr uint32_t kwKWXEntryUnresolvedFlag = 1u;
// Bit 1: a field entry whose element lies in a vector's block (not in a
// memory block or the field itself).
constexpr uint32_t kwKWXEntryVectorFlag = 2u;

}  // namespace Core
