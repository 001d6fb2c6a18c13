/*
 * Implements the functions behind the script tables of Vector3 and Vector3Const. Each one reads
 * its operands from the parameter slots of the call, does the arithmetic here or through
 * Math::kwVec3f, and then writes into this, returns a number or returns a fresh vector. The helper
 * inPlace carries the writing kind and query the float answers, and both deal with a missing this.
 * Cross products first try a vectorised path on the objects themselves and fall back to reading
 * slot by slot. The tables at the end join the hand-written rows to swizzles produced by
 * VectorSwizzles.
 */
#include "script/values/vector3_natives.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <xmmintrin.h>

#include "devtools/geometry/debug_geometry_values.h"
#include "math/matrix44.h"
#include "script/values/value_slots.h"
#include "script/values/vector_ops.h"
#include "script/values/vector_swizzles.h"

namespace DotNet {

namespace Vector3Natives {

namespace {

using namespace VectorOps;
using ValueSlots::matrixIn;
using V3 = Components<3>;

// Accepts either twin and returns a writable pointer for both, so a native that writes through it
// belongs in the Vector3 table only.
[[gnu::always_inline]] inline Math::kwVec3f* self3(DotNetMethodCall* call) { return vectorIn<Vector3>(call, 0); }
// Returns a copy of the components, which stays the same when this is written afterwards, even if
// this and the operand are one object.
V3 arg3(DotNetMethodCall* call, int i) { return argumentIn<Vector3>(call, i); }
// vec and comp convert between the component arrays used here and the engine's vector type, for
// the natives that leave the arithmetic to Math.
Math::kwVec3f vec(const V3& c) { return Math::kwVec3f(c[0], c[1], c[2]); }
V3 comp(const Math::kwVec3f& v) { return V3{v.x, v.y, v.z}; }

// The dot product, summed from zero in the order x, y, z.
float dot3(const V3& a, const V3& b) {
  // Floating-point addition is not associative, so adding the products in another order could
  // change the last bits of lengths, angles and distances, which are all built on this sum.
  float s = 0.0f;
  s = s + a[0] * b[0];
  s = s + a[1] * b[1];
  s = s + a[2] * b[2];
  return s;
}
// The guard is added under the root so that a zero vector still has a length above zero, which
// normalize and angle rely on when they divide.
float length3(const V3& a) { return std::sqrt(dot3(a, a) + kLengthGuard); }
V3 minus(const V3& a, const V3& b) { return V3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The matrix of a Matrix44 in slot i; null for anything else.
// ---- Constructors and component access ----

int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // All three slots are read before the assignment; without a usable this nothing is read or
  // stored.
  if (Math::kwVec3f* self = self3(call)) *self = Math::kwVec3f(floatIn(call, 1), floatIn(call, 2), floatIn(call, 3));
  return none();
}
// Used by both the copy constructor and set.
int assign(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec3f* self = self3(call)) store(*self, arg3(call, 1));
  return none();
}
template <int I>
int setComponent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec3f* self = self3(call)) (I == 0 ? self->x : I == 1 ? self->y : self->z) = floatIn(call, 1);
  return none();
}
template <int I>
int getComponent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec3f* self = self3(call);
  // The null test comes first because load dereferences the pointer; a missing this answers 0.0.
  return returnFloat(result, self == nullptr ? 0.0f : load(*self)[I]);
}
int getItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec3f* self = self3(call);
  float value = 0.0f;
  if (self != nullptr) {
    const int32_t i = intArgument(call, 1);
    // The range is tested while the index is still signed. Converted first, -1 would turn into a
    // huge unsigned number. An index outside 0 to 2 leaves the answer at 0.0.
    if (i >= 0 && i < 3) value = load(*self)[static_cast<size_t>(i)];
  }
  return returnFloat(result, value);
}
// Slot 1 holds the index and slot 2 the value. An index that matches none of the three tests
// changes nothing.
int setItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec3f* self = self3(call)) {
    const int32_t i = intArgument(call, 1);
    if (i == 0) self->x = floatIn(call, 2);
    if (i == 1) self->y = floatIn(call, 2);
    if (i == 2) self->z = floatIn(call, 2);
  }
  return none();
}
int text(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return toString<Vector3>(call, result); }

// ---- Operators and conversions ----

template <class R, class A, class B>
int add(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // R names the class of the result and A and B the classes of the operands. Where a table row
  // mixes the twins, R is Vector3.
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
template <class R>
int multiplyVectorScalar(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The vector is in slot 0 and the factor in slot 1; multiplyScalarVector has them the other way
  // round.
  return returnFresh(result, scale<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
template <class R>
int multiplyScalarVector(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Slot 0 is accessed directly here, hence the tests on the call and its parameters; if either is
  // null the factor is 0.
  const float s = call != nullptr && call->_parameters != nullptr ? call->_parameters[0].getFloat() : 0.0f;
  return returnFresh(result, scale<R>(objectInSlot(call, 1), s));
}
template <class R>
int divide(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, division<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
// Takes whatever objects the two slots hold, so the same function fills the equality rows for two
// Vector3 operands and for both mixed orders.
int equal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, equality<Vector3>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
// Uses a helper separate from the one in equal; the two have to be kept consistent when the
// comparison changes.
int notEqual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, inequality<Vector3>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
template <class V>
int implicit(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, convert<V>(objectInSlot(call, 0)));
}
int copyOf(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObject* self = objectInSlot(call, 0);
  // Anything without three-component storage answers a null object and never reaches copy.
  if (storageOf<Vector3>(self) == nullptr) return returnObject(result, nullptr);
  return returnFresh(result, copy<Vector3>(self));
}

// ---- In-place work (every operand is read before this is written) ----

template <class F>
int inPlace(DotNetMethodCall* call, F f) {
  // The result of f is complete before store runs, and f works on a copy of this. A script may
  // therefore pass this as an operand too: addOne on (1, 2, 3) with itself gives (2, 4, 6). If
  // this is missing, f does not run.
  if (Math::kwVec3f* self = self3(call)) store(*self, f(load(*self)));
  return none();
}

// x, y from a Vector2; z kept.
int setFromVector2(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) {
    const Components<2> v = argumentIn<Vector2>(call, 1);
    return V3{v[0], v[1], t[2]};
  });
}
// Shares the constructor's slot layout, three floats from slot 1 on, and so its behaviour.
int setWrapped1(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return construct(call, thread, result);
}

// The three out floats get x, y, z; with no `this` each gets its own value.
int getWrapped(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The parameters are used directly below, before self3 is called, so the call has to be tested
  // here.
  if (call == nullptr || call->_parameters == nullptr) return none();
  std::array<float, 3> values{};
  // The present values are fetched first and replaced only if there is a this, so the loop below
  // can write all three slots in both cases. The out slots start at 1 because slot 0 holds this.
  for (int i = 0; i < 3; ++i) values[static_cast<size_t>(i)] = call->_parameters[i + 1].getFloat();
  if (const Math::kwVec3f* self = self3(call)) values = load(*self);
  for (int i = 0; i < 3; ++i) {
    DotNetData value;
    value.setFloat(values[static_cast<size_t>(i)]);
    call->_parameters[i + 1].storeIndirect(value);
    value.release();
  }
  return none();
}

// Applies f to x with x, y with y and z with z. The first argument of f comes from a, which
// matters only for an f whose operands cannot be swapped.
template <class F>
V3 map2(const V3& a, const V3& b, F f) {
  return V3{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2])};
}

// Both vectors come from slots and the old value of this is dropped; addOne adds its single
// operand to this. The subtract and multiply pairs below are divided in the same way.
int addTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) { return map2(arg3(call, 1), arg3(call, 2), [](float a, float b) { return a + b; }); });
}
int addOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) { return map2(t, arg3(call, 1), [](float a, float b) { return a + b; }); });
}
int subtractTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) { return minus(arg3(call, 1), arg3(call, 2)); });
}
// The operand is taken away from this: (5, 5, 5) with operand (1, 2, 3) leaves (4, 3, 2).
int subtractOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) { return minus(t, arg3(call, 1)); });
}
int multiplyTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) { return map2(arg3(call, 1), arg3(call, 2), [](float a, float b) { return a * b; }); });
}
int multiplyOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) { return map2(t, arg3(call, 1), [](float a, float b) { return a * b; }); });
}
// The factor is in slot 1 and the vector in slot 2, and the old value of this is not used; scaleBy
// multiplies this itself.
int scaleOf(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    const float s = floatIn(call, 1);
    const V3 v = arg3(call, 2);
    return V3{v[0] * s, v[1] * s, v[2] * s};
  });
}
int scaleBy(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) {
    const float s = floatIn(call, 1);
    return V3{t[0] * s, t[1] * s, t[2] * s};
  });
}
// The factor in slot 2 applies to the vector after it, in slot 3. With a = (1, 1, 1), s = 2 and b
// = (1, 2, 3) this becomes (3, 5, 7).
int addScaledTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    const V3 a = arg3(call, 1), b = arg3(call, 3);
    const float s = floatIn(call, 2);
    return V3{a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s};
  });
}
// Here the factor comes first, in slot 1, followed by the vector that is scaled and added to this.
int addScaledOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3 t) {
    const float s = floatIn(call, 1);
    const V3 b = arg3(call, 2);
    return V3{t[0] + b[0] * s, t[1] + b[1] * s, t[2] + b[2] * s};
  });
}
// The slots alternate factor and vector. Factors 2 and -1 with vectors (1, 2, 3) and (1, 1, 1)
// give (1, 3, 5).
int combine(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    const float sa = floatIn(call, 1), sb = floatIn(call, 3);
    const V3 a = arg3(call, 2), b = arg3(call, 4);
    return V3{a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb};
  });
}
// The storage of a vector argument, or a zero vector for a missing one
// (read in place: no copy through a component array).
constexpr Math::kwVec3f kZero3{0.0f, 0.0f, 0.0f};
// Returns a reference into the operand object itself, so it shows later writes to that object. The
// zero vector is a namespace constant, which keeps the reference valid after the return.
[[gnu::always_inline]] inline const Math::kwVec3f& ref3(DotNetMethodCall* call, int i) {
  const Math::kwVec3f& kZero = kZero3;
  const Math::kwVec3f* v = vectorIn<Vector3>(call, i);
  return v != nullptr ? *v : kZero;
}
// The general path of crossTwo, for calls that heldVectors does not accept. It copes with a
// missing this, where nothing is stored, and with missing operands, which count as zero vectors.
// Marked noinline so that its body stays out of crossTwo.
[[gnu::noinline]] int crossTwoBySlots(DotNetMethodCall* call) {
  if (Math::kwVec3f* self = self3(call)) {
    // a and b may refer to the storage of this, so the product has to be complete before it is
    // assigned.
    const Math::kwVec3f& a = ref3(call, 1);
    const Math::kwVec3f& b = ref3(call, 2);
    // kwVec3f::cross in line: the same products, one call less.
    *self = Math::kwCross(a, b);
  }
  return none();
}
// t = a x b with the products and order of kwCross, lane by lane. Each
// operand is read with one 16-byte load: its three floats and the four
// bytes its object has after them, which no lane of the result uses (every
// product reads x, y or z). Both are read before t is written, so t may be
// a or b.
static_assert(offsetof(Vector3, _storage) + 4 * sizeof(float) <= sizeof(Vector3));
// Operands can be of the read-only class as well, so its layout has to meet the same bound. If a
// field change makes either assertion fail, the 16-byte loads below would reach past the end of
// the object.
static_assert(offsetof(Vector3Const, _storage) + 4 * sizeof(float) <= sizeof(Vector3Const));
// The operand pointers must lie inside a Vector3 or Vector3Const object. A free-standing kwVec3f
// has only 12 bytes and must not be passed here.
[[gnu::always_inline]] inline void crossInObjects(Math::kwVec3f* t, const Math::kwVec3f* a, const Math::kwVec3f* b) {
  // The unaligned form of the load is used, so the storage needs no 16-byte alignment.
  const __m128 va = _mm_loadu_ps(&a->x);
  const __m128 vb = _mm_loadu_ps(&b->x);
  // (y z x y) * (z x y z) - (z x y z) * (y z x y): lane 3 repeats lane 0.
  const __m128 aYzx = _mm_shuffle_ps(va, va, _MM_SHUFFLE(1, 0, 2, 1));
  // The arguments of _MM_SHUFFLE run from lane 3 down to lane 0, so 2, 1, 0, 2 places z, x, y, z
  // in lanes 0 to 3.
  const __m128 bZxy = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 1, 0, 2));
  const __m128 aZxy = _mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 1, 0, 2));
  const __m128 bYzx = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(1, 0, 2, 1));
  // For a = (1, 0, 0) and b = (0, 1, 0) the first product is (0, 0, 1, 0) and the second is all
  // zeros, so the first three lanes give (0, 0, 1): x cross y is z. Swapping a and b would flip
  // the sign.
  const __m128 r = _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
  // x and y, then z: the three floats alone.
  _mm_storel_pi(reinterpret_cast<__m64*>(&t->x), r);
  // movehl brings lane 2 down to lane 0, the one lane that store_ss writes. A single 16-byte store
  // would also overwrite the four bytes that follow z in the object.
  _mm_store_ss(&t->z, _mm_movehl_ps(r, r));
}
// Slot 0 is the target and slots 1 and 2 are the operands. The fast path is taken only when
// heldVectors has filled all three pointers, so crossInObjects needs no null tests.
int crossTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec3f* v[3];
  if (heldVectors<Vector3>(call, v)) [[likely]] {
    crossInObjects(v[0], v[1], v[2]);
    return none();
  }
  return crossTwoBySlots(call);
}
// Takes its operands by value through inPlace, so this can serve as first operand and as target.
[[gnu::noinline]] int crossOneBySlots(DotNetMethodCall* call) {
  return inPlace(call, [&](V3 t) { return comp(Math::kwCross(vec(t), vec(arg3(call, 1)))); });
}
int crossOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec3f* v[2];
  if (heldVectors<Vector3>(call, v)) [[likely]] {
    // v[0] is passed as target and as first operand. That works because crossInObjects has loaded
    // both operands before it stores anything.
    crossInObjects(v[0], v[0], v[1]);
    return none();
  }
  return crossOneBySlots(call);
}

// A cubic curve through four points at t, by the Math operation Op.
template <void (Math::kwVec3f::*Op)(float, const Math::kwVec3f&, const Math::kwVec3f&, const Math::kwVec3f&,
                                    const Math::kwVec3f&)>
int curve(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Op is a template argument, so the Bezier, Bezier derivative and Catmull-Rom rows each get
  // their own function from this one body. Slot 1 holds the parameter and slots 2 to 5 the four
  // points in order. The curve is evaluated into a local vector, so this may be one of the points.
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    (r.*Op)(floatIn(call, 1), vec(arg3(call, 2)), vec(arg3(call, 3)), vec(arg3(call, 4)), vec(arg3(call, 5)));
    return comp(r);
  });
}
// The parameter is in slot 1, the two vectors in slots 2 and 3; the interpolation itself is that
// of Math::kwVec3f.
int lerp(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    r.lerp(floatIn(call, 1), vec(arg3(call, 2)), vec(arg3(call, 3)));
    return comp(r);
  });
}
// Point selects transformPoint or transformVector at compile time, which gives two table entries
// from one body.
template <bool Point>
int transform(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const Math::kwMatrix44f* m = matrixIn(call, 2);
  // Without a Matrix44 in slot 2 the native returns early and this keeps its value.
  if (m == nullptr) return none();
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    if (Point) {
      r.transformPoint(vec(arg3(call, 1)), *m);
    } else {
      r.transformVector(vec(arg3(call, 1)), *m);
    }
    return comp(r);
  });
}
// Slots 1 and 2 hold vectors and slot 3 a float, passed on in that order. The local r takes the
// result, so this can also be one of the arguments.
int reflect(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    r.reflect(vec(arg3(call, 1)), vec(arg3(call, 2)), floatIn(call, 3));
    return comp(r);
  });
}
// The three points are passed on in slot order, and makeNormalOfTriangle passes its corners to the
// same function, so both forms agree for the same points.
int makeNormal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    r.makeNormal(vec(arg3(call, 1)), vec(arg3(call, 2)), vec(arg3(call, 3)));
    return comp(r);
  });
}
// The three corners of a DebugTriangle, in order; anything else is
// degenerate.
int makeNormalOfTriangle(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    Core::kwObject* object = objectInSlot(call, 1);
    // Only an object of exactly this class passes, not one of a derived class. The separate null
    // test keeps an object without a meta from matching a _classMeta that is itself null. In the
    // failing cases this is set to the zero vector, not left alone.
    if (object == nullptr || object->getMeta() == nullptr || object->getMeta() != DebugTriangle::_classMeta) {
      return V3{};
    }
    // The cast relies on the class test above. The corners are read in place, without copying the
    // triangle.
    const Render::kwDebugTriangle& t = static_cast<DebugTriangle*>(object)->_storage;
    Math::kwVec3f r;
    r.makeNormal(t._v0, t._v1, t._v2);
    return comp(r);
  });
}
// The script name differs from the engine's: the work is done by makePerpendicular, which decides
// which of the many perpendicular directions is returned.
int makeRight(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V3) {
    Math::kwVec3f r;
    r.makePerpendicular(vec(arg3(call, 1)));
    return comp(r);
  });
}
int unpackColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec3f* self = self3(call)) {
    // Slot values are read as signed integers and converted to unsigned with their bits kept, so a
    // packed colour that arrives as -1 is passed on as 0xFFFFFFFF. The vector is changed directly,
    // without inPlace, because no operand can overlap it.
    self->unpackColor(static_cast<unsigned>(intArgument(call, 1)), static_cast<uint32_t>(intArgument(call, 2)));
  }
  return none();
}
// Converts the vector where it stands; both arguments are integers passed on as unsigned, in slot
// order.
int convertColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec3f* self = self3(call)) {
    self->convertColor(static_cast<unsigned>(intArgument(call, 1)), static_cast<unsigned>(intArgument(call, 2)));
  }
  return none();
}

// l = guarded length; this = this x (1 / l); answers l.
int normalize(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Math::kwVec3f* self = self3(call);
  if (self == nullptr) return returnFloat(result, 0.0f);
  const V3 t = load(*self);
  // The length is taken from the copy before this is overwritten, and the old length is what the
  // script gets back. (0, 3, 4) becomes (0, 0.6, 0.8) and the answer is 5. A zero vector stays
  // zero, as its guarded length keeps the inverse finite.
  const float l = length3(t);
  const float k = 1.0f / l;
  store(*self, V3{t[0] * k, t[1] * k, t[2] * k});
  return returnFloat(result, l);
}

// ---- Queries ----

template <class F>
int query(DotNetMethodCall* call, DotNetData* result, F f) {
  // The common frame of the float answers: 0.0 without a this, otherwise f on a copy of its
  // components.
  const Math::kwVec3f* self = self3(call);
  return returnFloat(result, self == nullptr ? 0.0f : f(load(*self)));
}
// The guard applies to the difference as well, so the distance between two equal points is tiny
// but not 0.0.
int distance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V3 t) { return length3(minus(t, arg3(call, 1))); });
}
// Has no guard and no root: equal points give exactly 0, and (0, 0, 0) to (1, 2, 2) gives 9 where
// distance gives 3.
int distance2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V3 t) {
    const V3 d = minus(t, arg3(call, 1));
    return dot3(d, d);
  });
}
int dot(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V3 t) { return dot3(t, arg3(call, 1)); });
}
int length(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V3 t) { return length3(t); });
}
// The plain sum of squares, without the guard that length adds, so it is exactly 0 for a zero
// vector.
int length2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V3 t) { return dot3(t, t); });
}
// The angle between this and v, 0 to pi; a not-a-number cosine reads -1.
int angle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V3 t) {
    const V3 v = arg3(call, 1);
    // The guarded lengths keep a zero vector from causing 0 / 0: the cosine is then 0 and the
    // angle half of pi.
    float c = dot3(t, v) / (length3(t) * length3(v));
    // acos is defined from -1 to 1 only, and rounding can carry the quotient of two parallel
    // vectors slightly past either end. The order of the comparison matters: a not-a-number fails
    // c > -1 and is replaced by -1.
    c = c > -1.0f ? c : -1.0f;
    c = c < 1.0f ? c : 1.0f;
    return std::acos(c);
  });
}
int packColor(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec3f* self = self3(call);
  const uint32_t packed =
      self == nullptr ? 0u : self->packColor(static_cast<unsigned>(intArgument(call, 1)), floatIn(call, 2));
  // The packed word is returned as a signed integer with the same bits, so 0xFF000000 reaches the
  // script as -16777216. A missing this gives 0.
  return returnInt(result, static_cast<int32_t>(packed));
}
// Like octant below, answers 0 when this is missing, so 0 alone does not prove that a vector was
// there.
int quadrant(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec3f* self = self3(call);
  return returnInt(result, self == nullptr ? 0 : static_cast<int32_t>(self->getQuadrant()));
}
int octant(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec3f* self = self3(call);
  return returnInt(result, self == nullptr ? 0 : static_cast<int32_t>(self->getOctant()));
}

// Each row gives the native's name, the function, the script member and its parameter types.
// Several rows may share one function, as set and the copy constructor do, but the native's name
// is different in each row. The declared size has to follow when a row is added or removed, and so
// do the totals asserted below.
constexpr std::array<NativeEntry, 68> kVector3Own{{
    {"constructor_Internal", &construct, ".ctor", "float,float,float"},
    {"copyConstructor_Internal", &assign, ".ctor", "Vector3"},
    {"set_X_Internal", &setComponent<0>, "set_X", "float"},
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"set_Y_Internal", &setComponent<1>, "set_Y", "float"},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"set_Z_Internal", &setComponent<2>, "set_Z", "float"},
    {"get_Z_Internal", &getComponent<2>, "get_Z", ""},
    {"distance_Internal", &distance, "distance", "Vector3"},
    {"normalize_Internal", &normalize, "normalize", ""},
    {"set_Internal", &assign, "set", "Vector3"},
    {"op_Addition_Internal", &add<Vector3, Vector3, Vector3>, "op_Addition", "Vector3,Vector3"},
    {"op_Addition1_Internal", &add<Vector3, Vector3Const, Vector3>, "op_Addition", "Vector3Const,Vector3"},
    {"op_Addition2_Internal", &add<Vector3, Vector3, Vector3Const>, "op_Addition", "Vector3,Vector3Const"},
    {"op_Subtraction_Internal", &subtract<Vector3, Vector3, Vector3>, "op_Subtraction", "Vector3,Vector3"},
    {"op_Subtraction1_Internal", &subtract<Vector3, Vector3Const, Vector3>, "op_Subtraction", "Vector3Const,Vector3"},
    {"op_Subtraction2_Internal", &subtract<Vector3, Vector3, Vector3Const>, "op_Subtraction", "Vector3,Vector3Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector3>, "op_Multiply", "Vector3,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector3>, "op_Multiply", "float,Vector3"},
    {"op_Multiply2_Internal", &product<Vector3, Vector3, Vector3>, "op_Multiply", "Vector3,Vector3"},
    {"op_Multiply3_Internal", &product<Vector3, Vector3Const, Vector3>, "op_Multiply", "Vector3Const,Vector3"},
    {"op_Multiply4_Internal", &product<Vector3, Vector3, Vector3Const>, "op_Multiply", "Vector3,Vector3Const"},
    {"op_Division_Internal", &divide<Vector3>, "op_Division", "Vector3,float"},
    {"op_Equality_Internal", &equal, "op_Equality", "Vector3,Vector3"},
    {"op_Equality1_Internal", &equal, "op_Equality", "Vector3Const,Vector3"},
    {"op_Equality2_Internal", &equal, "op_Equality", "Vector3,Vector3Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector3,Vector3"},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"set_Item_Internal", &setItem, "set_Item", "int,float"},
    {"ToString_Internal", &text, "ToString", ""},
    {"op_Implicit_Internal", &implicit<Vector3>, "op_Implicit", "Vector3"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"setWrapped_Internal", &setFromVector2, "setWrapped", "Vector2"},
    {"setWrapped1_Internal", &setWrapped1, "setWrapped", "float,float,float"},
    {"getWrapped_Internal", &getWrapped, "getWrapped", "float&,float&,float&"},
    {"addWrapped_Internal", &addTwo, "addWrapped", "Vector3,Vector3"},
    {"addWrapped1_Internal", &addOne, "addWrapped", "Vector3"},
    {"subtractWrapped_Internal", &subtractTwo, "subtractWrapped", "Vector3,Vector3"},
    {"subtractWrapped1_Internal", &subtractOne, "subtractWrapped", "Vector3"},
    {"multiplyWrapped_Internal", &multiplyTwo, "multiplyWrapped", "Vector3,Vector3"},
    {"multiplyWrapped1_Internal", &multiplyOne, "multiplyWrapped", "Vector3"},
    {"dotWrapped_Internal", &dot, "dotWrapped", "Vector3"},
    {"scaleWrapped_Internal", &scaleOf, "scaleWrapped", "float,Vector3"},
    {"scaleWrapped1_Internal", &scaleBy, "scaleWrapped", "float"},
    {"addScaledWrapped_Internal", &addScaledTwo, "addScaledWrapped", "Vector3,float,Vector3"},
    {"addScaledWrapped1_Internal", &addScaledOne, "addScaledWrapped", "float,Vector3"},
    {"combineWrapped_Internal", &combine, "combineWrapped", "float,Vector3,float,Vector3"},
    {"crossWrapped_Internal", &crossTwo, "crossWrapped", "Vector3,Vector3"},
    {"crossWrapped1_Internal", &crossOne, "crossWrapped", "Vector3"},
    {"length2Wrapped_Internal", &length2, "length2Wrapped", ""},
    {"lengthWrapped_Internal", &length, "lengthWrapped", ""},
    {"distance2Wrapped_Internal", &distance2, "distance2Wrapped", "Vector3"},
    {"bezierInterpolateWrapped_Internal", &curve<&Math::kwVec3f::bezierInterpolate>, "bezierInterpolateWrapped",
     "float,Vector3,Vector3,Vector3,Vector3"},
    {"bezierDerivativeInterpolateWrapped_Internal", &curve<&Math::kwVec3f::bezierDerivativeInterpolate>,
     "bezierDerivativeInterpolateWrapped", "float,Vector3,Vector3,Vector3,Vector3"},
    {"catmullRomInterpolateWrapped_Internal", &curve<&Math::kwVec3f::catmullRomInterpolate>,
     "catmullRomInterpolateWrapped", "float,Vector3,Vector3,Vector3,Vector3"},
    {"transformVectorWrapped_Internal", &transform<false>, "transformVectorWrapped", "Vector3,Matrix44"},
    {"transformPointWrapped_Internal", &transform<true>, "transformPointWrapped", "Vector3,Matrix44"},
    {"lerpWrapped_Internal", &lerp, "lerpWrapped", "float,Vector3,Vector3"},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector3"},
    {"reflectWrapped_Internal", &reflect, "reflectWrapped", "Vector3,Vector3,float"},
    {"makeNormalWrapped_Internal", &makeNormal, "makeNormalWrapped", "Vector3,Vector3,Vector3"},
    {"makeNormalWrapped1_Internal", &makeNormalOfTriangle, "makeNormalWrapped", "DebugTriangle"},
    {"makeRightWrapped_Internal", &makeRight, "makeRightWrapped", "Vector3"},
    {"packColorWrapped_Internal", &packColor, "packColorWrapped", "int,float"},
    {"unpackColorWrapped_Internal", &unpackColor, "unpackColorWrapped", "int,uint"},
    {"convertColorWrapped_Internal", &convertColor, "convertColorWrapped", "int,int"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
    {"getOctantWrapped_Internal", &octant, "getOctantWrapped", ""},
}};

// Forwards to equal; the read-only table names this function in its equality row.
int equalConst(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) { return equal(call, thread, result); }

// Holds only natives that leave this unchanged. That is what makes the class read-only for
// scripts, because self3 would give a writable pointer for it too.
constexpr std::array<NativeEntry, 26> kVector3ConstOwn{{
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"get_Z_Internal", &getComponent<2>, "get_Z", ""},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"distance_Internal", &distance, "distance", "Vector3Const"},
    {"op_Addition_Internal", &add<Vector3Const, Vector3Const, Vector3Const>, "op_Addition",
     "Vector3Const,Vector3Const"},
    {"op_Subtraction_Internal", &subtract<Vector3Const, Vector3Const, Vector3Const>, "op_Subtraction",
     "Vector3Const,Vector3Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector3Const>, "op_Multiply", "Vector3Const,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector3Const>, "op_Multiply", "float,Vector3Const"},
    {"op_Multiply2_Internal", &product<Vector3Const, Vector3Const, Vector3Const>, "op_Multiply",
     "Vector3Const,Vector3Const"},
    {"op_Division_Internal", &divide<Vector3Const>, "op_Division", "Vector3Const,float"},
    {"op_Equality_Internal", &equalConst, "op_Equality", "Vector3Const,Vector3Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector3Const,Vector3Const"},
    {"op_Inequality1_Internal", &notEqual, "op_Inequality", "Vector3,Vector3Const"},
    {"op_Inequality2_Internal", &notEqual, "op_Inequality", "Vector3Const,Vector3"},
    {"ToString_Internal", &text, "ToString", ""},
    {"op_Implicit_Internal", &implicit<Vector3Const>, "op_Implicit", "Vector3Const"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"dotWrapped_Internal", &dot, "dotWrapped", "Vector3"},
    {"length2Wrapped_Internal", &length2, "length2Wrapped", ""},
    {"lengthWrapped_Internal", &length, "lengthWrapped", ""},
    {"distance2Wrapped_Internal", &distance2, "distance2Wrapped", "Vector3"},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector3"},
    {"packColorWrapped_Internal", &packColor, "packColorWrapped", "int,float"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
    {"getOctantWrapped_Internal", &octant, "getOctantWrapped", ""},
}};

// The hand-written rows come first and the generated swizzles after them.
constexpr auto kVector3Entries = VectorSwizzles::join(kVector3Own, VectorSwizzles::all<Vector3>());
constexpr auto kVector3ConstEntries = VectorSwizzles::join(kVector3ConstOwn, VectorSwizzles::all<Vector3Const>());
// Three letters give 3 + 9 + 27 + 81 = 120 swizzles of length one to four, so the totals are 68 +
// 120 and 26 + 120. The assertion catches a row count that changes unnoticed.
static_assert(kVector3Entries.size() == 188 && kVector3ConstEntries.size() == 146);

}  // namespace

}  // namespace Vector3Natives

// Holds a pointer to the rows and their count, so the joined arrays need the static storage that a
// namespace-scope constexpr gives them.
const NativeTable kVector3Natives{"Vector3", Vector3Natives::kVector3Entries.data(), static_cast<int>(Vector3Natives::kVector3Entries.size())};
const NativeTable kVector3ConstNatives{"Vector3Const", Vector3Natives::kVector3ConstEntries.data(),
                                       static_cast<int>(Vector3Natives::kVector3ConstEntries.size())};

}  // namespace DotNet
