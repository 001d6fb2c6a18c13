/*
 * Runs a level's physics through one shared layer pointer: building, stepping, drawing and probing
 * the world pass to gLayer, and this code keeps the checks around those calls. A world is built on
 * instantiation and destroyed on release by whichever layer is set at that moment, so a layer has
 * to be set before the systems that need it are made. Each frame, update handles the debug menu,
 * then the step, then the drawing. Probes make their result object first and let the layer fill
 * it, so without a world it comes back unfilled.
 */
#include "components/physics/physics_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "components/component/component.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "core/runtime/platform/statistics.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/app/frame_statistics.h"
#include "framework/level/level.h"

namespace {

PhysicsWorldLayer gNoWorld;
// Never null: setPhysicsWorldLayer puts gNoWorld back when given null, so callers use it without a
// check.
PhysicsWorldLayer* gLayer = &gNoWorld;

void bindGravityCallback(Core::kwMetaObject* meta) {
  if (Core::kwMetaField* field = meta->getMetaFieldByName("_gravity")) {
    field->setInvFunction(&PhysicsSystem::gravityChanged);
  }
}

}  // namespace

KW_REGISTER_CLASS(ProbeResult, KW_FIELDS_ProbeResult)
KW_REGISTER_CLASS(ProbeResultList, KW_NO_FIELDS, Core::kwHolds<ProbeResult>{})
KW_REGISTER_CLASS(PhysicsSystem, KW_FIELDS_PhysicsSystem, Core::kwClassStep{&bindGravityCallback})

void setPhysicsWorldLayer(PhysicsWorldLayer* layer) { gLayer = layer != nullptr ? layer : &gNoWorld; }

PhysicsWorldLayer& getPhysicsWorldLayer() { return *gLayer; }

void PhysicsSystem::userInstantiate(bool loaded) {
  GameSystem::userInstantiate(loaded);
  gLayer->buildWorld(*this);
}

void PhysicsSystem::userRelease() {
  gLayer->destroyWorld(*this);
  GameSystem::userRelease();
}

namespace {

bool isFixedTimeStep(float seconds) {
  return std::isfinite(seconds) && seconds >= PhysicsSystem::kLeastFixedTimeStep &&
         seconds <= PhysicsSystem::kMostFixedTimeStep;
}
bool isSubStepCount(int count) { return count >= 0 && count <= PhysicsSystem::kMostSubSteps; }

const char* levelName(const Level* level) {
  return level != nullptr && !level->getName().isEmpty() ? level->getName().c_str() : "";
}

}  // namespace

void PhysicsSystem::update(float step, ELiveEditState state) {
  GameSystem::update(step, state);
  if (Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance()) {
    // The menu's path, put together without a format (every frame).
    char path[512];
    size_t length = 0;
    auto put = [&](const char* text) {
      // One byte stays reserved for the terminator. The fixed parts take 37 characters, so a level
      // name of up to 474 fits whole; beyond that the end of the path is cut off.
      const size_t n = std::min(std::strlen(text), sizeof(path) - 1 - length);
      std::memcpy(path + length, text, n);
      length += n;
    };
    put("Pyrewell/Physics/");
    put(_level != nullptr && !_level->getName().isEmpty() ? _level->getName().c_str() : "");
    put("/Show Bounding Boxes");
    path[length] = '\0';
    if (Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox(path, _debugDrawEnabled, "\\/")) {
      box->getClicked(_debugDrawEnabled);
    }
  }
  if (_physicsWorld != nullptr && state == LES_Run) {
    // The fields are checked before each step, apart from the setters' own checks. One bad value
    // resets both: a good time step is also lost when `_maxSubSteps` is -1.
    if (!isFixedTimeStep(_fixedTimeStep) || !isSubStepCount(_maxSubSteps)) {
      if (!_stepsRefused) {
        _stepsRefused = true;
        Core::kwReportError("Physics of level \"%s\": _fixedTimeStep %g with _maxSubSteps %d is not a step from %g "
                            "to %g s with 0 to %d sub-steps; the world steps with %g s and %d.",
                            levelName(_level), double(_fixedTimeStep), _maxSubSteps, double(kLeastFixedTimeStep),
                            double(kMostFixedTimeStep), kMostSubSteps, double(kDefaultFixedTimeStep), 3);
      }
      _fixedTimeStep = kDefaultFixedTimeStep;
      _maxSubSteps = 3;
    }
    // Ends with this block, so the drawing below is not counted in the time.
    Core::kwScopedStatisticTimer timed(FrameStatistics::kPhysics);
    gLayer->stepWorld(*this, step);
  }
  // Outside the run check, so the boxes can also be drawn while the level is not running.
  if (_debugDrawEnabled && _physicsWorld != nullptr) gLayer->drawWorld(*this);
}

bool PhysicsSystem::setFixedTimeStep(float seconds) {
  if (isFixedTimeStep(seconds)) {
    _fixedTimeStep = seconds;
    return true;
  }
  Core::kwReportError("Physics of level \"%s\": a script set FixedTimeStep %g, which is not a step from %g to %g s; "
                      "the world keeps %g.",
                      levelName(_level), double(seconds), double(kLeastFixedTimeStep), double(kMostFixedTimeStep),
                      double(_fixedTimeStep));
  return false;
}

bool PhysicsSystem::setMaxSubSteps(int count) {
  if (isSubStepCount(count)) {
    _maxSubSteps = count;
    return true;
  }
  Core::kwReportError("Physics of level \"%s\": a script set MaxSubSteps %d, which is not from 0 to %d; the world "
                      "keeps %d.",
                      levelName(_level), count, kMostSubSteps, _maxSubSteps);
  return false;
}

void PhysicsSystem::gravityChanged(Core::kwObject* object) {
  if (object == nullptr || !object->isOfType(PhysicsSystem::getClassMetaSafe())) return;
  auto* system = static_cast<PhysicsSystem*>(object);
  if (system->_physicsWorld != nullptr) gLayer->applyGravity(*system);
}

// Clips the ray against the box's three pairs of planes. `t` counts in lengths of `direction` and
// has no upper limit, so a box beyond the direction's end is still hit. A miss leaves `point` at
// (1, 1, 1, 1) and `t` as it was.
bool intersectRayBox(const Math::kwVec4f& origin, const Math::kwVec4f& direction, const Math::kwVec4f& min,
                     const Math::kwVec4f& max, Math::kwVec4f& point, float& t) {
  point = Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f);
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis) inside = inside && o[axis] >= lo[axis] && o[axis] <= hi[axis];
  if (inside) {
    // A start inside the box, its faces included, is a hit at the origin; `t` is not written.
    point = origin;
    return true;
  }
  float nearT = -3.4028235e38f;
  float farT = 3.4028235e38f;
  for (int axis = 0; axis < 3; ++axis) {
    // A ray almost parallel to these planes would divide by nearly zero; it misses if it starts
    // outside them and otherwise sets no limit.
    if (std::fabs(d[axis]) < 5e-7f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    const float t1 = (lo[axis] - o[axis]) / d[axis];
    const float t2 = (hi[axis] - o[axis]) / d[axis];
    // Between nearT and farT the ray is inside all planes tested so far. From (0, 0, 0) along (1,
    // 0, 0), a box from (2, -1, -1) to (4, 1, 1) gives 2 and 4 on x, and the hit is at t = 2.
    nearT = std::max(nearT, std::min(t1, t2));
    farT = std::min(farT, std::max(t1, t2));
    // An empty range is a miss, and a negative farT puts the box behind the origin.
    if (nearT > farT || farT < 0.0f) return false;
  }
  point = Math::kwVec4f(origin.x + direction.x * nearT, origin.y + direction.y * nearT, origin.z + direction.z * nearT,
                        origin.w + direction.w * nearT);
  t = nearT;
  return true;
}

Component* ProbeResult::getHitComponent() const { return gLayer->resolveHit(_hitComponent, _hitSerial); }

void ProbeResult::setHitComponent(Component* component) {
  _hitComponent = component;
  // Taken together with the pointer, because getHitComponent hands both to the layer; null gets 0
  // without asking it.
  _hitSerial = component != nullptr ? gLayer->serialOfHit(component) : 0;
}

ProbeResult* PhysicsSystem::newResult() const { return ProbeResult::instantiateFromPool(getMemoryPool()); }

ProbeResult* PhysicsSystem::probeClosest(const Math::kwRay& ray) {
  return probeClosest(ray._pos, ray._pos + ray._dir * ray._len);
}

ProbeResult* PhysicsSystem::probeClosest(const Math::kwVec3f& from, const Math::kwVec3f& to) {
  return probeClosestNotMe(nullptr, from, to);
}

ProbeResult* PhysicsSystem::probeClosestNotMe(const btCollisionObject* ignore, const Math::kwVec3f& from,
                                              const Math::kwVec3f& to) {
  ProbeResult* result = newResult();
  if (result != nullptr && _physicsWorld != nullptr) gLayer->rayClosest(*this, from, to, ignore, *result);
  return result;
}

ProbeResultList* PhysicsSystem::probe(const Math::kwRay* ray) {
  if (ray == nullptr) return ProbeResultList::instantiateFromPool(nullptr);
  return probe(ray->_pos, ray->_pos + ray->_dir * ray->_len);
}

ProbeResultList* PhysicsSystem::probe(const Math::kwVec3f& from, const Math::kwVec3f& to) {
  ProbeResultList* list = ProbeResultList::instantiateFromPool(nullptr);
  if (list != nullptr && _physicsWorld != nullptr) gLayer->rayAll(*this, from, to, *list);
  return list;
}

ProbeResult* PhysicsSystem::closestConvexSweepTest(Component* collider, const Math::kwVec3f& from,
                                                   const Math::kwVec3f& to, int mask) {
  ProbeResult* result = newResult();
  // A null collider is answered like a missing world: the result comes back unfilled.
  if (result != nullptr && collider != nullptr && _physicsWorld != nullptr) {
    gLayer->sweepClosest(*this, collider, from, to, mask, *result);
  }
  return result;
}
