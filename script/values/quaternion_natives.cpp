/*
 * Implements the script's quaternion operations as small functions that share one calling pattern.
 * Apart from the settings call, each takes its quaternion from slot 0 through self, looks at its
 * object arguments only if that succeeded, and does its work only when the pointers it needs are
 * there. Results go into the quaternion or an out argument, except for the two lengths, which use
 * the result slot. Both kinds of angle getter read through eulerOf, so they agree on the angles of
 * a given quaternion. The table at the end ties the functions to their script names and
 * signatures.
 */
#include "script/values/quaternion_natives.h"

#include <cmath>

#include "math/estimates.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "script/values/value_slots.h"

namespace DotNet {

namespace QuaternionNatives {

namespace {

using VectorOps::none;
using namespace ValueSlots;
using Math::kwMatrix44f;
using Math::kwQuaternionf;
using Math::kwVec3f;

// Slot 0 holds the script's `this`, so arguments are counted from slot 1. A missing call and a
// slot without a quaternion both give null, which lets most natives get by with a single test.
kwQuaternionf* self(DotNetMethodCall* call) { return hasCall(call) ? quaternionIn(call, 0) : nullptr; }

// q / |q| through the refined reciprocal square root of |q|^2 + FLT_MIN.
kwQuaternionf normalised(const kwQuaternionf& q) {
  // Adding the smallest normal float keeps the root finite for the zero quaternion: k is then
  // about 9.2e18 and 0 * k stays 0, where an infinite k would give not-a-number. For a q of
  // ordinary length the addend vanishes in rounding.
  const float k = Math::kwReciprocalSqrtRefined(q.dot(q) + kFltMin);
  return kwQuaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
}

// The Euler angles (radians) of q: the matrix of normalised q, then
// y = asin(-m02); at cos(y) exactly 0 the X turn alone.
void eulerOf(const kwQuaternionf& q, float out[3]) {
  kwMatrix44f m;
  // q may have any length, but the entries below are read as those of a pure rotation, so the
  // length is taken out first.
  normalised(q).getRotationPart(m);
  const float v = -m.m[0][2];
  // Rounding can push v slightly outside -1 to 1, where asin answers not-a-number; a v of
  // 1.0000001 is taken as 1. The Y angle therefore lies within a quarter turn either way, and a Y
  // set to 120 degrees is not read back as 120.
  const float y = std::asin(v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v));
  if (std::cos(y) == 0.0f) {
    out[0] = std::atan2(m.m[1][0], m.m[1][1]);
    out[2] = 0.0f;
  } else {
    // atan2 takes the signs of both entries into account, so X and Z cover the full turn: m01 = 1
    // with m00 = 0 gives a Z of pi/2, and m01 = 0 with m00 = -1 gives pi.
    out[0] = std::atan2(m.m[1][2], m.m[2][2]);
    out[2] = std::atan2(m.m[0][1], m.m[0][0]);
  }
  out[1] = y;
}

// ---- Setting ----

int set(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwQuaternionf* a = q != nullptr ? quaternionIn(call, 1) : nullptr;
  if (a != nullptr) *q = *a;
  return none();
}
int setMatrix(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwMatrix44f* m = q != nullptr ? matrixIn(call, 1) : nullptr;
  if (m != nullptr) q->setMatrix(*m);
  return none();
}
// One body serves both units: the template argument fixes the factor, and the Radians version
// multiplies by 1. The three angles are taken in X, Y, Z order, the order in which eulerOf returns
// them.
template <bool Degrees>
int setEuler(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwQuaternionf* q = self(call)) {
    const float k = Degrees ? kDegreesToRadians : 1.0f;
    q->setRotation(floatIn(call, 1) * k, floatIn(call, 2) * k, floatIn(call, 3) * k);
  }
  return none();
}
// The angle comes first and the axis second. Only the angle is converted; the axis is passed on as
// the script gave it.
template <bool Degrees>
int setAngleAxis(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwVec3f* axis = q != nullptr ? vector3In(call, 2) : nullptr;
  if (axis != nullptr) q->setRotation(floatIn(call, 1) * (Degrees ? kDegreesToRadians : 1.0f), *axis);
  return none();
}
// The shortest arc turning from into to (both unit length).
int setArc(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwVec3f* from = q != nullptr ? vector3In(call, 1) : nullptr;
  const kwVec3f* to = q != nullptr ? vector3In(call, 2) : nullptr;
  // from and to stay null when `this` is missing, so this test covers all three pointers.
  if (from == nullptr || to == nullptr) return none();
  q->setRotation(*from, *to);
  return none();
}

// ---- Reading ----

int get(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwQuaternionf* q = self(call);
  Quaternion* out = q != nullptr ? exactIn<Quaternion>(call, 1) : nullptr;
  if (out != nullptr) out->_storage = *q;
  return none();
}
int getMatrix(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwQuaternionf* q = self(call);
  kwMatrix44f* out = q != nullptr ? matrixIn(call, 1) : nullptr;
  if (out != nullptr) q->getMatrix(*out);
  return none();
}
int getRotationMatrix(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwQuaternionf* q = self(call);
  kwMatrix44f* out = q != nullptr ? matrixIn(call, 1) : nullptr;
  if (out != nullptr) q->getRotationPart(*out);
  return none();
}
template <bool Degrees>
int getEuler(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // self answers null for a missing call as well as for a missing `this`. The two must be told
  // apart here, because the write-back below needs a call to write to.
  if (!hasCall(call)) return none();
  const kwQuaternionf* q = self(call);
  if (q == nullptr) {
    // With null instead of values, storeFloats leaves the script's three variables with what they
    // held.
    storeFloats(call, 1, 3, nullptr);
    return none();
  }
  float angles[3];
  eulerOf(*q, angles);
  if (Degrees) {
    for (float& a : angles) a = a * kRadiansToDegrees;
  }
  storeFloats(call, 1, 3, angles);
  return none();
}

// ---- Blends and products ----

enum class Blend { kLerp, kFast, kSlerp };

// The weight is in slot 1 and the two quaternions in slots 2 and 3. The weight goes to the chosen
// blend as given, with no clamping to 0 to 1 here, and `if constexpr` leaves one call in each
// instantiation.
template <Blend B>
int blend(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwQuaternionf* a = q != nullptr ? quaternionIn(call, 2) : nullptr;
  const kwQuaternionf* b = q != nullptr ? quaternionIn(call, 3) : nullptr;
  if (a == nullptr || b == nullptr) return none();
  const float t = floatIn(call, 1);
  if constexpr (B == Blend::kLerp) {
    q->lerp(t, *a, *b);
  } else if constexpr (B == Blend::kFast) {
    q->fastInterpolation(t, *a, *b);
  } else {
    q->slerp(t, *a, *b);
  }
  return none();
}
int multiply(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwQuaternionf* a = q != nullptr ? quaternionIn(call, 1) : nullptr;
  const kwQuaternionf* b = q != nullptr ? quaternionIn(call, 2) : nullptr;
  // Operand order matters, since quaternion products do not commute: slot 1 is the left factor and
  // slot 2 the right one.
  if (a != nullptr && b != nullptr) *q = Math::kwQuaternionProduct(*a, *b);
  return none();
}
int conjugate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwQuaternionf* a = q != nullptr ? quaternionIn(call, 1) : nullptr;
  // The new value is complete before it is assigned, so a script may pass the quaternion itself as
  // the argument. For a unit quaternion the conjugate is also the inverse.
  if (a != nullptr) *q = kwQuaternionf(-a->x, -a->y, -a->z, a->w);
  return none();
}
int invert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwQuaternionf* a = q != nullptr ? quaternionIn(call, 1) : nullptr;
  if (a != nullptr) q->invert(*a);
  return none();
}
int normalize(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwQuaternionf* q = self(call)) *q = normalised(*q);
  return none();
}
// The plain sum of squares, without the addend that length uses, so a zero quaternion gives
// exactly 0.
int length2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const kwQuaternionf* q = self(call);
  return returnFloat(result, q != nullptr ? q->dot(*q) : 0.0f);
}
int length(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const kwQuaternionf* q = self(call);
  // Because of the addend a zero quaternion has a length of about 1.1e-19, not 0; exactly 0 means
  // that `this` was missing. Scripts testing for zero should compare with a small bound.
  return returnFloat(result, q != nullptr ? std::sqrt(q->dot(*q) + kFltMin) : 0.0f);
}

// ---- Heading, pitch and roll: (h, p, r) are the Euler angles (p, r, h) ----

int setHPR(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwQuaternionf* q = self(call);
  const kwVec3f* hpr = q != nullptr ? vector3In(call, 1) : nullptr;
  // Heading is stored in x, pitch in y and roll in z. The vector (90, 0, 0) thus becomes the Euler
  // angles (0, 0, 90), a turn of the third angle alone.
  if (hpr != nullptr) q->setRotation(hpr->y * kDegreesToRadians, hpr->z * kDegreesToRadians, hpr->x * kDegreesToRadians);
  return none();
}
// Undoes the reordering of setHPR: the third Euler angle goes to x, the first to y and the second
// to z. A change to one order has to be made in the other too.
int getHPR(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwQuaternionf* q = self(call);
  kwVec3f* out = q != nullptr ? vector3Out(call, 1) : nullptr;
  if (out == nullptr) return none();
  float angles[3];
  eulerOf(*q, angles);
  *out = kwVec3f(angles[2] * kRadiansToDegrees, angles[0] * kRadiansToDegrees, angles[1] * kRadiansToDegrees);
  return none();
}

// ---- Turning vectors (out may be in) ----

template <bool Scale>
int transformVector(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const kwQuaternionf* q = self(call);
  const kwVec3f* in = q != nullptr ? vector3In(call, 1) : nullptr;
  kwVec3f* out = q != nullptr ? vector3Out(call, 2) : nullptr;
  if (in == nullptr || out == nullptr) return none();
  // The copy is what allows in and out to be the same vector: the transform reads v while it
  // writes *out, so no component is overwritten before it is used.
  const kwVec3f v = *in;
  if (Scale) {
    q->transformVectorScale(v, *out);
  } else {
    q->transformVector(v, *out);
  }
  return none();
}

// Concerns the quaternion class as a whole, so it uses neither `this` nor arguments and works even
// without a valid call.
int registerSettings(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  Math::kwQuaternionf::readSettings();
  return none();
}

// Each row gives the native's name, its function, the script method and the parameter types.
// Overloads share a method name and differ in the types: setRotationWrapped appears with three
// floats, with a float and a vector, and with two vectors. The digit in the native's name keeps
// those apart. A `float&` marks an out argument.
constexpr NativeEntry kQuaternionEntries[] = {
    {"userRegisterWrapped_Internal", &registerSettings, "userRegisterWrapped", ""},
    {"setWrapped_Internal", &set, "setWrapped", "Quaternion"},
    {"setMatrixWrapped_Internal", &setMatrix, "setMatrixWrapped", "Matrix44"},
    {"setRotationWrapped_Internal", &setEuler<true>, "setRotationWrapped", "float,float,float"},
    {"setRotationRadiansWrapped_Internal", &setEuler<false>, "setRotationRadiansWrapped", "float,float,float"},
    {"setRotationWrapped1_Internal", &setAngleAxis<true>, "setRotationWrapped", "float,Vector3"},
    {"setRotationRadiansWrapped1_Internal", &setAngleAxis<false>, "setRotationRadiansWrapped", "float,Vector3"},
    {"setRotationWrapped2_Internal", &setArc, "setRotationWrapped", "Vector3,Vector3"},
    {"getWrapped_Internal", &get, "getWrapped", "Quaternion"},
    {"getMatrixWrapped_Internal", &getMatrix, "getMatrixWrapped", "Matrix44"},
    {"getRotationMatrixWrapped_Internal", &getRotationMatrix, "getRotationMatrixWrapped", "Matrix44"},
    {"getRotationWrapped_Internal", &getEuler<true>, "getRotationWrapped", "float&,float&,float&"},
    {"getRotationRadiansWrapped_Internal", &getEuler<false>, "getRotationRadiansWrapped", "float&,float&,float&"},
    {"lerpWrapped_Internal", &blend<Blend::kLerp>, "lerpWrapped", "float,Quaternion,Quaternion"},
    {"fastInterpolationWrapped_Internal", &blend<Blend::kFast>, "fastInterpolationWrapped",
     "float,Quaternion,Quaternion"},
    {"slerpWrapped_Internal", &blend<Blend::kSlerp>, "slerpWrapped", "float,Quaternion,Quaternion"},
    {"multiplyWrapped_Internal", &multiply, "multiplyWrapped", "Quaternion,Quaternion"},
    {"conjugateWrapped_Internal", &conjugate, "conjugateWrapped", "Quaternion"},
    {"invertWrapped_Internal", &invert, "invertWrapped", "Quaternion"},
    {"normalizeWrapped_Internal", &normalize, "normalizeWrapped", ""},
    {"length2Wrapped_Internal", &length2, "length2Wrapped", ""},
    {"lengthWrapped_Internal", &length, "lengthWrapped", ""},
    {"setHPRWrapped_Internal", &setHPR, "setHPRWrapped", "Vector3"},
    {"getHPRWrapped_Internal", &getHPR, "getHPRWrapped", "Vector3"},
    {"transformVectorWrapped_Internal", &transformVector<false>, "transformVectorWrapped", "Vector3,Vector3"},
    {"transformVectorScaleWrapped_Internal", &transformVector<true>, "transformVectorScaleWrapped",
     "Vector3,Vector3"},
};
// Stops the build when a row is added or lost without this count being changed as well.
static_assert(sizeof(kQuaternionEntries) / sizeof(kQuaternionEntries[0]) == 26);

}  // namespace

}  // namespace QuaternionNatives

// Stands in DotNet, outside QuaternionNatives, so that it defines the very name the header
// declares.
KW_BINDING_NATIVE_TABLE(kQuaternionNatives, "Quaternion", QuaternionNatives::kQuaternionEntries);

}  // namespace DotNet
