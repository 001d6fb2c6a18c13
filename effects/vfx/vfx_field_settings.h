#pragma once

#include <cstddef>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/field_settings.h"

// Registration helpers shared by the effect classes.
//
// Bit fields. A class lists its bit fields once, as rows
//
//   #define KW_VFX_BITS_kwFoo(F, M) M(F, _isVisible, _flags, 0, 1, 1, nullptr) ...
//
// (name, storage field, shift, width, default, enum getter or nullptr) and
// puts KW_VFX_BITS_kwFoo(F, KW_VFX_BIT_FIELD) into its field list at the
// rows' place, KW_VFX_BITS_kwFoo(_, KW_VFX_BIT_SLOT) into its members and
// kwVfxBitFieldStep<kwFoo> among its class options, which binds every row
// to its storage field after the fields are named and gives each storage
// field the default that holds all its rows' defaults. A row reads and
// writes as its enum when it names one, else as a bool when it is one bit
// wide, else as an int.

namespace Vfx {

struct kwVfxBitRow {
  const char* name;
  const char* storage;
  unsigned shift;
  unsigned bits;
  unsigned initial;
  Core::kwMetaEnum* (*enumGetter)();
};

// Binds the rows (reported when a named field is missing).
void kwVfxBindBitFields(Core::kwMetaObject* meta, const kwVfxBitRow* rows, size_t count);

#define KW_VFX_BIT_FIELD(F, name, storage, shift, bits, initial, getter) F(name, ::Core::kwBitFieldMetaField)
#define KW_VFX_BIT_SLOT(F, name, storage, shift, bits, initial, getter) [[no_unique_address]] struct {} name;
#define KW_VFX_BIT_ROW(F, name, storage, shift, bits, initial, getter) \
  ::Vfx::kwVfxBitRow{#name, #storage, shift, bits, initial, getter},

// The class step of a class X with the rows KW_VFX_BITS_X (declared by
// KW_VFX_BIT_STEP(X) next to the class).
#define KW_VFX_BIT_STEP(X)                                                                  \
  inline void X##BitFieldStep(::Core::kwMetaObject* meta) {                                 \
    static const ::Vfx::kwVfxBitRow rows[] = {KW_VFX_BITS_##X(_, KW_VFX_BIT_ROW)};          \
    ::Vfx::kwVfxBindBitFields(meta, rows, sizeof rows / sizeof rows[0]);                     \
  }

// A property field: its value kind (a kind's generic field, borrowed: it
// lives as long as the kinds do) and the two accessors. Tools read and
// write it through the metadata (getValue, setValue, the text of
// setFieldFromString and getFieldString). It holds no value of its own, so
// object files leave it out: they store the fields it shows (the text form
// would hold no value of it, and the binary form has no bytes for it).
struct kwVfxProperty {
  Core::kwMetaField* (*inner)();
  Core::kwPropertyGetFunction get;
  Core::kwPropertySetFunction set;
  void apply(Core::kwPropertyFieldMetaField* field) const {
    field->_innerMetaField = inner();
    field->_getCallbackFunction = get;
    field->_setCallbackFunction = set;
    field->setPersistent(false);
  }
};

// The field-change function the live-edit tool calls after writing the
// field.
struct kwVfxOnChange {
  Core::kwInvalidateFunction function;
  void apply(Core::kwMetaField* field) const { field->setInvFunction(function); }
};

// An enum field's enum and its default.
#define KW_VFX_ENUM(NAME, value) ::Core::kwEnumOf{&::Vfx::get##NAME##MetaEnum}, ::Core::kwDefault<int>(static_cast<int>(value))

// An object made with its owner and again when the owner is reconstructed.
#define KW_VFX_OWNED(T) ::Core::kwRefersTo<T>(), ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwDestruct()

// Checks, after a file was read, that each enum field of the object holds
// an enumerator of its enum and each enum bit field one of its enum; a
// field that does not is reported (with the object's class) and set to its
// default. Bits of a bit-field storage that no bit field covers are
// reported and cleared. Data classes call it from onFileLoaded.
void kwVfxCheckLoadedFields(Core::kwObject* object);

}  // namespace Vfx
