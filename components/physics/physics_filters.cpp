#include "components/physics/physics_filters.h"

KW_REGISTER_CLASS(PhysicsFilter, KW_FIELDS_PhysicsFilter)
KW_REGISTER_CLASS(PhysicsFilterList, KW_NO_FIELDS, Core::kwHolds<PhysicsFilter>{})
KW_REGISTER_CLASS(PhysicsFilterMatrix, KW_FIELDS_PhysicsFilterMatrix)

void PhysicsFilterMatrix::userRelease() {
  Core::kwObjectRelease(_filters);
  _filters = nullptr;
  Core::kwObject::userRelease();
}
