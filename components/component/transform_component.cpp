/*
 * Keeps an entity's placement relative to its parent in several forms and converts it between
 * local, parent and world space. The cached matrix is built from _position, _scale and
 * _orientation; the degree angles are a second form of the quaternion, so a method that changes
 * one also rewrites the other. Changes raise a flag through markDirty(), and getTransform()
 * rebuilds the matrix on the next read, while setTransform() works backwards from a matrix to the
 * values. World results are not cached here: they are composed on each call from the parent's
 * world matrix or from a walk over the ancestors. onInitialize() has to run before the quaternion
 * matches loaded angles. PropertiesComponent's physics filter lookups are here too.
 */
#include "components/component/transform_component.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/component/transform_messages.h"
#include "components/physics/physics_filters.h"
#include "core/runtime/text/report.h"
#include "framework/app/project.h"
#include "framework/entity/entity.h"
#include "framework/entity/tags/entity_tag.h"
#include "math/estimates.h"
#include "math/matrix_decomposition.h"

namespace {

// Runs as a class step of the registration below and attaches a change callback to the reflected
// fields that affect placement or axes. Plain C++ assignments to the members do not pass through
// these callbacks, which is why the methods below call markDirty() or updateRightAxis()
// themselves.
void bindTransformCallbacks(Core::kwMetaObject* meta) {
  struct Callback {
    const char* field;
    Core::kwInvalidateFunction function;
  };
  // The names must match the field list of the class exactly: a name that is not found is skipped
  // without a report, and that field then has no callback. _transform, _dirty and _rightAxis have
  // no entry because they are derived from the others.
  static const Callback kCallbacks[] = {
      {"_rotationAngles", &TransformComponent::fieldMovedCallback},
      {"_position", &TransformComponent::fieldMovedCallback},
      {"_scale", &TransformComponent::scaleChangedCallback},
      {"_orientation", &TransformComponent::fieldMovedCallback},
      {"_forwardAxis", &TransformComponent::axisChangedCallback},
      {"_upAxis", &TransformComponent::axisChangedCallback},
  };
  for (const Callback& callback : kCallbacks) {
    if (Core::kwMetaField* field = meta->getMetaFieldByName(callback.field)) field->setInvFunction(callback.function);
  }
}

}  // namespace

KW_REGISTER_CLASS(TransformComponent, KW_FIELDS_TransformComponent, Core::kwClassStep{&bindTransformCallbacks})
KW_REGISTER_CLASS(PropertiesComponent, KW_FIELDS_PropertiesComponent)
KW_REGISTER_CLASS(LevelParamsComponent, KW_FIELDS_LevelParamsComponent)
KW_REGISTER_CLASS(MessageScaleUpdated, KW_NO_FIELDS)

using Math::kwMatrix44f;
using Math::kwQuaternionf;
using Math::kwVec3f;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Per-component tolerance used for "no distance" in nearZero() and "no change" in
// setOrientation().
constexpr float kTiny = 5e-7f;

// One Newton step of 1/sqrt(x) from the estimate y.
float refineReciprocalRoot(float x, float y) { return y * (1.5f - 0.5f * x * y * y); }

// The portable estimate of 1/sqrt(x) (math/estimates.h).
float estimateReciprocalRoot(float x) { return Math::kwPortableReciprocalSqrtEstimate(x); }

kwVec3f scaled(const kwVec3f& v, float k) { return kwVec3f(v.x * k, v.y * k, v.z * k); }
kwVec3f added(const kwVec3f& a, const kwVec3f& b) { return kwVec3f(a.x + b.x, a.y + b.y, a.z + b.z); }

// v / |v|, with FLT_MIN so that zero stays zero.
kwVec3f direction(const kwVec3f& v) { return scaled(v, 1.0f / std::sqrt(v.dot(v) + FLT_MIN)); }

bool nearZero(const kwVec3f& v) {
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

// Expects unit vectors and returns radians from 0 to pi. Rounding can push the dot product of two
// unit vectors slightly past 1 or -1, where acos gives NaN, so it is clamped first.
float angleBetween(const kwVec3f& a, const kwVec3f& b) {
  const float d = a.dot(b);
  return std::acos(d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d));
}

bool finite(const kwVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

kwQuaternionf fromDegrees(const kwVec3f& degrees) {
  kwQuaternionf q;
  q.setRotation(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
  return q;
}

kwVec3f rotated(const kwQuaternionf& q, const kwVec3f& v) {
  kwVec3f out;
  q.transformVector(v, out);
  return out;
}

// The parent, grandparent, ... of the component's entity, stopping at a
// repeated entity (a loop read from a file).
std::vector<const Entity*> ancestors(const Entity* entity) {
  // Nearest ancestor first. parentWorldOrientation() depends on this order, since quaternion
  // products do not commute. For a chain A, B, C whose C names B as its parent again, the result
  // for A is B, C.
  std::vector<const Entity*> chain;
  if (entity == nullptr) return chain;
  for (const Entity* at = entity->getParent(); at != nullptr; at = at->getParent()) {
    if (at == entity) break;
    bool repeated = false;
    // Checking only against the starting entity would miss a loop further up that never returns to
    // it, and the walk would not end.
    for (const Entity* earlier : chain) repeated = repeated || earlier == at;
    if (repeated) break;
    chain.push_back(at);
  }
  return chain;
}

}  // namespace

namespace {

const PhysicsFilter* resolveFilter(const Core::kwHandle& handle) {
  if (handle.isNull()) return nullptr;
  // The cast gives null for an object of another class, so callers handle a wrong type just like
  // an empty handle.
  return dynamic_cast<const PhysicsFilter*>(handle.getObject());
}

}  // namespace

int32_t PropertiesComponent::getPhysicsType() const {
  const PhysicsFilter* filter = resolveFilter(_physicsFilter);
  return filter != nullptr ? filter->typeID : 1;
}

uint32_t PropertiesComponent::getPhysicsMask() const {
  const PhysicsFilter* filter = resolveFilter(_physicsFilter);
  return filter != nullptr ? filter->_collideMask : 0xFFFFFFFFu;
}

kwQuaternionf kwNormaliseQuaternion(const kwQuaternionf& q) {
  // FLT_MIN keeps the sum above zero, so the reciprocal root stays finite and a zero quaternion
  // comes out as zero rather than NaN.
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w + FLT_MIN;
  // One refinement step, which pulls a rough estimate close to the root: for n = 4 an estimate of
  // 0.49 becomes 0.49 * (1.5 - 0.5 * 4 * 0.2401), about 0.4997, against the exact 0.5.
  const float k = refineReciprocalRoot(n, estimateReciprocalRoot(n));
  return kwQuaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
}

// ---- Change tracking ----

void TransformComponent::markDirty() {
  // While the flag is up, further changes cost nothing and do not notify the entity again. A
  // matrix read in parent or world space, or setTransform(), lowers it. A new component starts
  // with the flag up, so its first notification from here comes after the first such read.
  if (_dirty) return;
  _dirty = true;
  if (_entity != nullptr) _entity->markMoved();
}

void TransformComponent::fieldMovedCallback(Core::kwObject* object) {
  if (object != nullptr) static_cast<TransformComponent*>(object)->markDirty();
}

void TransformComponent::scaleChangedCallback(Core::kwObject* object) {
  if (object != nullptr) static_cast<TransformComponent*>(object)->scaleChanged();
}

void TransformComponent::axisChangedCallback(Core::kwObject* object) {
  if (object != nullptr) static_cast<TransformComponent*>(object)->updateRightAxis();
}

void TransformComponent::updateRightAxis() {
  // Equal axes would give a zero cross product, so the previous right axis is kept. With the
  // default axes, (0, 1, 0) x (0, 0, 1) gives (1, 0, 0). The result is not normalised, so it has
  // unit length only for perpendicular unit axes.
  if (_forwardAxis.x != _upAxis.x || _forwardAxis.y != _upAxis.y || _forwardAxis.z != _upAxis.z) {
    _rightAxis = Math::kwCross(_forwardAxis, _upAxis);
  }
}

void TransformComponent::scaleChanged() {
  // An invalid component neither sends the message nor marks itself dirty here.
  if (!isValid()) return;
  MessageScaleUpdated* message = MessageScaleUpdated::instantiateFromPool(getMemoryPool());
  if (message != nullptr) {
    sendMessage(message);
    // Gives up this method's own reference once the message has been sent.
    Core::kwObjectRelease(message);
  }
  markDirty();
}

// Brings the degree angles back in line after the quaternion was changed directly. Call it after
// each such change, because the angles are what gets stored and what onInitialize() rebuilds the
// quaternion from.
void TransformComponent::anglesFromOrientation() {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  _orientation.getRotation(a, b, c);
  _rotationAngles = kwVec3f(a * kRadiansToDegrees, b * kRadiansToDegrees, c * kRadiansToDegrees);
}

void TransformComponent::onInitialize() {
  // Stored values that are not numbers are refused: the placement is the
  // default one.
  if (!finite(_position) || !finite(_rotationAngles) || !finite(_scale)) {
    const Entity* entity = getEntity();
    Core::kwReportError("TransformComponent of entity \"%s\": the stored %s is not a finite number; the entity is "
                        "placed at the origin unrotated and unscaled.",
                        entity != nullptr && !entity->_name.isEmpty() ? entity->_name.c_str() : "(unnamed)",
                        !finite(_position) ? "_position" : !finite(_rotationAngles) ? "_rotationAngles" : "_scale");
    // All three values are reset together even when only one is bad, so no half-valid placement
    // remains. This has to come before the quaternion is derived, or a NaN angle would spread into
    // it.
    _position = kwVec3f(0.0f, 0.0f, 0.0f);
    _rotationAngles = kwVec3f(0.0f, 0.0f, 0.0f);
    _scale = kwVec3f(1.0f, 1.0f, 1.0f);
  }
  // The quaternion is not persistent, so it is derived from the stored angles here.
  _orientation = fromDegrees(_rotationAngles);
  const Project* project = Project::findInstance();
  // Without a project or its settings the axes keep their current values, by default forward +y,
  // right +x and up +z.
  if (const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr) {
    _upAxis = settings->_upAxis;
    _forwardAxis = settings->_forwardAxis;
    updateRightAxis();
  }
  markDirty();
}

// ---- The parent chain ----

void TransformComponent::getParentWorldTransform(kwMatrix44f& out) const {
  out.makeIdentity();
  if (_entity == nullptr) return;
  // An entity that is its own parent is treated as having none, which stops the call from
  // recursing on itself.
  if (const Entity* parent = _entity->getParent()) {
    if (parent != _entity) parent->getTransform(out, TES_WORLD);
  }
}

// Multiplies the ancestors' orientations from the nearest outwards, the order in which the
// rotations apply to a vector. An ancestor without a transform component is skipped. True means
// only that a parent exists: if no ancestor has a transform, the result is the identity.
bool TransformComponent::parentWorldOrientation(kwQuaternionf& out) const {
  const std::vector<const Entity*> chain = ancestors(_entity);
  if (chain.empty()) return false;
  out = kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  bool any = false;
  for (const Entity* at : chain) {
    if (at->_transformComponent == nullptr) continue;
    out = any ? Math::kwQuaternionProduct(out, at->_transformComponent->_orientation) : at->_transformComponent->_orientation;
    any = true;
  }
  return true;
}

// Adds the ancestors' angles component by component; this is a plain sum, not a composed rotation.
// getRotationAngles() adds the sum and setRotationAngles() subtracts it, so the two agree with
// each other.
bool TransformComponent::parentWorldAngles(kwVec3f& out) const {
  const std::vector<const Entity*> chain = ancestors(_entity);
  if (chain.empty()) return false;
  out = kwVec3f(0.0f, 0.0f, 0.0f);
  for (const Entity* at : chain) {
    if (at->_transformComponent != nullptr) out = added(out, at->_transformComponent->_rotationAngles);
  }
  return true;
}

// Multiplies the ancestors' scales component by component, without regard to their rotations.
bool TransformComponent::parentWorldScale(kwVec3f& out) const {
  const std::vector<const Entity*> chain = ancestors(_entity);
  if (chain.empty()) return false;
  out = kwVec3f(1.0f, 1.0f, 1.0f);
  for (const Entity* at : chain) {
    if (at->_transformComponent == nullptr) continue;
    const kwVec3f& s = at->_transformComponent->_scale;
    out = kwVec3f(out.x * s.x, out.y * s.y, out.z * s.z);
  }
  return true;
}

// ---- Matrices ----

kwMatrix44f TransformComponent::getTransform(TransformEvaluationSpace space) const {
  kwMatrix44f out;
  if (space == TES_LOCAL) {
    out.makeIdentity();
    return out;
  }
  // The cache and its flag are mutable so that this const read can rebuild them. The rebuild uses
  // the quaternion, not the degree angles.
  if (_dirty) {
    kwMatrix44f scale;
    scale.makeScale(_scale);
    kwMatrix44f rotation;
    rotation.makeQuaternion(_orientation);
    // Vectors are multiplied from the left, so scale comes first, then rotation. The translation
    // is added last and is therefore neither scaled nor rotated by this entity's own values.
    _transform.multiply(scale, rotation);
    _transform.postTranslation(_position);
    _dirty = false;
  }
  if (space != TES_WORLD || _entity == nullptr || _entity->getParent() == nullptr) return _transform;
  kwMatrix44f parent;
  getParentWorldTransform(parent);
  // The same convention puts the local matrix before the parent's: a point goes to parent space
  // first, then to the world.
  out.multiply(_transform, parent);
  return out;
}

void TransformComponent::setTransform(const kwMatrix44f& m, TransformEvaluationSpace space) {
  if (space == TES_LOCAL) return;
  kwMatrix44f relative = m;
  if (space == TES_WORLD && _entity != nullptr && _entity->getParent() != nullptr) {
    kwMatrix44f parent;
    getParentWorldTransform(parent);
    kwMatrix44f inverse;
    // If the parent's matrix cannot be inverted, the given matrix is taken as already relative to
    // the parent.
    if (inverse.invertAffine(parent) != Keel::kSuccess) inverse.makeIdentity();
    relative.multiply(m, inverse);
  }
  // The decomposition works on a copy, so the matrix that goes into the cache below is exactly the
  // relative one.
  kwMatrix44f work = relative;
  float parts[Math::kwMatrixDecompositionCount] = {};
  if (work.decompose(parts) != Keel::kSuccess) {
    // Not a placement: the stored values stay, and the cache follows them.
    markDirty();
    return;
  }
  _position = kwVec3f(parts[Math::KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_X],
                      parts[Math::KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Y],
                      parts[Math::KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Z]);
  _scale = kwVec3f(parts[Math::KW_MATH_MATRIX_DECOMPOSITION_SCALE_X], parts[Math::KW_MATH_MATRIX_DECOMPOSITION_SCALE_Y],
                   parts[Math::KW_MATH_MATRIX_DECOMPOSITION_SCALE_Z]);
  _rotationAngles = kwVec3f(parts[Math::KW_MATH_MATRIX_DECOMPOSITION_ROTATE_X] * kRadiansToDegrees,
                            parts[Math::KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Y] * kRadiansToDegrees,
                            parts[Math::KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Z] * kRadiansToDegrees);
  // Derived from the new angles, so both rotation forms describe the same turn.
  _orientation = fromDegrees(_rotationAngles);
  // The given matrix itself becomes the cache instead of one rebuilt from the parts. It stays
  // until the next change raises the flag, after which the matrix comes from the decomposed
  // values.
  _transform = relative;
  _dirty = false;
  // The entity is told directly, since markDirty() would also raise the flag and discard the
  // matrix just stored.
  if (_entity != nullptr) _entity->markMoved();
}

// ---- Values ----

kwVec3f TransformComponent::getPosition(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwVec3f(0.0f, 0.0f, 0.0f);
  if (space != TES_WORLD || _entity == nullptr || _entity->getParent() == nullptr) return _position;
  kwMatrix44f parent;
  getParentWorldTransform(parent);
  kwVec3f out;
  // The parent's full world matrix is applied, so its scale and rotation move the point as well as
  // its translation.
  parent.transformPoint(_position, out);
  return out;
}

void TransformComponent::setPosition(const kwVec3f& p, TransformEvaluationSpace space) {
  markDirty();
  if (space == TES_LOCAL) return;
  if (space != TES_WORLD || _entity == nullptr || _entity->getParent() == nullptr) {
    _position = p;
    return;
  }
  kwMatrix44f parent;
  getParentWorldTransform(parent);
  kwMatrix44f inverse;
  // With a parent that cannot be inverted, the world point is stored unchanged as the relative
  // position.
  if (inverse.invertAffine(parent) != Keel::kSuccess) inverse.makeIdentity();
  inverse.transformPoint(p, _position);
}

kwQuaternionf TransformComponent::getOrientation(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwQuaternionf(0.0f, 0.0f, 0.0f, 0.0f);
  kwQuaternionf parent;
  if (space != TES_WORLD || !parentWorldOrientation(parent)) return _orientation;
  return Math::kwQuaternionProduct(_orientation, parent);
}

void TransformComponent::setOrientation(const kwQuaternionf& q, TransformEvaluationSpace space) {
  if (space == TES_LOCAL) return;
  kwQuaternionf value = q;
  kwQuaternionf parent;
  if (space == TES_WORLD && parentWorldOrientation(parent)) {
    kwQuaternionf inverse;
    inverse.invert(parent);
    // Undoes the parent's part: getOrientation() multiplies the stored value by the parent's
    // orientation, so q times the parent's inverse gives back q when read in world space.
    value = Math::kwQuaternionProduct(q, inverse);
  }
  // A value equal to the stored one within the tolerance changes nothing and does not notify the
  // entity. The test compares components, so q and -q count as different although they are the
  // same rotation.
  if (std::fabs(value.x - _orientation.x) <= kTiny && std::fabs(value.y - _orientation.y) <= kTiny &&
      std::fabs(value.z - _orientation.z) <= kTiny && std::fabs(value.w - _orientation.w) <= kTiny) {
    return;
  }
  markDirty();
  _orientation = kwNormaliseQuaternion(value);
  anglesFromOrientation();
}

kwVec3f TransformComponent::getRotationAngles(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwVec3f(0.0f, 0.0f, 0.0f);
  kwVec3f parent;
  if (space != TES_WORLD || !parentWorldAngles(parent)) return _rotationAngles;
  return added(_rotationAngles, parent);
}

void TransformComponent::setRotationAngles(const kwVec3f& degrees, TransformEvaluationSpace space) {
  if (space == TES_WORLD) {
    kwVec3f parent;
    // With ancestor angles summing to (0, 0, 30), a world request of (0, 0, 90) stores (0, 0, 60),
    // and getRotationAngles() returns 90 again.
    _rotationAngles = parentWorldAngles(parent) ? kwVec3f(degrees.x - parent.x, degrees.y - parent.y, degrees.z - parent.z)
                                                : degrees;
  } else if (space != TES_LOCAL) {
    _rotationAngles = degrees;
  }
  markDirty();
  // The matrix is built from the quaternion, so new angles have no effect on it until this
  // conversion is done.
  _orientation = fromDegrees(_rotationAngles);
}

kwVec3f TransformComponent::getScale(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwVec3f(1.0f, 1.0f, 1.0f);
  kwVec3f parent;
  if (space != TES_WORLD || !parentWorldScale(parent)) return _scale;
  return kwVec3f(_scale.x * parent.x, _scale.y * parent.y, _scale.z * parent.z);
}

void TransformComponent::setScale(const kwVec3f& s, TransformEvaluationSpace space) {
  // Needed in addition to the call inside scaleChanged(), which returns early for an invalid
  // component and would then leave the old matrix in the cache.
  markDirty();
  if (space == TES_WORLD) {
    kwVec3f parent;
    // Divides out the product of the ancestors' scales: a world scale of (4, 4, 4) under (2, 1, 4)
    // stores (2, 4, 1).
    _scale = parentWorldScale(parent) ? kwVec3f(s.x / parent.x, s.y / parent.y, s.z / parent.z) : s;
  } else if (space != TES_LOCAL) {
    _scale = s;
  }
  scaleChanged();
}

// ---- Moving and turning ----

kwVec3f TransformComponent::transformAxis(const kwVec3f& axis, TransformEvaluationSpace space) const {
  // The axis is given in the component's own frame and is turned by its full world orientation.
  // For TES_PARENT only the ancestors' orientation applies, and without a parent the axis comes
  // back unchanged, as it does for world space.
  if (space == TES_LOCAL) return rotated(getOrientation(TES_WORLD), axis);
  kwQuaternionf parent;
  if (space == TES_PARENT && parentWorldOrientation(parent)) return rotated(parent, axis);
  return axis;
}

void TransformComponent::getTransformAxes(kwVec3f& forward, kwVec3f& up, kwVec3f& right,
                                          TransformEvaluationSpace space) const {
  forward = transformAxis(_forwardAxis, space);
  up = transformAxis(_upAxis, space);
  right = transformAxis(_rightAxis, space);
}

void TransformComponent::move(float forward, float right, float up, TransformEvaluationSpace space) {
  kwVec3f f, u, r;
  getTransformAxes(f, u, r, space);
  _position = added(_position, added(scaled(f, forward), added(scaled(r, right), scaled(u, up))));
  markDirty();
}

void TransformComponent::move(const kwVec3f& delta, TransformEvaluationSpace space) {
  _position = added(_position, space == TES_LOCAL || space == TES_PARENT ? transformAxis(delta, space) : delta);
  markDirty();
}

void TransformComponent::rotate(const kwQuaternionf& r) {
  _orientation = kwNormaliseQuaternion(Math::kwQuaternionProduct(_orientation, r));
  anglesFromOrientation();
  markDirty();
}

void TransformComponent::rotateRadians(float a, float b, float c, TransformEvaluationSpace space) {
  markDirty();
  kwVec3f f, u, r;
  // All three axes are read before the orientation changes, so the second and third turns use the
  // same starting axes as the first and not axes already turned.
  getTransformAxes(f, u, r, space);
  kwQuaternionf aboutUp, aboutRight, aboutForward;
  aboutUp.setRotation(a, u);
  aboutRight.setRotation(b, r);
  aboutForward.setRotation(c, f);
  // The turn about up applies first, then right, then forward. On an unparented entity with
  // default axes and no rotation, rotateDegrees(90, 0, 0, TES_LOCAL) is a quarter turn about (0,
  // 0, 1).
  const kwQuaternionf turn = Math::kwQuaternionProduct(Math::kwQuaternionProduct(aboutUp, aboutRight), aboutForward);
  // The turn is multiplied on the right so that it applies after the present orientation.
  // Normalising each time keeps rounding errors from building up over many small turns.
  _orientation = kwNormaliseQuaternion(Math::kwQuaternionProduct(_orientation, turn));
  anglesFromOrientation();
  markDirty();
}

void TransformComponent::rotateDegrees(float a, float b, float c, TransformEvaluationSpace space) {
  rotateRadians(a * kDegreesToRadians, b * kDegreesToRadians, c * kDegreesToRadians, space);
}

bool TransformComponent::lookAt(const kwVec3f& target, LookAtRestriction restriction) {
  return turnTowards(target, restriction, false, 0.0f, 0.0f);
}

bool TransformComponent::rotateTowards(const kwVec3f& target, float degreesPerSecond, float step,
                                       LookAtRestriction restriction) {
  return turnTowards(target, restriction, true, degreesPerSecond * kDegreesToRadians, step);
}

// One algorithm for both: the turn T that takes the forward axis to the
// point (about a preserved axis when one is asked for), limited to a part
// of it for rotateTowards, applied after the orientation.
bool TransformComponent::turnTowards(const kwVec3f& target, LookAtRestriction restriction, bool limited, float limit,
                                     float step) {
  const kwVec3f position = getPosition(TES_WORLD);
  const kwVec3f d(target.x - position.x, target.y - position.y, target.z - position.z);
  // At the target's own position there is no direction to turn to.
  if (nearZero(d)) return false;
  const kwVec3f n = direction(d);
  kwVec3f forward, up, right;
  getTransformAxes(forward, up, right, TES_LOCAL);
  float angle = angleBetween(forward, n);
  // About 0.06 degrees counts as facing the target already, and nothing is changed. This also
  // keeps the later division by the angle away from zero.
  if (std::fabs(angle) <= 0.001f) return true;

  kwQuaternionf turn;
  if (restriction == LAR_PreserveUp || restriction == LAR_PreserveRight) {
    const kwVec3f a = restriction == LAR_PreserveUp ? up : right;
    const float along = a.dot(n);
    // Removes the part of the direction that lies along the preserved axis, leaving the direction
    // within the plane of the turn. For a = (0, 0, 1) and n = (0.6, 0, 0.8) this is (0.6, 0, 0),
    // which normalises to (1, 0, 0). A target straight along the axis leaves nothing to turn to.
    const kwVec3f projected(n.x - a.x * along, n.y - a.y * along, n.z - a.z * along);
    if (nearZero(projected)) return false;
    const kwVec3f p = direction(projected);
    // Measured again, because the turn now aims at the projected direction. The limit below must
    // use this angle and not the one to the target itself.
    angle = angleBetween(forward, p);
    if (std::fabs(angle) <= 0.001f) return true;
    constexpr float kPi = 3.14159265358979323846f;
    // For a half turn the two directions are opposite and their cross product is almost zero, so
    // it gives no usable axis. The preserved axis is used instead.
    const kwVec3f axis = std::fabs(angle - kPi) > 0.001f ? direction(Math::kwCross(forward, p)) : a;
    turn.setRotation(angle, axis);
  } else {
    turn.setRotation(forward, n);
  }

  bool reached = true;
  if (limited) {
    // The share of the turn allowed in this step. At 90 degrees per second and a step of 0.1 the
    // limit is 9 degrees, so a 45 degree turn gets t = 0.2. The clamp prevents overshooting and
    // turning backwards.
    float t = limit * step / std::fabs(angle);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    kwQuaternionf part;
    // Interpolates from the identity, so t = 0 means no turn and t = 1 the whole one.
    part.lerp(t, kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f), turn);
    turn = part;
    reached = std::fabs(t - 1.0f) <= 0.001f;
  }
  _orientation = kwNormaliseQuaternion(Math::kwQuaternionProduct(_orientation, turn));
  anglesFromOrientation();
  markDirty();

  if (restriction == LAR_PreventRoll) {
    // The axes must be read again, since the turn above has just changed the orientation.
    getTransformAxes(forward, up, right, TES_LOCAL);
    // Drops the z part to get the horizontal direction nearest to the right axis: (0.6, 0, 0.8)
    // gives (1, 0, 0). World z is taken as vertical here, whatever _upAxis holds.
    kwVec3f flat = direction(kwVec3f(right.x, right.y, 0.0f));
    // When the up axis points below the horizon, the opposite horizontal direction is the goal.
    if (up.z < 0.0f) flat = kwVec3f(-flat.x, -flat.y, -flat.z);
    kwQuaternionf roll;
    roll.setRotation(right, flat);
    _orientation = kwNormaliseQuaternion(Math::kwQuaternionProduct(_orientation, roll));
    anglesFromOrientation();
    markDirty();
  }
  // Decided by the limited turn alone; the roll correction does not affect it.
  return reached;
}
