#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "core/runtime/text/string_buf.h"

#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/script_values.h"

// The calling frame that the natives of the six script vector classes share,
// and the operator helpers of every size.
//
// Reading slots: a vector (`this` or an argument) is the object of an object
// slot whose class is the declared class or its read-only twin (the two have
// the same layout); anything else (null, another class, a number) reads as
// no vector. A native with no `this` does none of its work and answers 0,
// false, a string without text or a null object. A missing vector argument
// reads as the zero vector, whatever the native's name; the result never
// depends on what a pool element last held.
//
// Fresh vectors come from the pools of DotNetPools; every native writes all
// of their components. When a pool gives no element the native answers a
// null object and writes nothing.
//
// Arithmetic is single precision, component by component, in the order
// written: the scalar divide multiplies by the reciprocal formed once.

namespace DotNet::VectorOps {

template <int N>
using Components = std::array<float, N>;

// The pair a class belongs to, its size and the pools of the pair.
template <class V>
struct Traits;

#define KW_VECTOR_TRAITS(Class, Size, Mutable, Const, IsConst, Pool)                 \
  template <>                                                                        \
  struct Traits<Class> {                                                             \
    static constexpr int kSize = Size;                                               \
    static constexpr bool kIsConst = IsConst;                                        \
    using MutableClass = Mutable;                                                    \
    using ConstClass = Const;                                                        \
    static Class* allocate(DotNetPools* pools) { return pools->allocate##Class(); }  \
    static auto* pool(DotNetPools* pools) { return pools->Pool; }                    \
  };
KW_VECTOR_TRAITS(Vector2, 2, Vector2, Vector2Const, false, _vector2Pool)
KW_VECTOR_TRAITS(Vector2Const, 2, Vector2, Vector2Const, true, _vector2ConstPool)
KW_VECTOR_TRAITS(Vector3, 3, Vector3, Vector3Const, false, _vector3Pool)
KW_VECTOR_TRAITS(Vector3Const, 3, Vector3, Vector3Const, true, _vector3ConstPool)
KW_VECTOR_TRAITS(Vector4, 4, Vector4, Vector4Const, false, _vector4Pool)
KW_VECTOR_TRAITS(Vector4Const, 4, Vector4, Vector4Const, true, _vector4ConstPool)
#undef KW_VECTOR_TRAITS

inline Components<2> load(const Math::kwVec2f& s) { return {s.x, s.y}; }
inline Components<3> load(const Math::kwVec3f& s) { return {s.x, s.y, s.z}; }
inline Components<4> load(const Math::kwVec4f& s) { return {s.x, s.y, s.z, s.w}; }
inline void store(Math::kwVec2f& s, const Components<2>& c) {
  s.x = c[0];
  s.y = c[1];
}
inline void store(Math::kwVec3f& s, const Components<3>& c) {
  s.x = c[0];
  s.y = c[1];
  s.z = c[2];
}
inline void store(Math::kwVec4f& s, const Components<4>& c) {
  s.x = c[0];
  s.y = c[1];
  s.z = c[2];
  s.w = c[3];
}

// The class meta of an object (not null), as getMeta gives it. An object
// whose dynamic class is T answers T's meta without the virtual call: T's
// getMeta is the one that would run.
template <class T>
[[gnu::always_inline]] inline Core::kwMetaObject* metaOf(const Core::kwObject* object) {
  if (typeid(*object) == typeid(T)) return T::_classMeta;
  return object->getMeta();
}

// The vector of class V or its twin held by an object, as a pointer to its
// storage; null for null or any other class.
template <class V>
[[gnu::always_inline]] inline auto* storageOf(Core::kwObject* object) {
  using M = typename Traits<V>::MutableClass;
  using C = typename Traits<V>::ConstClass;
  using Storage = decltype(M::_storage);
  Storage* storage = nullptr;
  if (object == nullptr) return storage;
  // The classes have no subclasses: the registered meta names the class.
  const Core::kwMetaObject* meta = metaOf<M>(object);
  if (meta == nullptr) return storage;
  if (meta == M::_classMeta) {
    storage = &static_cast<M*>(object)->_storage;
  } else if (meta == C::_classMeta) {
    storage = &static_cast<C*>(object)->_storage;
  }
  return storage;
}

// The object of slot i when it holds one (following by-reference values).
[[gnu::always_inline]] inline Core::kwObject* objectInSlot(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != kElementTypeObject) return nullptr;
  // A value holding its object itself (Normal or Complex) needs no lookup.
  if ((slot.getRepresentation() & 0xFEu) == 0) return static_cast<Core::kwObject*>(slot.getPointer());
  return slot.getObject();
}

// The vector of V's pair in slot i (see storageOf), or null.
template <class V>
[[gnu::always_inline]] inline auto* vectorIn(DotNetMethodCall* call, int i) {
  return storageOf<V>(objectInSlot(call, i));
}

// The components of a vector argument: the zero vector for a missing one.
template <class V>
[[gnu::always_inline]] inline Components<Traits<V>::kSize> argumentIn(DotNetMethodCall* call, int i) {
  auto* storage = vectorIn<V>(call, i);
  Components<Traits<V>::kSize> c{};
  if (storage != nullptr) c = load(*storage);
  return c;
}
template <class V>
[[gnu::always_inline]] inline Components<Traits<V>::kSize> componentsOf(Core::kwObject* object) {
  auto* storage = storageOf<V>(object);
  Components<Traits<V>::kSize> c{};
  if (storage != nullptr) c = load(*storage);
  return c;
}

// A fresh vector of class R holding c, one reference for the caller; null
// when the pool gives none.
template <class R>
[[gnu::always_inline]] inline R* fresh(const Components<Traits<R>::kSize>& c) {
  DotNetPools* pools = DotNetPools::getInstance();
  R* value = pools != nullptr ? Traits<R>::allocate(pools) : nullptr;
  if (value != nullptr) store(value->_storage, c);
  return value;
}

// Stores a fresh vector (or null) in the result slot and drops the caller's
// reference: a counted object value typed by the script meta of its class,
// as returnObject stores it, that takes the caller's reference over.
template <class R>
[[gnu::always_inline]] inline int returnFresh(DotNetData* result, R* value) {
  if (result == nullptr || value == nullptr) {
    const int code = returnObject(result, value);
    Core::kwObjectRelease(value);
    return code;
  }
  result->adoptOwned(DotNetType(getScriptMeta(metaOf<R>(value)), kObjectTypeWord), reinterpret_cast<uintptr_t>(value),
                     kCountedObject);
  return kDotNetExitReturnValue;
}

template <class C, class F>
C each(const C& a, const C& b, F f) {
  C r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = f(a[i], b[i]);
  return r;
}

// ---- The operator helpers: R is the result class, A and B the declared
// classes of the operands. Each answers its fresh vector with one reference
// for the caller, or null when the pool gives none.

template <class R, class A, class B>
R* addition(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x + y; }));
}
template <class R, class A, class B>
R* subtraction(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x - y; }));
}
template <class R, class A, class B>
R* componentProduct(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x * y; }));
}
template <class R>
R* scale(Core::kwObject* v, float s) {
  Components<Traits<R>::kSize> c = componentsOf<R>(v);
  for (float& x : c) x = x * s;
  return fresh<R>(c);
}
template <class R>
R* division(Core::kwObject* v, float s) {
  const float r = 1.0f / s;
  return scale<R>(v, r);
}
// The pair's other class holding v's components (op_Implicit).
template <class V>
auto* convert(Core::kwObject* v) {
  using Other = std::conditional_t<Traits<V>::kIsConst, typename Traits<V>::MutableClass,
                                   typename Traits<V>::ConstClass>;
  return fresh<Other>(componentsOf<V>(v));
}
// A mutable copy of a vector that is not null.
template <class V>
auto* copy(Core::kwObject* v) {
  return fresh<typename Traits<V>::MutableClass>(componentsOf<V>(v));
}

// Same object (two missing included): equal; one missing: unequal; else
// every component equal under IEEE comparison.
template <class V>
bool equality(Core::kwObject* a, Core::kwObject* b) {
  auto* sa = storageOf<V>(a);
  auto* sb = storageOf<V>(b);
  if (static_cast<const void*>(sa) == static_cast<const void*>(sb)) return true;
  if (sa == nullptr || sb == nullptr) return false;
  const auto ca = load(*sa);
  const auto cb = load(*sb);
  for (size_t i = 0; i < ca.size(); ++i) {
    if (!(ca[i] == cb[i])) return false;
  }
  return true;
}
template <class V>
bool inequality(Core::kwObject* a, Core::kwObject* b) {
  return !equality<V>(a, b);
}

// The text of a vector: "Vector2(1.000000, -0.500000)"; the twins print
// the name of their mutable class.
template <class V>
int toString(DotNetMethodCall* call, DotNetData* result) {
  auto* self = vectorIn<V>(call, 0);
  if (self == nullptr) return returnText(result, nullptr);
  const auto c = load(*self);
  Core::kwStackStringBuf<256> text;
  if constexpr (Traits<V>::kSize == 2) {
    text.format("Vector2(%f, %f)", static_cast<double>(c[0]), static_cast<double>(c[1]));
  } else if constexpr (Traits<V>::kSize == 3) {
    text.format("Vector3(%f, %f, %f)", static_cast<double>(c[0]), static_cast<double>(c[1]),
                static_cast<double>(c[2]));
  } else {
    text.format("Vector4(%f, %f, %f, %f)", static_cast<double>(c[0]), static_cast<double>(c[1]),
                static_cast<double>(c[2]), static_cast<double>(c[3]));
  }
  return returnText(result, text.c_str());
}

// A float argument: the bits of the slot's low word.
inline float floatIn(DotNetMethodCall* call, int i) { return floatArgument(call, i); }

// The guard that keeps lengths of zero vectors above zero: 2^-126.
inline constexpr float kLengthGuard = 1.17549435e-38f;

template <int N>
float squaredLength(const Components<N>& c) {
  float sum = c[0] * c[0];
  for (size_t i = 1; i < c.size(); ++i) sum = sum + c[i] * c[i];
  return sum;
}
template <int N>
float guardedLength(const Components<N>& c) {
  return std::sqrt(squaredLength<N>(c) + kLengthGuard);
}

}  // namespace DotNet::VectorOps
