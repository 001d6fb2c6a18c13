#pragma once

#include <cstdint>

// How the KWX reader and writer treat one field: which element form its
// "var" takes, and which fields are never written. Shared by kwx_reader.cpp
// and kwx_writer.cpp only.

namespace Core {

class kwMetaField;
class kwObject;

enum class kwKWXFieldForm : uint8_t {
  kValue,      // "value", or one "arrayitem" per element of an array kind
  kString,     // "value": the text
  kReference,  // "ref", or one "arrayitem" per element of an array kind
  kBinary,     // memory block of bytes: "binary" (and "alignment")
  kMemoryHandle,  // memory-handle block, as kBinary; read into a new owned handle
  kBlock,      // memory block of other elements: "count" and "arrayitem"s
  kVector,     // "count" and "vectoritem"s
  kHandle,     // "ref" with the handle's text, or one "arrayitem" "value" per element
  kNone,       // not written (raw pointers)
};

kwKWXFieldForm kwKWXFormOf(kwMetaField* field);
// The element kind of a block or vector field (null: bytes).
kwMetaField* kwKWXElementKind(kwMetaField* field);
// True when the element kind names objects.
bool kwKWXIsReferenceKind(kwMetaField* kind);
// True when the kind is a handle kind (a name that finds its object).
bool kwKWXIsHandleKind(kwMetaField* kind);
// Fields that are neither read nor written for this object: transient and
// static fields, the storage fields of lists and hash tables, and an
// unsigned int that lies under a bit field of the class.
bool kwKWXIsSkipped(kwObject* object, kwMetaField* field);

// Largest block, in bytes, that a "binary" element or a "count" may give.
constexpr uint32_t kwKWXMaxBlockBytes = 0x07FFFFFFu;
// Base64 parts: at most 1,533 bytes each, 2,044 characters.
constexpr uint32_t kwKWXPartBytes = 1533;
constexpr uint32_t kwKWXLineLength = 2048;

}  // namespace Core
