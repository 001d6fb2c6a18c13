/*
 * Registers the library classes and implements the string area and the release of a library.
 * setStringTable() leaves the area ending in a zero byte, and getString() relies on that: it
 * checks where a text starts, not where it ends.
 */
#include "script/vm/library.h"

#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/runtime.h"
#include "script/vm/struct_meta_fields.h"
#include "script/vm/type_creation.h"

namespace DotNet {

namespace {

void overrideStaticFieldElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", DotNetFieldDefinitionMetaField::getGenericMetaFieldSafe(), false,
                              &DotNetFieldDefinitionList::_dataMetaField);
}

}  // namespace

KW_REGISTER_CLASS(DotNetFieldDefinitionList, KW_NO_FIELDS, ::Core::kwClassStep{&overrideStaticFieldElements})
KW_REGISTER_CLASS(DotNetLibrary, KW_FIELDS_DotNetLibrary)
KW_REGISTER_CLASS(NonRefCountedDotNetLibraryList, KW_NO_FIELDS, ::Core::kwHolds<DotNetLibrary>{})
KW_REGISTER_CLASS(DotNetLibraryList, KW_NO_FIELDS, ::Core::kwHolds<DotNetLibrary>{})

void DotNetLibrary::userRelease() {
  // The base release comes last, because the steps before it still use this object's members.
  dropFieldAccess(this);
  if (_staticFields != nullptr) _staticFields->setCount(0);
  withdrawLibraryTypes(this);
  Core::kwObject::userRelease();
}

namespace {

constexpr uint32_t kStringTokenTableBits = 0x70000000u;

}  // namespace

const char* DotNetLibrary::getString(uint32_t token) const {
  // Token 0x70000010 gives offset 0x10. Bit 31 is kept, so a token with it set lands past the
  // table and gives null.
  const uint32_t offset = token & ~kStringTokenTableBits;
  if (offset >= static_cast<uint32_t>(_stringTable.getCount())) return nullptr;
  return reinterpret_cast<const char*>(_stringTable.getData()) + offset;
}

int DotNetLibrary::setStringTable(const void* bytes, int size) {
  if (size < 0) size = 0;
  const auto* text = static_cast<const uint8_t*>(bytes);
  const bool terminated = size > 0 && text[size - 1] == 0;
  // Two bytes without a closing zero give a total of 3; empty input gives 1, a lone zero.
  const int total = size + (terminated ? 0 : 1);
  if (_stringTable.setCount(total) != 0) return 1;
  if (size > 0) std::memcpy(_stringTable.getData(), text, static_cast<size_t>(size));
  _stringTable[total - 1] = 0;
  return 0;
}

}  // namespace DotNet
