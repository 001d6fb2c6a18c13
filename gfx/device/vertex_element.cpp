/*
 * Describes three plain records to reflection, giving each compound meta-field a list of typed
 * members at fixed offsets. Each userInstantiate runs the base class's first, then hands a static
 * table to addMembers, which adds one member per row. The rows follow the declaration order of the
 * struct, and the fixed sizes returned by getRawSize must match their sum: eight bytes and two
 * 16-bit words make the 12 of a vertex element.
 */
#include "gfx/device/vertex_element.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"

namespace Gfx {

using Core::kwMetaObject;

namespace {

struct Member {
  // Held as a function, so the class meta is fetched when addMembers runs and not when the static
  // table is built.
  kwMetaObject* (*kind)();
  const char* name;
  size_t offset;
};

// The members of a record in their order; each kind's generic field and
// every instance build the same list.
template <size_t N>
void addMembers(Core::kwCompoundMetaField* field, const Member (&members)[N]) {
  for (const Member& m : members) field->addMember(m.kind(), m.name, static_cast<int>(m.offset));
}

kwMetaObject* u8() { return Core::kwUnsignedCharMetaField::getClassMetaSafe(); }
kwMetaObject* u16() { return Core::kwUnsignedShortMetaField::getClassMetaSafe(); }
kwMetaObject* u32() { return Core::kwUnsignedIntMetaField::getClassMetaSafe(); }
kwMetaObject* u64() { return Core::kwUnsignedLongMetaField::getClassMetaSafe(); }
kwMetaObject* raw() { return Core::kwRawRefMetaField::getClassMetaSafe(); }

}  // namespace


void kwVertexElementMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  static const Member members[] = {
      {&u8, "_type", offsetof(kwVertexElement, _type)},
      {&u8, "_stream", offsetof(kwVertexElement, _stream)},
      {&u8, "_mapToElement", offsetof(kwVertexElement, _mapToElement)},
      {&u8, "_count", offsetof(kwVertexElement, _count)},
      {&u8, "_usage", offsetof(kwVertexElement, _usage)},
      {&u8, "_usageIndex", offsetof(kwVertexElement, _usageIndex)},
      {&u8, "_packDataOffset", offsetof(kwVertexElement, _packDataOffset)},
      {&u8, "_packTypeAndFracHint", offsetof(kwVertexElement, _packTypeAndFracHint)},
      {&u16, "_offset", offsetof(kwVertexElement, _offset)},
      {&u16, "_freq", offsetof(kwVertexElement, _freq)},
  };
  addMembers(this, members);
}

void kwVertexStreamMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  static const Member members[] = {{&u32, "_stride", offsetof(kwVertexStream, _stride)}};
  addMembers(this, members);
}

// The offsets are those of the host struct with native pointers, while the raw form counts 8 + 4 +
// 4 bytes. A new member therefore needs a row here and a new figure in getRawSize.
void kwCachedBlendedVertexArrayMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  static const Member members[] = {
      {&u64, "_tag", offsetof(kwCachedBlendedVertexArray, _tag)},
      {&raw, "_source", offsetof(kwCachedBlendedVertexArray, _source)},
      {&raw, "_destination", offsetof(kwCachedBlendedVertexArray, _destination)},
  };
  addMembers(this, members);
}

}  // namespace Gfx
