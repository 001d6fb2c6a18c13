/*
 * Registers the filter classes and answers which type and mask an entity collides with. Both
 * questions go through filterOf, and its null result selects the defaults.
 */
#include "components/physics/physics_filters.h"

#include "components/component/transform_component.h"
#include "core/object/meta/attributes.h"
#include "framework/entity/entity.h"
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

namespace {

PhysicsFilter* filterOf(const Entity* entity) {
  if (entity == nullptr || entity->_propertiesComponent == nullptr) return nullptr;
  // The handle can name nothing or an object of another class; both count as no filter, so the
  // cast below is reached only for a PhysicsFilter.
  Core::kwObject* object = entity->_propertiesComponent->_physicsFilter.getObject();
  return object != nullptr && object->isOfType(PhysicsFilter::getClassMetaSafe()) ? static_cast<PhysicsFilter*>(object)
                                                                                  : nullptr;
}

}  // namespace

int32_t getPhysicsTypeOf(const Entity* entity) {
  const PhysicsFilter* filter = filterOf(entity);
  return filter != nullptr ? filter->typeID : 1;
}

uint32_t getPhysicsMaskOf(const Entity* entity) {
  const PhysicsFilter* filter = filterOf(entity);
  // Cut by toPhysicsFilterBits, the default becomes -1, which still has all 16 bits set.
  return filter != nullptr ? filter->_collideMask : 0xFFFFFFFFu;
}
