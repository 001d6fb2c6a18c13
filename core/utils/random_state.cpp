/*
 * Describes kwRandomState to the field system as a compound of two members, each located by its
 * offset in the struct.
 */
#include "core/utils/random_state.h"

#include <cstddef>

#include "core/object/fields/value_kinds.h"

namespace Utils {

KW_REGISTER_CLASS(kwRandomMetaField, KW_NO_FIELDS)

int kwRandomMetaField::getTypeSize() const { return static_cast<int>(sizeof(kwRandomState)); }

void kwRandomMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  // The member defaults are taken from a default-constructed state, so they follow the struct's
  // own initializers (1 and 1.0).
  const kwRandomState defaults;
  if (Core::kwMetaField* seed =
          addMember(Core::kwUnsignedIntMetaField::getClassMetaSafe(), "_seed", offsetof(kwRandomState, _seed))) {
    seed->setDefault(&defaults._seed);
  }
  if (Core::kwMetaField* cached = addMember(Core::kwFloatMetaField::getClassMetaSafe(), "_cachedFloat",
                                            offsetof(kwRandomState, _cachedFloat))) {
    cached->setDefault(&defaults._cachedFloat);
  }
}

}  // namespace Utils
