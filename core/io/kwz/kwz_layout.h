#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Platform-4 object layouts for KWZ images: which fields of a class go into
// an image, where they lie there, and how each value is converted between
// its host form and its platform-4 form. The writer and the decoder both
// work from these plans, so that the two can never disagree on an offset.
//
// Image of an object (platform 4, no padding at class boundaries):
//   0 table word | 4 header word | fields from 8 on, in host field order,
//   each at its platform-4 alignment. Static fields and fields without
//   storage (bit fields, properties) take no place.
//
// Value forms by kind (platform 4; every pointer-like word is 4 bytes):
//   kBytes              host bytes == platform bytes, copied
//   kSignedPointerInt   pointer-sized signed integer, 4 bytes (narrowed with
//                       a range check on write, sign-extended on read)
//   kUnsignedPointerInt as above, unsigned (zero-extended)
//   kObjectRef          encoded pointer / external index (ROFS, REXT, RNEX)
//   kRawRef             encoded pointer to a placed object (ROFS)
//   kString             string-table index (RSTT), bit 31 = uncounted
//   kMemory             memory record: size word + encoded pointer (8 bytes)
//   kVector             count word + memory record (12 bytes)
//   kHandle             external-handle index (RHND); the handle names
//                       (hashes) go into EXID
//   kMemoryHandle       memory-handle index (RMHN); the block's (size word,
//                       encoded pointer) pair goes into TMHN; its elements
//                       are numbers (no references inside a handle's block)
//   kCustom             a custom saver kind: the writer hands the value to
//                       the kind's save operation; the decoder takes the
//                       platform bytes as they are when they equal the host
//                       bytes in size and no fixup names them
// Compounds (struct kinds: names, spin locks, ...) are laid out member by
// member inside the compound, each at its platform-4 alignment, and each
// member becomes a field of the plan at its own host offset (a compound
// field's members hold offsets in the owning object). A compound element of
// a block (a list of names) is converted member by member at offsets
// relative to the element. Arrays of compounds, blocks inside compound
// elements, and raw structs whose host and platform sizes differ have no
// platform-4 form and are refused by name.

namespace Core {

class kwMetaField;
class kwMetaObject;

enum class kwKWZKind : uint8_t {
  kBytes,
  kSignedPointerInt,
  kUnsignedPointerInt,
  kObjectRef,
  kRawRef,
  kString,
  kMemory,
  kVector,
  kHandle,
  kMemoryHandle,
  kCustom,
  kCompound,  // expanded into its members by kwKWZPlanClass
  kUnsupported,
};

struct kwKWZFieldPlan;

// How one element of a field, or of a memory block or vector, is stored.
struct kwKWZElement {
  kwKWZKind kind = kwKWZKind::kBytes;
  int hostSize = 1;      // bytes of one host element
  int targetSize = 1;    // bytes of one platform-4 element
  int alignment = 1;     // platform-4 alignment of one element
  bool counted = false;  // references and strings: the holder counts them
  kwMetaField* kindField = nullptr;  // the element's meta field (null: bytes)
  // kCompound block elements: the struct's members, host and platform
  // offsets relative to the element.
  std::shared_ptr<const std::vector<kwKWZFieldPlan>> members;
};

// One written field of a class.
struct kwKWZFieldPlan {
  kwMetaField* field = nullptr;
  int hostOffset = 0;
  int targetOffset = 0;
  int count = 1;           // elements side by side (array kinds)
  kwKWZElement element;    // the field's own elements
  kwKWZElement inner;      // elements of the block (kMemory, kVector, kMemoryHandle)
  bool declaredBelowObject = true;
  bool persistent = true;  // false: the field or a compound holding it is transient
};

struct kwKWZClassPlan {
  kwMetaObject* meta = nullptr;
  int targetSize = 0;       // platform-4 instance size
  int targetAlignment = 4;
  std::vector<kwKWZFieldPlan> fields;  // in platform-4 offset order
};

// The element form of a field's kind, or of an element kind (a prototype
// field of memory blocks and vectors); null gives one-byte elements.
kwKWZElement kwKWZDescribeElement(kwMetaField* field, bool isBlockElement);

// Lays out a class for platform 4. 1 (reported with class and field) when a
// field has no platform-4 form.
int kwKWZPlanClass(kwMetaObject* meta, kwKWZClassPlan* plan);

// The layout hash of a TMET list: the FNV-1a chain from 0 over every class's
// platform-4 field sizes, names and kind names.
uint32_t kwKWZLayoutHash(kwMetaObject* const* metas, int count);

}  // namespace Core
