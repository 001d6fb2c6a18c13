/*
 * Keeps the tail of an entity's spline on another entity and registers the module's small classes.
 * onPostInitialize prepares the point list and ends with a first attachEnd; onUpdate repeats
 * attachEnd, so the tail follows a moving target. The spline follower is looked up afresh on each
 * call, so no pointer to it is kept between updates.
 */
#include "game/module/small_components.h"

#include "components/movers/spline_follow_component.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"

namespace {

// The lookup goes by SplineFollowComponent's own meta, which is what the static_cast relies on.
SplineFollowComponent* splineOf(const Component* component) {
  Component* found = component->getComponent(SplineFollowComponent::getClassMetaSafe());
  return found != nullptr ? static_cast<SplineFollowComponent*>(found) : nullptr;
}

}  // namespace

void AttachSplineComponent::onPostInitialize() {
  Component::onPostInitialize();
  SplineFollowComponent* spline = splineOf(this);
  if (spline == nullptr) return;
  if (spline->_controlPoints == nullptr) {
    // The field keeps the reference the list was created with, so no release follows here as it
    // does for the points.
    spline->_controlPoints = SplineControlPointList::instantiateFromPool(spline->getMemoryPool());
    if (spline->_controlPoints == nullptr) return;
  }
  // attachEnd overwrites the last two points, so the added pair spares the spline's own: 3
  // existing points become 5, and only indices 3 and 4 move.
  for (int i = 0; i < 2; ++i) {
    SplineControlPoint* point = SplineControlPoint::instantiateFromPool(spline->getMemoryPool());
    if (point == nullptr) return;
    spline->_controlPoints->append(point);
    Core::kwObjectRelease(point);
  }
  attachEnd();
}

void AttachSplineComponent::onUpdate(float seconds) {
  Component::onUpdate(seconds);
  attachEnd();
}

void AttachSplineComponent::attachEnd() {
  SplineFollowComponent* spline = splineOf(this);
  if (spline == nullptr || spline->_controlPoints == nullptr) return;
  Core::kwObject* target = _attachEndPoint.getObject();
  if (target == nullptr || !target->isOfType(Entity::getClassMetaSafe())) return;
  const int count = spline->_controlPoints->getCount();
  // Keeps the first index below, count - 2, from going negative.
  if (count < 2) return;
  auto* end = static_cast<Entity*>(target);
  const Math::kwVec3f position = end->getPosition(TES_WORLD);
  const Math::kwVec3f angles = end->getRotationAngles(TES_PARENT);
  for (int i = count - 2; i < count; ++i) {
    SplineControlPoint* point = spline->_controlPoints->getAt(i);
    if (point == nullptr) continue;
    point->_position = position;
    point->_rotationAngles = angles;
  }
}

KW_REGISTER_CLASS(AttachSplineComponent, KW_FIELDS_AttachSplineComponent)
KW_REGISTER_CLASS(ShaderDependencyObject, KW_FIELDS_ShaderDependencyObject)
KW_REGISTER_CLASS(ShaderDependencyList, KW_NO_FIELDS, ::Core::kwHolds<ShaderDependencyObject>{})
KW_REGISTER_CLASS(ShaderPrecompileComponent, KW_FIELDS_ShaderPrecompileComponent)
KW_REGISTER_CLASS(TilePropertiesComponentBase, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{})
KW_REGISTER_CLASS(HorizontalFieldObject, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{})
