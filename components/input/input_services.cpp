/*
 * Registers the input classes and the update balancer with the object system, and implements the
 * ray and box test and the balancer's scheduling. The balancer works in two steps:
 * setUpdateFrequency stores a mask and a phase in the component's data, and shouldUpdate later
 * compares them with the frame counter. The ray test stands apart and keeps no state.
 */
#include "components/input/input_services.h"

#include <algorithm>
#include <utility>

#include "components/component/component.h"
#include "components/input/touch_resolvers.h"
#include "core/object/meta/attributes.h"
#include "framework/bindings/input_bindings.h"
#include "framework/localization/localization.h"
#include "script/bindings/binding_support.h"

// The field macros of InputManager and MouseInputResolver are the same ones their class
// declarations use, so a field added to the macro reaches both places.
KW_REGISTER_CLASS(InputManager, KW_FIELDS_InputManager, KW_BINDING_META, KW_BINDING_NATIVES(kInputManagerNatives))
KW_REGISTER_CLASS(InputAxis, KW_FIELDS_InputAxis,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(InputAxisList, KW_NO_FIELDS, Core::kwHolds<InputAxis>{})
KW_REGISTER_CLASS(InputResolver, KW_FIELDS_InputResolver, Core::kwAbstract{},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(InputResolverList, KW_NO_FIELDS, Core::kwHolds<InputResolver>{})
KW_REGISTER_CLASS(KeyboardInputResolver, KW_NO_FIELDS)
KW_REGISTER_CLASS(MouseInputResolver, KW_FIELDS_MouseInputResolver)
KW_REGISTER_CLASS(ControllerInputResolver, KW_NO_FIELDS)
KW_REGISTER_CLASS(TouchInputResolver, KW_FIELDS_TouchInputResolver)
KW_REGISTER_CLASS(TouchVirtualInputResolver, KW_FIELDS_TouchVirtualInputResolver)
KW_REGISTER_CLASS(TouchVirtualInput, KW_NO_FIELDS, Core::kwAbstract{},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(TouchVirtualInputList, KW_NO_FIELDS, Core::kwHolds<TouchVirtualInput>{})
KW_REGISTER_CLASS(TouchVirtualButton, KW_FIELDS_TouchVirtualButton)
KW_REGISTER_CLASS(TouchVirtualStick, KW_FIELDS_TouchVirtualStick, Core::kwAbstract{})
KW_REGISTER_CLASS(TouchVirtualStickMovable, KW_FIELDS_TouchVirtualStickMovable)
KW_REGISTER_CLASS(TouchButtonVisual, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TouchButtonVisualDebug, KW_NO_FIELDS)
KW_REGISTER_CLASS(TouchStickVisual, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TouchStickMovableVisualDebug, KW_NO_FIELDS)
KW_REGISTER_CLASS(StringRefIntHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(StringRefInputResolverRefHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(InputAxisListTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(InputLookupEntry, KW_FIELDS_InputLookupEntry)
KW_REGISTER_CLASS(InputLookupEntryList, KW_NO_FIELDS, Core::kwHolds<InputLookupEntry>{})
KW_REGISTER_CLASS(Input, KW_NO_FIELDS)
KW_REGISTER_CLASS(ComponentUpdateBalancer, KW_FIELDS_ComponentUpdateBalancer)

bool rayIntersectAABox(const Math::kwVec3f& origin, const Math::kwVec3f& direction, const Math::kwVec3f& min,
                       const Math::kwVec3f& max, Math::kwVec3f& point, float& distance) {
  point = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  distance = 0.0f;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  bool inside = true;
  // The bounds are inclusive: an origin lying on a face counts as inside.
  for (int axis = 0; axis < 3; ++axis) inside = inside && o[axis] >= lo[axis] && o[axis] <= hi[axis];
  if (inside) {
    point = origin;
    return true;
  }
  // Starting at 0 rules out boxes behind the origin. For a box from 0 to 1 and an origin at x -2,
  // direction x 1 gives the span 2 to 3 and a hit at 2; direction x -1 gives -3 to -2, so leave
  // falls below enter and the ray misses.
  float enter = 0.0f;
  float leave = 3.402823466e+38f;
  for (int axis = 0; axis < 3; ++axis) {
    // Skips a division by nearly zero; such an axis puts no limit on the span.
    if (d[axis] > -5e-7f && d[axis] < 5e-7f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - o[axis]) / d[axis];
    float t1 = (hi[axis] - o[axis]) / d[axis];
    // With a negative direction the ray meets the upper face first.
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) enter = t0;
    if (t1 < leave) leave = t1;
    if (enter > leave) return false;
  }
  point = Math::kwVec3f(o[0] + d[0] * enter, o[1] + d[1] * enter, o[2] + d[2] * enter);
  // Counted in lengths of direction, so it is a true distance only when direction has length 1.
  distance = enter;
  return true;
}

void ComponentUpdateBalancer::setUpdateFrequency(ComponentUpdateBalancerData& data, unsigned period) {
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4, so 6 is
  // refused and data keeps its old schedule.
  if (period == 0 || period > 256 || (period & (period - 1)) != 0) return;
  if (period == 1) {
    data._frequencyMask = 0;
    data._schedule = 0;
    return;
  }
  int index = -1;
  // Finds the period's counter: 2 gives 0, 8 gives 2 and 256 gives 7, the last of the eight.
  for (unsigned p = period; p > 1; p >>= 1) ++index;
  const uint32_t taken = _scheduleCounters[index]++;
  data._frequencyMask = static_cast<uint8_t>(period - 1);
  // With period 4, five components in a row get phases 0, 1, 2, 3 and 0; the one with phase 1 is
  // due at frames 1, 5, 9 and so on.
  data._schedule = static_cast<uint8_t>(taken & (period - 1));
}

bool ComponentUpdateBalancer::shouldUpdate(const ComponentUpdateBalancer* balancer, const Component* component) {
  // Must come first, as the member template reads the component's data without a check.
  if (component == nullptr) return false;
  if (balancer == nullptr) return true;
  return balancer->shouldUpdate(component);
}
