/*
 * Implements the script-callable natives of Vector4 and its read-only twin Vector4Const, and lists
 * them in the two tables at the end. A native fetches its operands from the numbered slots of the
 * call, works on copies held as V4, then either stores the outcome in `this` or hands it back
 * through `result`. Most writers go through inPlace and the float queries through query, and both
 * cope with a missing `this`: the first does nothing, the second answers 0.0. Dot products,
 * lengths, distances and angles leave w out; normalize<true> is the form that counts it. No state
 * is kept between calls.
 */
#include "script/values/vector4_natives.h"

#include <array>
#include <cmath>

#include "devtools/geometry/debug_geometry_values.h"
#include "math/colour_format.h"
#include "math/estimates.h"
#include "math/matrix44.h"
#include "script/values/value_slots.h"
#include "script/values/vector_ops.h"
#include "script/values/vector_swizzles.h"

namespace DotNet {

namespace Vector4Natives {

namespace {

using namespace VectorOps;
using ValueSlots::matrixIn;
using V4 = Components<4>;

// Slot 0 holds `this` for instance methods, so their declared arguments start at slot 1. The
// pointer can be null, which is why callers test it before use. It is writable even for natives
// that are also listed for Vector4Const, so those must only read through it.
[[gnu::always_inline]] inline Math::kwVec4f* self4(DotNetMethodCall* call) { return vectorIn<Vector4>(call, 0); }
// Returns a copy, so an argument that is the same object as `this` keeps its old lanes while the
// result is being worked out.
V4 arg4(DotNetMethodCall* call, int i) { return argumentIn<Vector4>(call, i); }
// vec and comp cross between the lane array and the math library's vector; index 0 to 3 means x,
// y, z, w in both directions.
Math::kwVec4f vec(const V4& c) { return Math::kwVec4f(c[0], c[1], c[2], c[3]); }
V4 comp(const Math::kwVec4f& v) { return V4{v.x, v.y, v.z, v.w}; }

// Three-component sums: the w lane is zeroed before the pairwise sums.
float dot3(const V4& a, const V4& b) { return (a[0] * b[0] + a[1] * b[1]) + (a[2] * b[2] + 0.0f); }
// The guard keeps the root above zero even for a zero vector, so angle can divide by a product of
// two lengths. It also means that a zero vector's length is tiny rather than exactly 0.
float length3(const V4& a) { return std::sqrt(dot3(a, a) + kLengthGuard); }
V4 minus(const V4& a, const V4& b) { return V4{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }

// The refined reciprocal estimate; an infinite estimate (a zero divisor)
// stays infinite rather than turning into 0 x infinity.
float reciprocal(float d) {
  // One Newton step roughly squares the relative error of the estimate. For d = 4 and an estimate
  // of 0.24, 0.24 * (2 - 4 * 0.24) gives 0.2496, much closer to 0.25.
  const float e = Math::kwReciprocalEstimate(d);
  // With d = 0 the step below would compute 0 x infinity, which is NaN, and the whole lane would
  // become NaN.
  if (std::isinf(e)) return e;
  return e * (2.0f - d * e);
}

// ---- Constructors and component access ----

int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Also registered as the four-float setWrapped, so it has to work on a vector that already holds
  // a value as well as on a new one.
  if (Math::kwVec4f* self = self4(call)) {
    *self = Math::kwVec4f(floatIn(call, 1), floatIn(call, 2), floatIn(call, 3), floatIn(call, 4));
  }
  return none();
}
// Serves both the copy constructor and setWrapped(Vector4); all four lanes are replaced.
int assign(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) store(*self, arg4(call, 1));
  return none();
}
template <int I>
int setComponent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) {
    V4 c = load(*self);
    c[I] = floatIn(call, 1);
    store(*self, c);
  }
  return none();
}
// Listed in both tables. A missing `this` reads as 0.0.
template <int I>
int getComponent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4f* self = self4(call);
  return returnFloat(result, self == nullptr ? 0.0f : load(*self)[I]);
}
int getItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4f* self = self4(call);
  float value = 0.0f;
  if (self != nullptr) {
    const int32_t i = intArgument(call, 1);
    // The test is made on the signed value before the cast: an index of -1 turned into size_t
    // first would be a huge offset. Indices such as -1 or 4 read as 0.0.
    if (i >= 0 && i < 4) value = load(*self)[static_cast<size_t>(i)];
  }
  return returnFloat(result, value);
}
int setItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) {
    const int32_t i = intArgument(call, 1);
    // An index outside 0 to 3 leaves the vector untouched. The new value is in slot 2, because the
    // index takes slot 1.
    if (i >= 0 && i < 4) {
      V4 c = load(*self);
      c[static_cast<size_t>(i)] = floatIn(call, 2);
      store(*self, c);
    }
  }
  return none();
}
// Both tables register this one instance, with Vector4 as the template argument even for
// Vector4Const.
int text(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return toString<Vector4>(call, result); }

// ---- Operators and conversions ----

template <class R, class A, class B>
int add(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, addition<R, A, B>(call));
}
template <class R, class A, class B>
int subtract(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, subtraction<R, A, B>(call));
}
template <class R, class A, class B>
int product(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, componentProduct<R, A, B>(call));
}
// Operators have no `this`: the left operand is in slot 0 and the right one in slot 1.
template <class R>
int multiplyVectorScalar(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, scale<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
template <class R>
int multiplyScalarVector(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Here the scalar is the left operand, so it sits in slot 0 and the vector in slot 1. Without a
  // call or a parameter array the scalar counts as 0.0.
  const float s = call != nullptr && call->_parameters != nullptr ? call->_parameters[0].getFloat() : 0.0f;
  return returnFresh(result, scale<R>(objectInSlot(call, 1), s));
}
template <class R>
int divide(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, division<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
// Takes the operands as plain objects, so the same function is registered for Vector4 pairs and
// for the mixed pairs with Vector4Const.
int equal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, equality<Vector4>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
int notEqual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, inequality<Vector4>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
template <class V>
int implicit(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, convert<V>(objectInSlot(call, 0)));
}
int copyOf(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObject* self = objectInSlot(call, 0);
  // Tested first so that an object with no Vector4 storage, or none at all, answers a null object
  // instead of a new vector.
  if (storageOf<Vector4>(self) == nullptr) return returnObject(result, nullptr);
  return returnFresh(result, copy<Vector4>(self));
}

// ---- In-place work (every operand is read before this is written) ----

template <class F>
int inPlace(DotNetMethodCall* call, F f) {
  if (Math::kwVec4f* self = self4(call)) store(*self, f(load(*self)));
  return none();
}
// Applies f lane by lane, w included, with a's lane as the first argument. The order matters for
// the callers whose f is not symmetric, such as division and the scaled sums.
template <class F>
V4 map2(const V4& a, const V4& b, F f) {
  return V4{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
template <class F>
V4 map1(const V4& a, F f) {
  return V4{f(a[0]), f(a[1]), f(a[2]), f(a[3])};
}
float plus(float a, float b) { return a + b; }
float times(float a, float b) { return a * b; }
// Flips only the sign bit, so 1.0 (0x3F800000) becomes -1.0 (0xBF800000) and 0.0 becomes -0.0.
// Subtracting from zero would give +0.0 for the latter.
float flip(float a) { return __builtin_bit_cast(float, __builtin_bit_cast(uint32_t, a) ^ 0x80000000u); }

// Shared body of the three setters that take a Vector3 in slot 1. The old lanes are ignored and w
// comes from the caller.
int setFrom3(DotNetMethodCall* call, float w) {
  return inPlace(call, [&](V4) {
    const Components<3> v = argumentIn<Vector3>(call, 1);
    return V4{v[0], v[1], v[2], w};
  });
}
// The three forms differ only in w: 0 here, 1 in setW1, and the float of slot 2 in setWrapped2.
int setWrapped1(DotNetMethodCall* call, DotNetThread*, DotNetData*) { return setFrom3(call, 0.0f); }
int setW1(DotNetMethodCall* call, DotNetThread*, DotNetData*) { return setFrom3(call, 1.0f); }
int setWrapped2(DotNetMethodCall* call, DotNetThread*, DotNetData*) { return setFrom3(call, floatIn(call, 2)); }
int setWrapped3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // A Vector2 fills x and y; z and w are cleared, not kept.
  return inPlace(call, [&](V4) {
    const Components<2> v = argumentIn<Vector2>(call, 1);
    return V4{v[0], v[1], 0.0f, 0.0f};
  });
}
// x, y, z into a Vector3 argument (a read-only vector is never written).
int getInto3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const Math::kwVec4f* self = self4(call);
  Core::kwObject* out = objectInSlot(call, 1);
  // The class must be exactly Vector3, so a Vector3Const or any other object is left unwritten.
  // The separate null test on the meta stops an object without one from matching a _classMeta that
  // is itself null.
  if (self == nullptr || out == nullptr || out->getMeta() == nullptr || out->getMeta() != Vector3::_classMeta) {
    return none();
  }
  // Writes to the argument and not to `this`, which lets the read-only table list this native too;
  // w is dropped.
  static_cast<Vector3*>(out)->_storage = Math::kwVec3f(self->x, self->y, self->z);
  return none();
}
// The four out floats get x, y, z, w; with no `this` each gets its own value.
int getWrapped1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The parameter array is used directly below, without the helpers that take the whole call, so
  // it has to be checked here.
  if (call == nullptr || call->_parameters == nullptr) return none();
  V4 values{};
  // The out floats are in slots 1 to 4, after `this`. Their present values are read first as the
  // fallback, and the load below replaces all four when `this` exists.
  for (int i = 0; i < 4; ++i) values[static_cast<size_t>(i)] = call->_parameters[i + 1].getFloat();
  if (const Math::kwVec4f* self = self4(call)) values = load(*self);
  for (int i = 0; i < 4; ++i) {
    DotNetData value;
    value.setFloat(values[static_cast<size_t>(i)]);
    call->_parameters[i + 1].storeIndirect(value);
    // The temporary is released in each round, once its value has been stored through the
    // reference.
    value.release();
  }
  return none();
}

// In the names from here on, Two means that both operands come from slots 1 and 2 and the old
// `this` is ignored, while One means that `this` is the left operand and slot 1 the right.
int addTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return map2(arg4(call, 1), arg4(call, 2), plus); });
}
int addOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return map2(t, arg4(call, 1), plus); });
}
int subtractTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return minus(arg4(call, 1), arg4(call, 2)); });
}
int subtractOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return minus(t, arg4(call, 1)); });
}
int multiplyTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return map2(arg4(call, 1), arg4(call, 2), times); });
}
int multiplyOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return map2(t, arg4(call, 1), times); });
}
// Multiplies by the refined reciprocal rather than dividing, so the last bits may differ from a
// true quotient. A zero divisor affects just its own lane: a nonzero numerator gives an infinity,
// and 0 over 0 gives NaN.
int divideTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    return map2(arg4(call, 1), arg4(call, 2), [](float a, float b) { return a * reciprocal(b); });
  });
}
int divideOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return map2(t, arg4(call, 1), [](float a, float b) { return a * reciprocal(b); }); });
}
int negateOf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return map1(arg4(call, 1), flip); });
}
int negateSelf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [](V4 t) { return map1(t, flip); });
}
// Component-wise 1 / x over all four lanes, w included; a zero lane becomes infinite.
int invertOf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return map1(arg4(call, 1), reciprocal); });
}
int invertSelf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [](V4 t) { return map1(t, reciprocal); });
}
// A comparison with NaN is false and then picks the argument's lane. So a NaN in `this` is
// replaced by the argument, while a NaN in the argument is taken over; makeMax behaves the same
// way.
int makeMin(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return map2(t, arg4(call, 1), [](float a, float b) { return a < b ? a : b; }); });
}
int makeMax(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return map2(t, arg4(call, 1), [](float a, float b) { return a > b ? a : b; }); });
}
// The scalar comes before the vector: s in slot 1, the vector in slot 2. w is scaled as well.
int scaleOf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    const float s = floatIn(call, 1);
    return map1(arg4(call, 2), [s](float a) { return s * a; });
  });
}
int scaleSelf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) {
    const float s = floatIn(call, 1);
    return map1(t, [s](float a) { return s * a; });
  });
}
// Computes a + b * s from the slot order a, s, b. A lane with a = 1, s = 0.5 and b = 4 gives 3.
int addScaled(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    const V4 a = arg4(call, 1), b = arg4(call, 3);
    const float s = floatIn(call, 2);
    return map2(a, b, [s](float x, float y) { return x + y * s; });
  });
}
// Here the scale is a vector too: each lane is a + b * c, with a, b and c in slots 1 to 3.
int addScaled1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return map2(arg4(call, 1), map2(arg4(call, 2), arg4(call, 3), times), plus); });
}
// Accumulates onto `this`: t + b * s, with s in slot 1 and b in slot 2.
int addScaled2(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) {
    const float s = floatIn(call, 1);
    return map2(t, arg4(call, 2), [s](float x, float y) { return x + y * s; });
  });
}
int combine(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    // The weights come before their vectors, in the order s, a, t, b, and t is the second weight
    // here, not the old `this`. A lane with s = 0.25, a = 8, t = 0.75 and b = 4 gives 2 + 3 = 5.
    const float s = floatIn(call, 1), t = floatIn(call, 3);
    const V4 a = arg4(call, 2), b = arg4(call, 4);
    return V4{t * b[0] + s * a[0], t * b[1] + s * a[1], t * b[2] + s * a[2], t * b[3] + s * a[3]};
  });
}

// d = squared length + guard; this x refined 1 / sqrt(d) (x, y, z or all
// four); answers the refined reciprocal of that factor.
template <bool Four>
int normalize(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Does not use inPlace because it both changes `this` and returns a float. The result is
  // approximately the length before scaling: (3, 4, 0) has s = 25 and r = 0.2, becomes (0.6, 0.8,
  // 0) and answers about 5.
  Math::kwVec4f* self = self4(call);
  if (self == nullptr) return returnFloat(result, 0.0f);
  const float x = self->x, y = self->y, z = self->z, w = self->w;
  // The three-lane form leaves w out of the sum and, below, out of the scaling, so w comes through
  // unchanged.
  const float s = Four ? (x * x + y * y) + (z * z + w * w) : (x * x + y * y) + (z * z + 0.0f);
  // The guard keeps the root's argument above zero. A zero vector therefore gets a finite factor
  // and stays zero instead of turning into NaN.
  const float r = Math::kwReciprocalSqrtRefined(s + kLengthGuard);
  *self = Math::kwVec4f(x * r, y * r, z * r, Four ? w * r : w);
  return returnFloat(result, reciprocal(r));
}
// The cross product of x, y and z; w of the inputs is ignored and w of the result is set to 1. (1,
// 0, 0) with (0, 1, 0) gives (0, 0, 1, 1), and swapping the operands negates x, y and z but not w.
V4 cross(const V4& a, const V4& b) {
  return V4{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 1.0f};
}
int crossTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) { return cross(arg4(call, 1), arg4(call, 2)); });
}
// `this` is the left operand, and its old w is replaced by 1.
int crossOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4 t) { return cross(t, arg4(call, 1)); });
}
// Op is a member function of the math vector, chosen at compile time, so the interpolation and its
// derivative share this one adapter. Slot 1 holds the curve parameter and slots 2 to 5 the four
// control vectors. A new member can be added this way if it has the same signature.
template <void (Math::kwVec4f::*Op)(float, const Math::kwVec4f&, const Math::kwVec4f&, const Math::kwVec4f&,
                                    const Math::kwVec4f&)>
int curve(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    Math::kwVec4f r;
    (r.*Op)(floatIn(call, 1), vec(arg4(call, 2)), vec(arg4(call, 3)), vec(arg4(call, 4)), vec(arg4(call, 5)));
    return comp(r);
  });
}
// Worked out in a separate vector, so either end point may be `this` itself. The parameter is in
// slot 1 and the end points in slots 2 and 3.
int lerp(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    Math::kwVec4f r;
    r.lerp(floatIn(call, 1), vec(arg4(call, 2)), vec(arg4(call, 3)));
    return comp(r);
  });
}
// 0: a direction (w kept), 1: a four-component point, 2: a Vector3 point.
template <int Kind>
int transform(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The matrix is looked up before inPlace, which would always store something. With no matrix,
  // `this` keeps its value.
  const Math::kwMatrix44f* m = matrixIn(call, 2);
  if (m == nullptr) return none();
  return inPlace(call, [&](V4) {
    Math::kwVec4f r;
    // Kind is fixed for each table entry, so only the chosen branch is instantiated. The entry's
    // signature has to agree with it: Kind 2 reads slot 1 as a Vector3, the other two as a
    // Vector4.
    if constexpr (Kind == 0) {
      r.transformVector(vec(arg4(call, 1)), *m);
    } else if constexpr (Kind == 1) {
      r.transformPoint(vec(arg4(call, 1)), *m);
    } else {
      const Components<3> p = argumentIn<Vector3>(call, 1);
      r.transformPointVec3(Math::kwVec3f(p[0], p[1], p[2]), *m);
    }
    return comp(r);
  });
}
// Slots 1 and 2 hold the vectors and slot 3 the float; `this` only receives the result.
int reflect(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    Math::kwVec4f r;
    r.reflect(vec(arg4(call, 1)), vec(arg4(call, 2)), floatIn(call, 3));
    return comp(r);
  });
}
int makeNormal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    Math::kwVec4f r;
    r.makeNormal(vec(arg4(call, 1)), vec(arg4(call, 2)), vec(arg4(call, 3)));
    return comp(r);
  });
}
// The three corners of a DebugTriangle, in order; anything else is
// degenerate.
int makeNormalOfTriangle(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V4) {
    Core::kwObject* object = objectInSlot(call, 1);
    // The exact class match is what makes the static_cast below valid. A failed match still writes
    // to `this`: it becomes (0, 0, 0, 1).
    if (object == nullptr || object->getMeta() == nullptr || object->getMeta() != DebugTriangle::_classMeta) {
      return V4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    const Render::kwDebugTriangle& t = static_cast<DebugTriangle*>(object)->_storage;
    // Triangle corners have three components, so each is widened to a point with w = 1 for the
    // four-component makeNormal. The corner order is kept, since swapping two corners would
    // reverse a cross-product normal.
    auto corner = [](const Math::kwVec3f& p) { return Math::kwVec4f(p.x, p.y, p.z, 1.0f); };
    Math::kwVec4f r;
    r.makeNormal(corner(t._v0), corner(t._v1), corner(t._v2));
    return comp(r);
  });
}
int unpackColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) {
    // Script integers arrive signed, and the casts restore the unsigned bit pattern: 0xFF000000
    // read as -16777216 becomes 0xFF000000 again. The first argument is the format, the second the
    // packed colour.
    self->unpackColor(static_cast<unsigned>(intArgument(call, 1)), static_cast<uint32_t>(intArgument(call, 2)));
  }
  return none();
}
int unpackColorAlpha(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) {
    self->unpackColorAlpha(static_cast<unsigned>(intArgument(call, 1)), static_cast<uint32_t>(intArgument(call, 2)),
                           floatIn(call, 3));
  }
  return none();
}
int convertColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4f* self = self4(call)) {
    // Changes the vector's own contents, so there is no colour argument; slots 1 and 2 both hold
    // format numbers.
    self->convertColor(static_cast<unsigned>(intArgument(call, 1)), static_cast<unsigned>(intArgument(call, 2)));
  }
  return none();
}

// ---- Queries ----

template <class F>
int query(DotNetMethodCall* call, DotNetData* result, F f) {
  const Math::kwVec4f* self = self4(call);
  return returnFloat(result, self == nullptr ? 0.0f : f(load(*self)));
}
// w takes no part: (1, 2, 3, 4) with itself gives 1 + 4 + 9 = 14, not 30.
int dot(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V4 t) { return dot3(t, arg4(call, 1)); });
}
int length(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V4 t) { return length3(t); });
}
// Unlike length, this adds no guard, so a zero vector gives exactly 0.
int length2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V4 t) { return dot3(t, t); });
}
// The difference is taken over all four lanes, but length3 then drops w. Two equal points are a
// tiny distance apart because of the guard, whereas distance2 gives exactly 0 for them.
int distance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V4 t) { return length3(minus(t, arg4(call, 1))); });
}
int distance2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V4 t) {
    const V4 d = minus(t, arg4(call, 1));
    return dot3(d, d);
  });
}
int angle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V4 t) {
    const V4 v = arg4(call, 1);
    // The guarded lengths keep the divisor above zero for ordinary small input, so a zero vector
    // gives a cosine of 0 and an angle of pi / 2.
    float c = dot3(t, v) / (length3(t) * length3(v));
    // Rounding can push the cosine of two parallel vectors slightly past 1, where acos would
    // return NaN, so it is clamped to -1..1. The comparisons are written so that a NaN cosine
    // becomes -1, which gives pi. The result is in radians, from 0 to pi.
    c = c > -1.0f ? c : -1.0f;
    c = c < 1.0f ? c : 1.0f;
    return std::acos(c);
  });
}
// The packed colour is unsigned but goes back through the int result with its bits unchanged, so a
// colour with the top bit set appears negative as an int. With no `this` the answer is 0.
int packAs(DotNetMethodCall* call, DotNetData* result, unsigned format) {
  const Math::kwVec4f* self = self4(call);
  return returnInt(result, static_cast<int32_t>(self == nullptr ? 0u : self->packColor(format)));
}
int packColor(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return packAs(call, result, Math::KW_MATH_COLORSPACE_FORMAT_RGBA);
}
int packColor1(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return packAs(call, result, static_cast<unsigned>(intArgument(call, 1)));
}
int quadrant(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4f* self = self4(call);
  return returnInt(result, self == nullptr ? 0 : static_cast<int32_t>(self->getQuadrant()));
}
int octant(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4f* self = self4(call);
  return returnInt(result, self == nullptr ? 0 : static_cast<int32_t>(self->getOctant()));
}

// Each row gives the native's name, its function, the script method and its parameter list.
// Overloads share a script name and differ in the parameter list. The functions read slots by
// number, so that list must match what they expect: scaleOf needs float then Vector4. When adding
// a row, raise the 85 as well; a size larger than the number of rows compiles and leaves empty
// entries at the end.
constexpr std::array<NativeEntry, 85> kVector4Own{{
    {"constructor_Internal", &construct, ".ctor", "float,float,float,float"},
    {"copyConstructor_Internal", &assign, ".ctor", "Vector4"},
    {"set_X_Internal", &setComponent<0>, "set_X", "float"},
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"set_Y_Internal", &setComponent<1>, "set_Y", "float"},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"set_Z_Internal", &setComponent<2>, "set_Z", "float"},
    {"get_Z_Internal", &getComponent<2>, "get_Z", ""},
    {"set_W_Internal", &setComponent<3>, "set_W", "float"},
    {"get_W_Internal", &getComponent<3>, "get_W", ""},
    {"op_Addition_Internal", &add<Vector4, Vector4, Vector4>, "op_Addition", "Vector4,Vector4"},
    {"op_Addition1_Internal", &add<Vector4, Vector4Const, Vector4>, "op_Addition", "Vector4Const,Vector4"},
    {"op_Addition2_Internal", &add<Vector4, Vector4, Vector4Const>, "op_Addition", "Vector4,Vector4Const"},
    {"op_Subtraction_Internal", &subtract<Vector4, Vector4, Vector4>, "op_Subtraction", "Vector4,Vector4"},
    {"op_Subtraction1_Internal", &subtract<Vector4, Vector4Const, Vector4>, "op_Subtraction", "Vector4Const,Vector4"},
    {"op_Subtraction2_Internal", &subtract<Vector4, Vector4, Vector4Const>, "op_Subtraction", "Vector4,Vector4Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector4>, "op_Multiply", "Vector4,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector4>, "op_Multiply", "float,Vector4"},
    {"op_Multiply2_Internal", &product<Vector4, Vector4, Vector4>, "op_Multiply", "Vector4,Vector4"},
    {"op_Multiply3_Internal", &product<Vector4, Vector4Const, Vector4>, "op_Multiply", "Vector4Const,Vector4"},
    {"op_Multiply4_Internal", &product<Vector4, Vector4, Vector4Const>, "op_Multiply", "Vector4,Vector4Const"},
    {"op_Division_Internal", &divide<Vector4>, "op_Division", "Vector4,float"},
    {"op_Equality_Internal", &equal, "op_Equality", "Vector4,Vector4"},
    {"op_Equality1_Internal", &equal, "op_Equality", "Vector4Const,Vector4"},
    {"op_Equality2_Internal", &equal, "op_Equality", "Vector4,Vector4Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector4,Vector4"},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"set_Item_Internal", &setItem, "set_Item", "int,float"},
    {"ToString_Internal", &text, "ToString", ""},
    {"op_Implicit_Internal", &implicit<Vector4>, "op_Implicit", "Vector4"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"setWrapped_Internal", &assign, "setWrapped", "Vector4"},
    {"setWrapped1_Internal", &setWrapped1, "setWrapped", "Vector3"},
    {"setW1Wrapped_Internal", &setW1, "setW1Wrapped", "Vector3"},
    {"setWrapped2_Internal", &setWrapped2, "setWrapped", "Vector3,float"},
    {"setWrapped3_Internal", &setWrapped3, "setWrapped", "Vector2"},
    {"setWrapped4_Internal", &construct, "setWrapped", "float,float,float,float"},
    {"getWrapped_Internal", &getInto3, "getWrapped", "Vector3"},
    {"getWrapped1_Internal", &getWrapped1, "getWrapped", "float&,float&,float&,float&"},
    {"addWrapped_Internal", &addTwo, "addWrapped", "Vector4,Vector4"},
    {"addWrapped1_Internal", &addOne, "addWrapped", "Vector4"},
    {"subtractWrapped_Internal", &subtractTwo, "subtractWrapped", "Vector4,Vector4"},
    {"subtractWrapped1_Internal", &subtractOne, "subtractWrapped", "Vector4"},
    {"multiplyWrapped_Internal", &multiplyTwo, "multiplyWrapped", "Vector4,Vector4"},
    {"multiplyWrapped1_Internal", &multiplyOne, "multiplyWrapped", "Vector4"},
    {"divideWrapped_Internal", &divideTwo, "divideWrapped", "Vector4,Vector4"},
    {"divideWrapped1_Internal", &divideOne, "divideWrapped", "Vector4"},
    {"negateWrapped_Internal", &negateOf, "negateWrapped", "Vector4"},
    {"negateWrapped1_Internal", &negateSelf, "negateWrapped", ""},
    {"invertWrapped_Internal", &invertOf, "invertWrapped", "Vector4"},
    {"invertWrapped1_Internal", &invertSelf, "invertWrapped", ""},
    {"makeMinWrapped_Internal", &makeMin, "makeMinWrapped", "Vector4"},
    {"makeMaxWrapped_Internal", &makeMax, "makeMaxWrapped", "Vector4"},
    {"dotWrapped_Internal", &dot, "dotWrapped", "Vector4"},
    {"scaleWrapped_Internal", &scaleOf, "scaleWrapped", "float,Vector4"},
    {"scaleWrapped1_Internal", &scaleSelf, "scaleWrapped", "float"},
    {"addScaledWrapped_Internal", &addScaled, "addScaledWrapped", "Vector4,float,Vector4"},
    {"addScaledWrapped1_Internal", &addScaled1, "addScaledWrapped", "Vector4,Vector4,Vector4"},
    {"addScaledWrapped2_Internal", &addScaled2, "addScaledWrapped", "float,Vector4"},
    {"combineWrapped_Internal", &combine, "combineWrapped", "float,Vector4,float,Vector4"},
    {"normalizeWrapped_Internal", &normalize<false>, "normalizeWrapped", ""},
    {"normalize4Wrapped_Internal", &normalize<true>, "normalize4Wrapped", ""},
    {"crossWrapped_Internal", &crossTwo, "crossWrapped", "Vector4,Vector4"},
    {"crossWrapped1_Internal", &crossOne, "crossWrapped", "Vector4"},
    {"length2Wrapped_Internal", &length2, "length2Wrapped", ""},
    {"lengthWrapped_Internal", &length, "lengthWrapped", ""},
    {"distance2Wrapped_Internal", &distance2, "distance2Wrapped", "Vector4"},
    {"distanceWrapped_Internal", &distance, "distanceWrapped", "Vector4"},
    {"bezierInterpolateWrapped_Internal", &curve<&Math::kwVec4f::bezierInterpolate>, "bezierInterpolateWrapped",
     "float,Vector4,Vector4,Vector4,Vector4"},
    {"bezierDerivativeInterpolateWrapped_Internal", &curve<&Math::kwVec4f::bezierDerivativeInterpolate>,
     "bezierDerivativeInterpolateWrapped", "float,Vector4,Vector4,Vector4,Vector4"},
    {"transformVectorWrapped_Internal", &transform<0>, "transformVectorWrapped", "Vector4,Matrix44"},
    {"transformPointWrapped_Internal", &transform<1>, "transformPointWrapped", "Vector4,Matrix44"},
    {"transformPointWrapped1_Internal", &transform<2>, "transformPointWrapped", "Vector3,Matrix44"},
    {"lerpWrapped_Internal", &lerp, "lerpWrapped", "float,Vector4,Vector4"},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector4"},
    {"reflectWrapped_Internal", &reflect, "reflectWrapped", "Vector4,Vector4,float"},
    {"makeNormalWrapped_Internal", &makeNormal, "makeNormalWrapped", "Vector4,Vector4,Vector4"},
    {"makeNormalWrapped1_Internal", &makeNormalOfTriangle, "makeNormalWrapped", "DebugTriangle"},
    {"packColorWrapped_Internal", &packColor, "packColorWrapped", ""},
    {"packColorWrapped1_Internal", &packColor1, "packColorWrapped", "int"},
    {"unpackColorWrapped_Internal", &unpackColor, "unpackColorWrapped", "int,uint"},
    {"unpackColorWrapped1_Internal", &unpackColorAlpha, "unpackColorWrapped", "int,uint,float"},
    {"convertColorWrapped_Internal", &convertColor, "convertColorWrapped", "int,int"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
    {"getOctantWrapped_Internal", &octant, "getOctantWrapped", ""},
}};

// Gives the same answer as equal; the table below uses it for the pair of two Vector4Const
// operands.
int equalConst(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) { return equal(call, thread, result); }

// Only natives that leave `this` unwritten belong here. Nothing in self4 enforces that, so an
// inPlace native added to this list would change a read-only vector. getWrapped and its out-float
// form write to their arguments only.
constexpr std::array<NativeEntry, 30> kVector4ConstOwn{{
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"get_Z_Internal", &getComponent<2>, "get_Z", ""},
    {"get_W_Internal", &getComponent<3>, "get_W", ""},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"op_Addition_Internal", &add<Vector4Const, Vector4Const, Vector4Const>, "op_Addition",
     "Vector4Const,Vector4Const"},
    {"op_Subtraction_Internal", &subtract<Vector4Const, Vector4Const, Vector4Const>, "op_Subtraction",
     "Vector4Const,Vector4Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector4Const>, "op_Multiply", "Vector4Const,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector4Const>, "op_Multiply", "float,Vector4Const"},
    {"op_Multiply2_Internal", &product<Vector4Const, Vector4Const, Vector4Const>, "op_Multiply",
     "Vector4Const,Vector4Const"},
    {"op_Division_Internal", &divide<Vector4Const>, "op_Division", "Vector4Const,float"},
    {"op_Equality_Internal", &equalConst, "op_Equality", "Vector4Const,Vector4Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector4Const,Vector4Const"},
    {"op_Inequality1_Internal", &notEqual, "op_Inequality", "Vector4,Vector4Const"},
    {"op_Inequality2_Internal", &notEqual, "op_Inequality", "Vector4Const,Vector4"},
    {"ToString_Internal", &text, "ToString", ""},
    {"op_Implicit_Internal", &implicit<Vector4Const>, "op_Implicit", "Vector4Const"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"getWrapped_Internal", &getInto3, "getWrapped", "Vector3"},
    {"getWrapped1_Internal", &getWrapped1, "getWrapped", "float&,float&,float&,float&"},
    {"dotWrapped_Internal", &dot, "dotWrapped", "Vector4"},
    {"length2Wrapped_Internal", &length2, "length2Wrapped", ""},
    {"lengthWrapped_Internal", &length, "lengthWrapped", ""},
    {"distance2Wrapped_Internal", &distance2, "distance2Wrapped", "Vector4"},
    {"distanceWrapped_Internal", &distance, "distanceWrapped", "Vector4"},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector4"},
    {"packColorWrapped_Internal", &packColor, "packColorWrapped", ""},
    {"packColorWrapped1_Internal", &packColor1, "packColorWrapped", "int"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
    {"getOctantWrapped_Internal", &octant, "getOctantWrapped", ""},
}};

// Joins the hand-written entries and the generated swizzles into one array at compile time, once
// for each class.
constexpr auto kVector4Entries = VectorSwizzles::join(kVector4Own, VectorSwizzles::all<Vector4>());
constexpr auto kVector4ConstEntries = VectorSwizzles::join(kVector4ConstOwn, VectorSwizzles::all<Vector4Const>());
// Both totals include 340 swizzles: 425 - 85 and 370 - 30. That equals 4 + 16 + 64 + 256, the ways
// to pick one to four lanes out of four with repeats. Adding a native means changing its array
// size and the total here.
static_assert(kVector4Entries.size() == 425 && kVector4ConstEntries.size() == 370);

}  // namespace

}  // namespace Vector4Natives

// The table holds a bare pointer and a count. The arrays are constexpr at namespace scope and so
// last for the whole program, which keeps the pointer valid.
const NativeTable kVector4Natives{"Vector4", Vector4Natives::kVector4Entries.data(), static_cast<int>(Vector4Natives::kVector4Entries.size())};
const NativeTable kVector4ConstNatives{"Vector4Const", Vector4Natives::kVector4ConstEntries.data(),
                                       static_cast<int>(Vector4Natives::kVector4ConstEntries.size())};

}  // namespace DotNet
