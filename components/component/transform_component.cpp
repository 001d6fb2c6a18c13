#include "components/component/transform_component.h"

#include <cfloat>
#include <cmath>

#include "framework/app/project.h"
#include "framework/entity/entity.h"

KW_REGISTER_CLASS(TransformComponent, KW_FIELDS_TransformComponent)
KW_REGISTER_CLASS(PropertiesComponent, KW_FIELDS_PropertiesComponent)
KW_REGISTER_CLASS(LevelParamsComponent, KW_FIELDS_LevelParamsComponent)

using Math::kwMatrix44f;
using Math::kwQuaternionf;
using Math::kwVec3f;

namespace {

// scale x rotation x translation (row vectors).
void compose(kwMatrix44f& out, const kwVec3f& position, const kwQuaternionf& orientation, const kwVec3f& scale) {
  kwMatrix44f rotation;
  orientation.getMatrix(rotation);
  kwMatrix44f scaling;
  scaling.makeScale(scale);
  out.multiply(scaling, rotation);
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
}

float length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The direction of v (v / |v|, with FLT_MIN so that zero stays zero).
kwVec3f direction(const kwVec3f& v) {
  const float k = 1.0f / std::sqrt(v.dot(v) + FLT_MIN);
  return kwVec3f(v.x * k, v.y * k, v.z * k);
}

kwQuaternionf normalised(const kwQuaternionf& q) {
  const float k = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w + FLT_MIN);
  return kwQuaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
}

bool nearZero(const kwVec3f& v) {
  constexpr float kTiny = 5e-7f;
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

float angleBetween(const kwVec3f& a, const kwVec3f& b) {
  const float d = a.dot(b);
  return std::acos(d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d));
}

// Position, rotation and (positive) scale of an affine matrix.
void decompose(const kwMatrix44f& m, kwVec3f& position, kwQuaternionf& orientation, kwVec3f& scale) {
  position = m.getTranslationVector();
  scale = kwVec3f(length(m.m[0][0], m.m[0][1], m.m[0][2]), length(m.m[1][0], m.m[1][1], m.m[1][2]),
                  length(m.m[2][0], m.m[2][1], m.m[2][2]));
  kwMatrix44f rotation;
  rotation.makeIdentity();
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rotation.m[r][c] = s[r] > 0.0f ? m.m[r][c] / s[r] : (r == c ? 1.0f : 0.0f);
  }
  orientation.setMatrix(rotation);
}

}  // namespace

void TransformComponent::getParentTransform(kwMatrix44f& out) const { compose(out, _position, _orientation, _scale); }

void TransformComponent::getParentWorldTransform(kwMatrix44f& out) const {
  out.makeIdentity();
  if (_entity == nullptr) return;
  Entity* parent = _entity->getParent();
  if (parent != nullptr) parent->getTransform(out, TES_WORLD);
}

void TransformComponent::getTransform(kwMatrix44f& out, TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) {
    out.makeIdentity();
    return;
  }
  kwMatrix44f local;
  getParentTransform(local);
  if (space == TES_PARENT) {
    out = local;
    return;
  }
  kwMatrix44f parentWorld;
  getParentWorldTransform(parentWorld);
  out.multiply(local, parentWorld);
}

void TransformComponent::setTransform(const kwMatrix44f& m, TransformEvaluationSpace space) {
  kwMatrix44f relative = m;
  if (space == TES_WORLD) {
    kwMatrix44f parentWorld;
    getParentWorldTransform(parentWorld);
    kwMatrix44f inverse;
    inverse.makeIdentity();
    if (inverse.invertAffine(parentWorld) != 0) inverse.makeIdentity();
    relative.multiply(m, inverse);
  } else if (space == TES_LOCAL) {
    kwMatrix44f current;
    getParentTransform(current);
    relative.multiply(m, current);
  }
  decompose(relative, _position, _orientation, _scale);
  changed();
}

kwVec3f TransformComponent::getPosition(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwVec3f(0.0f, 0.0f, 0.0f);
  if (space == TES_PARENT) return _position;
  kwMatrix44f world;
  getTransform(world, TES_WORLD);
  return world.getTranslationVector();
}

void TransformComponent::setPosition(const kwVec3f& position, TransformEvaluationSpace space) {
  if (space == TES_PARENT) {
    _position = position;
    changed();
    return;
  }
  kwMatrix44f m;
  getTransform(m, space);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  if (space == TES_LOCAL) {
    // A local point: the placement moves by the point taken through the
    // parent-relative rotation and scale.
    kwMatrix44f current;
    getParentTransform(current);
    kwVec3f moved;
    current.transformPoint(position, moved);
    _position = moved;
    changed();
    return;
  }
  setTransform(m, TES_WORLD);
}

kwQuaternionf TransformComponent::getOrientation(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  if (space == TES_PARENT) return _orientation;
  kwMatrix44f world;
  getTransform(world, TES_WORLD);
  kwVec3f p;
  kwQuaternionf q;
  kwVec3f s;
  decompose(world, p, q, s);
  return q;
}

void TransformComponent::setOrientation(const kwQuaternionf& orientation, TransformEvaluationSpace space) {
  if (space == TES_PARENT) {
    _orientation = orientation;
    changed();
    return;
  }
  kwMatrix44f m;
  getTransform(m, space == TES_LOCAL ? TES_PARENT : TES_WORLD);
  kwVec3f p;
  kwQuaternionf q;
  kwVec3f s;
  decompose(m, p, q, s);
  if (space == TES_LOCAL) {
    _orientation = Math::kwQuaternionProduct(_orientation, orientation);
    changed();
    return;
  }
  compose(m, p, orientation, s);
  setTransform(m, TES_WORLD);
}

kwVec3f TransformComponent::getScale(TransformEvaluationSpace space) const {
  if (space == TES_LOCAL) return kwVec3f(1.0f, 1.0f, 1.0f);
  if (space == TES_PARENT) return _scale;
  kwMatrix44f world;
  getTransform(world, TES_WORLD);
  kwVec3f p;
  kwQuaternionf q;
  kwVec3f s;
  decompose(world, p, q, s);
  return s;
}

void TransformComponent::setScale(const kwVec3f& scale, TransformEvaluationSpace space) {
  if (space == TES_LOCAL) {
    _scale = kwVec3f(_scale.x * scale.x, _scale.y * scale.y, _scale.z * scale.z);
    changed();
    return;
  }
  if (space == TES_PARENT) {
    _scale = scale;
    changed();
    return;
  }
  const kwVec3f parentScale = getScale(TES_WORLD);
  const kwVec3f own = _scale;
  auto divide = [](float a, float world, float mine) { return world != 0.0f ? a * mine / world : a; };
  _scale = kwVec3f(divide(scale.x, parentScale.x, own.x), divide(scale.y, parentScale.y, own.y),
                   divide(scale.z, parentScale.z, own.z));
  changed();
}

void TransformComponent::move(const kwVec3f& offset, TransformEvaluationSpace space) {
  if (space == TES_PARENT) {
    _position = kwVec3f(_position.x + offset.x, _position.y + offset.y, _position.z + offset.z);
    changed();
    return;
  }
  if (space == TES_LOCAL) {
    setPosition(offset, TES_LOCAL);
    return;
  }
  const kwVec3f world = getPosition(TES_WORLD);
  setPosition(kwVec3f(world.x + offset.x, world.y + offset.y, world.z + offset.z), TES_WORLD);
}

void TransformComponent::changed() {
  if (_entity != nullptr) _entity->markMoved();
}

kwVec3f TransformComponent::getRotationAngles(TransformEvaluationSpace space) const {
  const kwQuaternionf q = getOrientation(space);
  kwVec3f angles(0.0f, 0.0f, 0.0f);
  q.getRotation(angles.x, angles.y, angles.z);
  return angles;
}

void TransformComponent::setRotationAngles(const kwVec3f& radians, TransformEvaluationSpace space) {
  kwQuaternionf q;
  q.setRotation(radians.x, radians.y, radians.z);
  setOrientation(q, space);
}

void TransformComponent::rotateRadians(const kwVec3f& radians, TransformEvaluationSpace space) {
  kwQuaternionf turn;
  turn.setRotation(radians.x, radians.y, radians.z);
  if (space == TES_LOCAL) {
    rotate(turn);
    return;
  }
  const kwQuaternionf current = getOrientation(space);
  setOrientation(Math::kwQuaternionProduct(turn, current), space);
}

void TransformComponent::rotateDegrees(const kwVec3f& degrees, TransformEvaluationSpace space) {
  constexpr float kRadians = 3.14159265358979323846f / 180.0f;
  rotateRadians(kwVec3f(degrees.x * kRadians, degrees.y * kRadians, degrees.z * kRadians), space);
}

void TransformComponent::rotate(const kwQuaternionf& rotation) {
  _orientation = Math::kwQuaternionProduct(_orientation, rotation);
  changed();
}

void TransformComponent::getDirectionAxes(kwVec3f& forward, kwVec3f& up, kwVec3f& right) const {
  kwVec3f f(0.0f, 1.0f, 0.0f);
  kwVec3f u(0.0f, 0.0f, 1.0f);
  kwVec3f r(1.0f, 0.0f, 0.0f);
  const Project* project = Project::findInstance();
  if (const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr) {
    f = settings->_forwardAxis;
    u = settings->_upAxis;
    if (f.x != u.x || f.y != u.y || f.z != u.z) r = Math::kwCross(f, u);
  }
  kwMatrix44f m;
  getOrientation(TES_WORLD).getMatrix(m);
  m.transformVector(f, forward);
  m.transformVector(u, up);
  m.transformVector(r, right);
}

bool TransformComponent::lookAt(const kwVec3f& target, LookAtRestriction restriction) {
  return turnTowards(target, restriction, false, 0.0f, 0.0f);
}

bool TransformComponent::rotateTowards(const kwVec3f& target, float degreesPerSecond, float step,
                                       LookAtRestriction restriction) {
  return turnTowards(target, restriction, true, degreesPerSecond * 0.017453292f, step);
}

// One algorithm for both: the turn T that takes the forward axis to the
// point (about a preserved axis when one is asked for), limited to a part
// of it for rotateTowards, applied after the world orientation.
bool TransformComponent::turnTowards(const kwVec3f& target, LookAtRestriction restriction, bool limited, float limit,
                                     float step) {
  const kwVec3f position = getPosition(TES_WORLD);
  const kwVec3f d(target.x - position.x, target.y - position.y, target.z - position.z);
  if (nearZero(d)) return false;
  const kwVec3f n = direction(d);
  kwVec3f forward, up, right;
  getDirectionAxes(forward, up, right);
  float angle = angleBetween(forward, n);
  if (std::fabs(angle) <= 0.001f) return true;

  kwQuaternionf turn;
  if (restriction == LAR_PreserveUp || restriction == LAR_PreserveRight) {
    const kwVec3f a = restriction == LAR_PreserveUp ? up : right;
    const float along = a.dot(n);
    const kwVec3f projected(n.x - a.x * along, n.y - a.y * along, n.z - a.z * along);
    if (nearZero(projected)) return false;
    const kwVec3f p = direction(projected);
    angle = angleBetween(forward, p);
    if (std::fabs(angle) <= 0.001f) return true;
    constexpr float kPi = 3.14159265358979323846f;
    const kwVec3f axis = std::fabs(angle - kPi) > 0.001f ? direction(Math::kwCross(forward, p)) : a;
    turn.setRotation(angle, axis);
  } else {
    turn.setRotation(forward, n);
  }

  bool reached = true;
  if (limited) {
    float t = limit * step / std::fabs(angle);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    kwQuaternionf part;
    part.lerp(t, kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f), turn);
    turn = part;
    reached = std::fabs(t - 1.0f) <= 0.001f;
  }
  setOrientation(normalised(Math::kwQuaternionProduct(getOrientation(TES_WORLD), turn)), TES_WORLD);

  if (restriction == LAR_PreventRoll) {
    getDirectionAxes(forward, up, right);
    kwVec3f flat = direction(kwVec3f(right.x, right.y, 0.0f));
    if (up.z < 0.0f) flat = kwVec3f(-flat.x, -flat.y, -flat.z);
    kwQuaternionf roll;
    roll.setRotation(right, flat);
    setOrientation(normalised(Math::kwQuaternionProduct(getOrientation(TES_WORLD), roll)), TES_WORLD);
  }
  return reached;
}

void TransformComponent::getTransformAxes(kwVec3f& x, kwVec3f& y, kwVec3f& z, TransformEvaluationSpace space) const {
  kwMatrix44f m;
  getTransform(m, space);
  kwVec3f* axes[3] = {&x, &y, &z};
  for (int r = 0; r < 3; ++r) {
    const float n = length(m.m[r][0], m.m[r][1], m.m[r][2]);
    *axes[r] = n > 0.0f ? kwVec3f(m.m[r][0] / n, m.m[r][1] / n, m.m[r][2] / n) : kwVec3f(0.0f, 0.0f, 0.0f);
  }
}
