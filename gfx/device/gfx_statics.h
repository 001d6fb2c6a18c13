#pragma once

#include "core/object/fields/static_kind.h"

// A class-static field of a graphics class: the static meta field is bound
// to the class's variable through a storage field of kind Kind whose
// construct kind is none, so registration leaves the variable as the
// program set it (defaults are given where the variable is defined).

namespace Gfx {

template <auto* Variable, Core::kwMetaObject** Owner, class Kind>
void kwGfxStaticStorage(Core::kwStaticMetaField* field) {
  Core::kwBindStaticStorage<Kind>(field, static_cast<void*>(Variable), *Owner);
}

}  // namespace Gfx

#define KW_GFX_STATIC(Class, member, Kind) \
  kwFieldStep<kwStaticMetaField> { &::Gfx::kwGfxStaticStorage<&Class::member, &Class::_classMeta, Kind> }
