#include "components/physics/physics_filters.h"

#include "core/object/meta/attributes.h"
#include "framework/localization/localization.h"

KW_REGISTER_CLASS(PhysicsFilter, KW_FIELDS_PhysicsFilter,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(PhysicsFilterList, KW_NO_FIELDS, Core::kwHolds<PhysicsFilter>{})
KW_REGISTER_CLASS(PhysicsFilterMatrix, KW_FIELDS_PhysicsFilterMatrix)

void PhysicsFilterMatrix::userRelease() {
  Core::kwObjectRelease(_filters);
  _filters = nullptr;
  Core::kwObject::userRelease();
}
