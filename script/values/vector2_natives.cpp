/*
 * Implements the functions that scripts reach through the Vector2 and Vector2Const tables defined
 * at the end. A call arrives as a row of parameter slots: instance natives find this in slot 0 and
 * their operands from slot 1 on, while the static operators find operands from slot 0 on. The
 * helper inPlace wraps arithmetic whose result goes back into this, query wraps questions answered
 * with a float, and the operators hand the work to VectorOps and return a fresh object. Swizzle
 * functions and their names are generated at compile time and joined to the hand-written rows.
 * Nothing is remembered between calls.
 */
#include "script/values/vector2_natives.h"

#include <array>
#include <cmath>
#include <utility>

#include "script/values/vector_ops.h"
#include "script/vm/call_path.h"

namespace DotNet {

namespace Vector2Natives {

namespace {

using namespace VectorOps;
using V2 = Components<2>;

// `this` of a two-component native: a Vector2 or a Vector2Const, else null.
[[gnu::always_inline]] inline Math::kwVec2f* self2(DotNetMethodCall* call) { return vectorIn<Vector2>(call, 0); }
// The components come back by value, so a later write to this cannot change an operand already
// read, even when the script passes one object as both.
V2 arg2(DotNetMethodCall* call, int i) { return argumentIn<Vector2>(call, i); }
// Both new values are arguments, so they are fully worked out before the first of them is stored.
void set2(Math::kwVec2f& s, float x, float y) {
  s.x = x;
  s.y = y;
}

// ---- Constructors and component access ----

int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // With no usable this the call stores nothing; the new components are in slots 1 and 2.
  if (Math::kwVec2f* self = self2(call)) set2(*self, floatIn(call, 1), floatIn(call, 2));
  return none();
}

// this = v, both words as they are.
int assign(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Serves both the copy constructor and set, which differ only in the table row that names them.
  if (Math::kwVec2f* self = self2(call)) store(*self, arg2(call, 1));
  return none();
}

template <int I>
int setComponent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec2f* self = self2(call)) (I == 0 ? self->x : self->y) = floatIn(call, 1);
  return none();
}

// A missing this reads as 0.0, which the caller cannot tell from a stored zero.
template <int I>
int getComponent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec2f* self = self2(call);
  return returnFloat(result, self == nullptr ? 0.0f : (I == 0 ? self->x : self->y));
}

int getItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec2f* self = self2(call);
  // This start value is the answer both for a missing this and for an index that matches neither
  // test below.
  float value = 0.0f;
  if (self != nullptr) {
    const int32_t i = intArgument(call, 1);
    if (i == 0) value = self->x;
    if (i == 1) value = self->y;
  }
  return returnFloat(result, value);
}

// The index is in slot 1 and the value in slot 2. The value is read only once the index has
// matched; with another index both components stay as they were.
int setItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec2f* self = self2(call)) {
    const int32_t i = intArgument(call, 1);
    if (i == 0) self->x = floatIn(call, 2);
    if (i == 1) self->y = floatIn(call, 2);
  }
  return none();
}

int text(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return toString<Vector2>(call, result); }

// ---- Operators and conversions ----

template <class R, class A, class B>
int add(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // R is the class of the result, A and B are the classes of the left and right operand, matching
  // the signature text in the table row. The rows that mix the two classes use R = Vector2, so one
  // mutable operand is enough to get a mutable result.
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
// The operators are static and have no this, so the vector is in slot 0 and the factor in slot 1.
template <class R>
int multiplyVectorScalar(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, scale<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
template <class R>
int multiplyScalarVector(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The factor comes first in this overload and is read straight from slot 0. That direct access
  // needs its own null tests on the call and its parameters; if they fail, the factor is 0.
  const float s = call != nullptr && call->_parameters != nullptr ? call->_parameters[0].getFloat() : 0.0f;
  return returnFresh(result, scale<R>(objectInSlot(call, 1), s));
}
template <class R>
int divide(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, division<R>(objectInSlot(call, 0), floatIn(call, 1)));
}
// The operand classes are not template parameters here, so one function fills the rows for two
// Vector2 operands and for both mixed orders.
int equal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, equality<Vector2>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
// Goes through its own helper instead of negating equal, so a change to how vectors compare has to
// reach both.
int notEqual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, inequality<Vector2>(objectInSlot(call, 0), objectInSlot(call, 1)));
}
// V is the class converted to; each table instantiates this with its own class.
template <class V>
int implicit(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnFresh(result, convert<V>(objectInSlot(call, 0)));
}
int copyOf(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObject* self = objectInSlot(call, 0);
  // An object without two-component storage answers a null object here, before copy is reached.
  if (storageOf<Vector2>(self) == nullptr) return returnObject(result, nullptr);
  return returnFresh(result, copy<Vector2>(self));
}

// ---- In-place arithmetic (all operands are read before this is written) ----

template <class F>
int inPlace(DotNetMethodCall* call, F f) {
  // f receives a copy of this and its result is stored only after it has returned, so this may
  // also be one of the operands. For perpendicular on (3, 4) with itself as argument the result is
  // (-4, 3); writing x first would make y read -4 instead of 3. Without a this, f is not run and
  // no operand is read.
  if (Math::kwVec2f* self = self2(call)) store(*self, f(load(*self)));
  return none();
}

int addTo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) { return V2{t[0] + arg2(call, 1)[0], t[1] + arg2(call, 1)[1]}; });
}
// The unnamed lambda parameter shows that the old value of this does not enter the result: this =
// a + b. The other forms that take all their operands from slots are written the same way.
int add1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 a = arg2(call, 1), b = arg2(call, 2);
    return V2{a[0] + b[0], a[1] + b[1]};
  });
}
// Here the scalar comes first, in slot 1, and the vector is in slot 2: this = this + v x s.
int addScaled(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const float s = floatIn(call, 1);
    const V2 v = arg2(call, 2);
    return V2{t[0] + v[0] * s, t[1] + v[1] * s};
  });
}
// The scalar sits between the vectors, in slot 2, and applies to the second one only. With a = (1,
// 2), s = 0.5 and b = (4, 6) this becomes (1 + 2, 2 + 3) = (3, 5).
int addScaled1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 a = arg2(call, 1), b = arg2(call, 3);
    const float s = floatIn(call, 2);
    return V2{a[0] + b[0] * s, a[1] + b[1] * s};
  });
}
// Scalars and vectors alternate, each factor standing before its vector. Factors 2 and 3 with
// vectors (1, 0) and (0, 1) give (2, 3).
int combine(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const float sa = floatIn(call, 1), sb = floatIn(call, 3);
    const V2 a = arg2(call, 2), b = arg2(call, 4);
    return V2{a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb};
  });
}
// Divides component by component in plain floating point: a nonzero component over 0 becomes an
// infinity and 0 over 0 a not-a-number, and either is stored like any other result.
int divideBy(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return V2{t[0] / v[0], t[1] / v[1]};
  });
}
int divide1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 a = arg2(call, 1), b = arg2(call, 2);
    return V2{a[0] / b[0], a[1] / b[1]};
  });
}
// The parameter t is not limited to 0 to 1. From a = (0, 8) to b = (4, 0), t = 0.25 gives (1, 6)
// and t = 2 runs past b to (8, -8). At t = 1 rounding can leave the result slightly off b, because
// it is computed as a + (b - a).
int lerp(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const float t = floatIn(call, 1);
    const V2 a = arg2(call, 2), b = arg2(call, 3);
    return V2{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
  });
}
// Each component is chosen on its own, so (1, 5) against (3, 2) gives (3, 5), a vector that is
// neither operand. A comparison with a not-a-number is false, so the operand's component is then
// taken, not that of this.
int makeMax(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return V2{t[0] > v[0] ? t[0] : v[0], t[1] > v[1] ? t[1] : v[1]};
  });
}
// The same choice with the comparison turned round; equal components and not-a-number again take
// the operand's value.
int makeMin(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return V2{t[0] < v[0] ? t[0] : v[0], t[1] < v[1] ? t[1] : v[1]};
  });
}
// Multiplies component by component, (2, 3) by (4, 5) giving (8, 15); the sum of such products is
// what dot answers.
int multiplyBy(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return V2{t[0] * v[0], t[1] * v[1]};
  });
}
int multiply1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 a = arg2(call, 1), b = arg2(call, 2);
    return V2{a[0] * b[0], a[1] * b[1]};
  });
}
int negate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [](V2 t) { return V2{-t[0], -t[1]}; });
}
int negate1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 v = arg2(call, 1);
    return V2{-v[0], -v[1]};
  });
}
// The operand is taken away from this; subtract1 below takes the vector in slot 2 away from the
// one in slot 1.
int subtractFrom(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return V2{t[0] - v[0], t[1] - v[1]};
  });
}
int subtract1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 a = arg2(call, 1), b = arg2(call, 2);
    return V2{a[0] - b[0], a[1] - b[1]};
  });
}
// Has the same slots as the constructor, so a change to construct changes this native too.
int setWrapped(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return construct(call, thread, result);
}
// A quarter turn from x towards y: (1, 0) becomes (0, 1) and (3, 4) becomes (-4, 3). The length is
// unchanged.
int perpendicular(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [&](V2) {
    const V2 v = arg2(call, 1);
    return V2{-v[1], v[0]};
  });
}
int perpendicular1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  return inPlace(call, [](V2 t) { return V2{-t[1], t[0]}; });
}

// l = guarded length; this = this x (1 / l); answers l.
int normalize(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Math::kwVec2f* self = self2(call);
  if (self == nullptr) return returnFloat(result, 0.0f);
  const V2 t = load(*self);
  // The guard inside this length keeps the division below finite: a zero vector gets the length
  // 2^-63, its inverse is 2^63, and 0 times that is still 0. For (3, 4) the stored vector is (0.6,
  // 0.8) and the answer is 5.
  const float l = guardedLength<2>(t);
  const float r = 1.0f / l;
  set2(*self, t[0] * r, t[1] * r);
  return returnFloat(result, l);
}

// ---- Queries ----

template <class F>
int query(DotNetMethodCall* call, DotNetData* result, F f) {
  // f is skipped when this is missing, and the answer is then 0.0 without any operand being read.
  const Math::kwVec2f* self = self2(call);
  return returnFloat(result, self == nullptr ? 0.0f : f(load(*self)));
}

// From (1, 2) to (4, 6) the difference is (-3, -4) and the distance 5. Because of the guard two
// equal points are a tiny distance apart and not exactly 0, so a test against 0.0 does not detect
// them.
int distance(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return guardedLength<2>(V2{t[0] - v[0], t[1] - v[1]});
  });
}
// Leaves out the square root, so (1, 2) and (4, 6) give 25; enough for comparing distances with
// each other.
int distance2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return squaredLength<2>(V2{t[0] - v[0], t[1] - v[1]});
  });
}
int dot(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V2 t) {
    const V2 v = arg2(call, 1);
    return t[0] * v[0] + t[1] * v[1];
  });
}
int length(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V2 t) { return guardedLength<2>(t); });
}
int length2(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [](V2 t) { return squaredLength<2>(t); });
}
// The angle between this and v, 0 to pi; a not-a-number cosine reads -1.
int angle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return query(call, result, [&](V2 t) {
    const V2 v = arg2(call, 1);
    const float la = guardedLength<2>(t);
    const float lb = guardedLength<2>(v);
    // The guarded lengths keep the divisor above zero even for two zero vectors, where it is 2^-63
    // x 2^-63 = 2^-126. The cosine is then 0 and the angle half of pi.
    float c = (t[0] * v[0] + t[1] * v[1]) / (la * lb);
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos has no
    // answer, so both ends are clamped. Writing the test as c > -1 is what sends a not-a-number to
    // -1, and so to the angle pi.
    c = c > -1.0f ? c : -1.0f;
    c = c < 1.0f ? c : 1.0f;
    return std::acos(c);
  });
}
// The answer 0 also stands for a missing this.
int quadrant(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec2f* self = self2(call);
  return returnInt(result, self == nullptr ? 0 : static_cast<int32_t>(self->getQuadrant()));
}

// ---- Swizzles ----

constexpr char kLetters[] = {'x', 'y'};
// The two names of a swizzle share this text: the native's name ends in all of it, the script
// member's name in its first seven characters.
constexpr char kSuffix[] = "Wrapped_Internal";

// Letter j of swizzle k of length L over n letters (first letter fastest).
constexpr int letterOf(int n, int k, int j) {
  // k is read as a number in base n whose lowest digit is the first letter. For n = 2 and k = 1
  // the digits are 1, 0, 0, so a swizzle of length 3 is spelled yxx.
  for (int i = 0; i < j; ++i) k /= n;
  return k % n;
}

// Builds the two strings of one swizzle at compile time. For L = 2 and K = 2 they are
// xyWrapped_Internal and xyWrapped.
template <int L, int K>
struct SwizzleName {
  static constexpr auto make(bool withSuffix) {
    // The array starts as zeros and has room for the letters, the whole suffix and its terminator,
    // so the shorter name is terminated too.
    std::array<char, L + sizeof kSuffix> s{};
    for (int j = 0; j < L; ++j) s[static_cast<size_t>(j)] = kLetters[letterOf(2, K, j)];
    // The 7 is the length of the part before the underscore and has to follow any change to
    // kSuffix.
    const int tail = withSuffix ? static_cast<int>(sizeof kSuffix) - 1 : 7;  // "Wrapped"
    for (int j = 0; j < tail; ++j) s[static_cast<size_t>(L + j)] = kSuffix[j];
    return s;
  }
  // These are static members because the table rows keep bare pointers to the characters, which
  // must stay valid for the whole run.
  static constexpr auto name = make(true);
  static constexpr auto member = make(false);
};

// Gives the class that a swizzle of length L returns, a read-only vector in each case. Length 1
// has no specialisation because swizzle answers it with a plain float.
template <int L>
struct SwizzleResult;
template <>
struct SwizzleResult<2> {
  using Type = Vector2Const;
};
template <>
struct SwizzleResult<3> {
  using Type = Vector3Const;
};
template <>
struct SwizzleResult<4> {
  using Type = Vector4Const;
};

template <int L, int K>
int swizzle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec2f* self = self2(call);
  // A missing this becomes zeros here, which gives the single-letter swizzles their 0.0 answer;
  // the longer ones answer a null object instead.
  const V2 t = self != nullptr ? load(*self) : V2{};
  // This has to be if constexpr: with an ordinary if the other branch would be compiled for L = 1
  // too and would ask for the result class that does not exist.
  if constexpr (L == 1) {
    return returnFloat(result, t[static_cast<size_t>(K)]);
  } else {
    if (self == nullptr) return returnObject(result, nullptr);
    Components<L> c{};
    // For this = (3, 4), L = 3 and K = 1 the letters are y, x, x and the result is (4, 3, 3).
    for (int j = 0; j < L; ++j) c[static_cast<size_t>(j)] = t[static_cast<size_t>(letterOf(2, K, j))];
    return returnFresh(result, fresh<typename SwizzleResult<L>::Type>(c));
  }
}

// Expands to one row for each K in the sequence, in rising order, so row K of the array is swizzle
// K. Swizzles take no arguments, hence the empty signature.
template <int L, int... K>
constexpr std::array<NativeEntry, sizeof...(K)> swizzlesOfLength(std::integer_sequence<int, K...>) {
  return {NativeEntry{SwizzleName<L, K>::name.data(), &swizzle<L, K>, SwizzleName<L, K>::member.data(), ""}...};
}

// Puts the rows of b after those of a. Both sizes are part of the types, so the joined size always
// fits.
template <size_t A, size_t B>
constexpr std::array<NativeEntry, A + B> join(const std::array<NativeEntry, A>& a, const std::array<NativeEntry, B>& b) {
  std::array<NativeEntry, A + B> r{};
  for (size_t i = 0; i < A; ++i) r[i] = a[i];
  for (size_t i = 0; i < B; ++i) r[A + i] = b[i];
  return r;
}

// Lengths 1 to 4 in turn, 2 + 4 + 8 + 16 = 30 rows: x, y, xx, yx, xy, yy and so on.
constexpr auto kSwizzles =
    join(join(swizzlesOfLength<1>(std::make_integer_sequence<int, 2>{}),
              swizzlesOfLength<2>(std::make_integer_sequence<int, 4>{})),
         join(swizzlesOfLength<3>(std::make_integer_sequence<int, 8>{}),
              swizzlesOfLength<4>(std::make_integer_sequence<int, 16>{})));

// A row holds the native's name, its function, the script member's name and the parameter types.
// Overloads share the member name and differ in the number inside the native's name and in the
// signature. The array size must match the rows: more rows do not compile, while fewer would leave
// empty entries at the end.
constexpr std::array<NativeEntry, 55> kVector2Own{{
    {"constructor_Internal", &construct, ".ctor", "float,float"},
    {"copyConstructor_Internal", &assign, ".ctor", "Vector2"},
    {"set_X_Internal", &setComponent<0>, "set_X", "float"},
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"set_Y_Internal", &setComponent<1>, "set_Y", "float"},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"op_Addition_Internal", &add<Vector2, Vector2, Vector2>, "op_Addition", "Vector2,Vector2"},
    {"op_Addition1_Internal", &add<Vector2, Vector2Const, Vector2>, "op_Addition", "Vector2Const,Vector2"},
    {"op_Addition2_Internal", &add<Vector2, Vector2, Vector2Const>, "op_Addition", "Vector2,Vector2Const"},
    {"op_Subtraction_Internal", &subtract<Vector2, Vector2, Vector2>, "op_Subtraction", "Vector2,Vector2"},
    {"op_Subtraction1_Internal", &subtract<Vector2, Vector2Const, Vector2>, "op_Subtraction", "Vector2Const,Vector2"},
    {"op_Subtraction2_Internal", &subtract<Vector2, Vector2, Vector2Const>, "op_Subtraction", "Vector2,Vector2Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector2>, "op_Multiply", "Vector2,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector2>, "op_Multiply", "float,Vector2"},
    {"op_Multiply2_Internal", &product<Vector2, Vector2, Vector2>, "op_Multiply", "Vector2,Vector2"},
    {"op_Multiply3_Internal", &product<Vector2, Vector2Const, Vector2>, "op_Multiply", "Vector2Const,Vector2"},
    {"op_Multiply4_Internal", &product<Vector2, Vector2, Vector2Const>, "op_Multiply", "Vector2,Vector2Const"},
    {"op_Division_Internal", &divide<Vector2>, "op_Division", "Vector2,float"},
    {"op_Equality_Internal", &equal, "op_Equality", "Vector2,Vector2"},
    {"op_Equality1_Internal", &equal, "op_Equality", "Vector2Const,Vector2"},
    {"op_Equality2_Internal", &equal, "op_Equality", "Vector2,Vector2Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector2,Vector2"},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"set_Item_Internal", &setItem, "set_Item", "int,float"},
    {"ToString_Internal", &text, "ToString", ""},
    {"add_Internal", &addTo, "add", "Vector2"},
    {"add1_Internal", &add1, "add", "Vector2,Vector2"},
    {"addScaled_Internal", &addScaled, "addScaled", "float,Vector2"},
    {"addScaled1_Internal", &addScaled1, "addScaled", "Vector2,float,Vector2"},
    {"combine_Internal", &combine, "combine", "float,Vector2,float,Vector2"},
    {"distance_Internal", &distance, "distance", "Vector2"},
    {"distance2_Internal", &distance2, "distance2", "Vector2"},
    {"divide_Internal", &divideBy, "divide", "Vector2"},
    {"divide1_Internal", &divide1, "divide", "Vector2,Vector2"},
    {"dot_Internal", &dot, "dot", "Vector2"},
    {"length_Internal", &length, "length", ""},
    {"length2_Internal", &length2, "length2", ""},
    {"lerp_Internal", &lerp, "lerp", "float,Vector2,Vector2"},
    {"makeMax_Internal", &makeMax, "makeMax", "Vector2"},
    {"makeMin_Internal", &makeMin, "makeMin", "Vector2"},
    {"multiply_Internal", &multiplyBy, "multiply", "Vector2"},
    {"multiply1_Internal", &multiply1, "multiply", "Vector2,Vector2"},
    {"negate_Internal", &negate, "negate", ""},
    {"negate1_Internal", &negate1, "negate", "Vector2"},
    {"normalize_Internal", &normalize, "normalize", ""},
    {"set_Internal", &assign, "set", "Vector2"},
    {"subtract_Internal", &subtractFrom, "subtract", "Vector2"},
    {"subtract1_Internal", &subtract1, "subtract", "Vector2,Vector2"},
    {"op_Implicit_Internal", &implicit<Vector2>, "op_Implicit", "Vector2"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"setWrapped_Internal", &setWrapped, "setWrapped", "float,float"},
    {"perpendicularWrapped_Internal", &perpendicular, "perpendicularWrapped", "Vector2"},
    {"perpendicularWrapped1_Internal", &perpendicular1, "perpendicularWrapped", ""},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector2"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
}};

// Gives the same answer as equal, through a function that only the read-only table names.
int equalConst(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) { return equal(call, thread, result); }

// Since self2 hands out a writable pointer for a Vector2Const as well, the class stays read-only
// because no row here writes through this. Keep setters and in-place natives out of this table.
constexpr std::array<NativeEntry, 23> kVector2ConstOwn{{
    {"get_X_Internal", &getComponent<0>, "get_X", ""},
    {"get_Y_Internal", &getComponent<1>, "get_Y", ""},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"ToString_Internal", &text, "ToString", ""},
    {"distance_Internal", &distance, "distance", "Vector2"},
    {"distance2_Internal", &distance2, "distance2", "Vector2"},
    {"dot_Internal", &dot, "dot", "Vector2"},
    {"length_Internal", &length, "length", ""},
    {"length2_Internal", &length2, "length2", ""},
    {"op_Addition_Internal", &add<Vector2Const, Vector2Const, Vector2Const>, "op_Addition",
     "Vector2Const,Vector2Const"},
    {"op_Subtraction_Internal", &subtract<Vector2Const, Vector2Const, Vector2Const>, "op_Subtraction",
     "Vector2Const,Vector2Const"},
    {"op_Multiply_Internal", &multiplyVectorScalar<Vector2Const>, "op_Multiply", "Vector2Const,float"},
    {"op_Multiply1_Internal", &multiplyScalarVector<Vector2Const>, "op_Multiply", "float,Vector2Const"},
    {"op_Multiply2_Internal", &product<Vector2Const, Vector2Const, Vector2Const>, "op_Multiply",
     "Vector2Const,Vector2Const"},
    {"op_Division_Internal", &divide<Vector2Const>, "op_Division", "Vector2Const,float"},
    {"op_Equality_Internal", &equalConst, "op_Equality", "Vector2Const,Vector2Const"},
    {"op_Inequality_Internal", &notEqual, "op_Inequality", "Vector2Const,Vector2Const"},
    {"op_Inequality1_Internal", &notEqual, "op_Inequality", "Vector2,Vector2Const"},
    {"op_Inequality2_Internal", &notEqual, "op_Inequality", "Vector2Const,Vector2"},
    {"op_Implicit_Internal", &implicit<Vector2Const>, "op_Implicit", "Vector2Const"},
    {"copy_Internal", &copyOf, "copy", ""},
    {"angleWrapped_Internal", &angle, "angleWrapped", "Vector2"},
    {"getQuadrantWrapped_Internal", &quadrant, "getQuadrantWrapped", ""},
}};

// With the 30 swizzles this comes to 85 rows, and 53 for the read-only class. Both arrays have
// static storage, as the tables below point into them.
constexpr auto kVector2Entries = join(kVector2Own, kSwizzles);
constexpr auto kVector2ConstEntries = join(kVector2ConstOwn, kSwizzles);

}  // namespace

// The operators answer a fresh vector from their operand slots alone and
// never use the thread: a call site runs them without a frame of their own.
void markFrameFreeOperators() {
  // A function may be listed here only while it ignores its thread argument and works from its
  // slots alone. The entries have to be the very instantiations used in kVector2Own, because they
  // are registered by address. The scalar-first product, the comparisons and the Vector2Const
  // instantiations are not listed.
  for (DotNetNativeFunction op :
       {&add<Vector2, Vector2, Vector2>, &add<Vector2, Vector2Const, Vector2>, &add<Vector2, Vector2, Vector2Const>,
        &subtract<Vector2, Vector2, Vector2>, &subtract<Vector2, Vector2Const, Vector2>,
        &subtract<Vector2, Vector2, Vector2Const>, &product<Vector2, Vector2, Vector2>,
        &product<Vector2, Vector2Const, Vector2>, &product<Vector2, Vector2, Vector2Const>,
        &multiplyVectorScalar<Vector2>, &divide<Vector2>}) {
    addFrameFreeNative(op);
  }
}

}  // namespace Vector2Natives

// The extern declaration in the included header gives this constant external linkage; a const at
// namespace scope would otherwise be visible in this source file only.
const NativeTable kVector2Natives{"Vector2", Vector2Natives::kVector2Entries.data(), static_cast<int>(Vector2Natives::kVector2Entries.size())};
const NativeTable kVector2ConstNatives{"Vector2Const", Vector2Natives::kVector2ConstEntries.data(),
                                       static_cast<int>(Vector2Natives::kVector2ConstEntries.size())};

}  // namespace DotNet
