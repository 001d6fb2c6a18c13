#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/text/string_buf.h"

#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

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

// The exit of a native that answers nothing.
inline int none() { return kDotNetExitReturnVoid; }

// The pair a class belongs to, its size and the pools of the pair.
template <class V>
struct Traits;

#define KW_VECTOR_TRAITS(Class, Size, Mutable, Const, IsConst, Pool)                                       \
  template <>                                                                                              \
  struct Traits<Class> {                                                                                   \
    static constexpr int kSize = Size;                                                                     \
    static constexpr bool kIsConst = IsConst;                                                              \
    using MutableClass = Mutable;                                                                          \
    using ConstClass = Const;                                                                              \
    [[gnu::always_inline]] static Class* allocate(DotNetPools* pools) { return pools->allocate##Class(); } \
    static auto* pool(DotNetPools* pools) { return pools->Pool; }                                          \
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

// The first word of an object, its virtual table pointer: every object of
// one class has the same.
[[gnu::always_inline]] inline const void* classWordOf(const Core::kwObject* object) {
  const void* word = nullptr;
  std::memcpy(&word, static_cast<const void*>(object), sizeof(word));
  return word;
}

// Each pair's two classes keep their storage at the same offset, so that a
// native reading a vector of either class computes one address; what is
// left of the class word is the check that the object is of the pair.
static_assert(offsetof(Vector2, _storage) == offsetof(Vector2Const, _storage));
static_assert(offsetof(Vector3, _storage) == offsetof(Vector3Const, _storage));
static_assert(offsetof(Vector4, _storage) == offsetof(Vector4Const, _storage));

// The class word of T's objects, learnt from the first object whose
// registered meta (getMeta) the full check finds to be T's; null until
// then. An object with that word is of the class whose getMeta answered
// T's meta, so it answers T's meta again without the virtual call.
template <class T>
inline std::atomic<const void*> gClassWord{nullptr};

// The full check: the object's registered meta, learning the object's
// class word when that meta is T's.
template <class T>
[[gnu::noinline]] Core::kwMetaObject* metaOfSlow(const Core::kwObject* object) {
  Core::kwMetaObject* meta = object->getMeta();
  if (meta != nullptr && meta == T::_classMeta) gClassWord<T>.store(classWordOf(object), std::memory_order_relaxed);
  return meta;
}

// The class meta of an object (not null), as getMeta gives it: one compare
// of its class word for an object of class T, the full check otherwise.
template <class T>
[[gnu::always_inline]] inline Core::kwMetaObject* metaOf(const Core::kwObject* object) {
  if (classWordOf(object) == gClassWord<T>.load(std::memory_order_relaxed)) return T::_classMeta;
  return metaOfSlow<T>(object);
}

// The storage of a vector of the pair M, C (the two have the same layout),
// by the full check; null for any other class.
template <class M, class C>
[[gnu::noinline]] auto* storageOfSlow(Core::kwObject* object) {
  decltype(&static_cast<M*>(object)->_storage) storage = nullptr;
  // The classes have no subclasses: the registered meta names the class.
  const Core::kwMetaObject* meta = object->getMeta();
  if (meta == nullptr) return storage;
  if (meta == M::_classMeta) {
    gClassWord<M>.store(classWordOf(object), std::memory_order_relaxed);
    storage = &static_cast<M*>(object)->_storage;
  } else if (meta == C::_classMeta) {
    gClassWord<C>.store(classWordOf(object), std::memory_order_relaxed);
    storage = &static_cast<C*>(object)->_storage;
  }
  return storage;
}

// The vector of class V or its twin held by an object, as a pointer to its
// storage; null for null or any other class. The class words of the pair
// answer in line; any other object takes the full check.
template <class V>
[[gnu::always_inline]] inline auto* storageOf(Core::kwObject* object) {
  using M = typename Traits<V>::MutableClass;
  using C = typename Traits<V>::ConstClass;
  using Storage = decltype(M::_storage);
  Storage* storage = nullptr;
  if (object == nullptr) return storage;
  const void* word = classWordOf(object);
  // A word is learnt only from an object whose class has its meta, and a
  // class meta once made stays.
  if (word == gClassWord<M>.load(std::memory_order_relaxed)) [[likely]] return &static_cast<M*>(object)->_storage;
  if (word == gClassWord<C>.load(std::memory_order_relaxed)) return &static_cast<C*>(object)->_storage;
  return storageOfSlow<M, C>(object);
}

// The object of a slot that refers to its value elsewhere.
[[gnu::noinline, gnu::cold]] inline Core::kwObject* objectBehind(const DotNetData& slot) { return slot.getObject(); }

// The object of slot i when it holds one (following by-reference values).
[[gnu::always_inline]] inline Core::kwObject* objectInSlot(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != kElementTypeObject) return nullptr;
  // A value holding its object itself (Normal or Complex) needs no lookup.
  if ((slot.getRepresentation() & 0xFEu) == 0) return static_cast<Core::kwObject*>(slot.getPointer());
  return objectBehind(slot);
}

// The vector of V's pair in slot i (see storageOf), or null.
template <class V>
[[gnu::always_inline]] inline auto* vectorIn(DotNetMethodCall* call, int i) {
  return storageOf<V>(objectInSlot(call, i));
}

// The vectors of slots 0 to N-1 when every one of them holds its object
// itself, typed by the plain object word, and each object's class word is a
// learnt word of V's pair: true, with their storage in out. False for
// anything else (a missing slot or vector, a by-reference value, a type word
// with other bits, another class, a class not yet learnt): the caller then
// reads the slots one by one, which answers every case. The slots are read
// once and no call is made, so a native whose slots pass needs no frame of
// its own; the mutable class is the one tested first.
template <class V, int N, class Storage>
[[gnu::always_inline]] inline bool heldVectors(DotNetMethodCall* call, Storage* (&out)[N]) {
  using M = typename Traits<V>::MutableClass;
  using C = typename Traits<V>::ConstClass;
  if (call == nullptr) return false;
  const DotNetData* slots = call->_parameters;
  if (slots == nullptr) return false;
  const void* wordM = gClassWord<M>.load(std::memory_order_relaxed);
  for (int i = 0; i < N; ++i) {
    const DotNetData& slot = slots[i];
    if (slot.getType()._flags != kObjectTypeWord) return false;
    if ((slot.getRepresentation() & 0xFEu) != 0) return false;
    auto* object = static_cast<Core::kwObject*>(slot.getPointer());
    if (object == nullptr) return false;
    // Both words are null until learnt; an object's word never is.
    const void* word = classWordOf(object);
    if (word == wordM) [[likely]] {
      out[i] = &static_cast<M*>(object)->_storage;
    } else {
      if (word != gClassWord<C>.load(std::memory_order_relaxed)) return false;
      out[i] = &static_cast<C*>(object)->_storage;
    }
  }
  return true;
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

// The script meta of class R's values, kept per thread while the binding
// table and its generation are those it was read under (getScriptMeta's
// own rule).
template <class R>
[[gnu::noinline]] Core::kwMetaObject* readScriptMeta(Core::kwMetaObject* meta);
template <class R>
struct ScriptMetaCache {
  const void* table = nullptr;
  Core::kwMetaObject* meta = nullptr;
  uint32_t generation = 0;
};
template <class R>
inline thread_local ScriptMetaCache<R> tScriptMetaCache{};
template <class R>
Core::kwMetaObject* readScriptMeta(Core::kwMetaObject* meta) {
  const void* table = kwDotNetMetaObject::_bindings;
  const uint32_t generation = gBindingsGeneration.load(std::memory_order_acquire);
  Core::kwMetaObject* script = getScriptMeta(meta);
  if (meta == R::_classMeta) tScriptMetaCache<R> = ScriptMetaCache<R>{table, script, generation};
  return script;
}
// The script meta of an object of class R (not null).
template <class R>
[[gnu::always_inline]] inline Core::kwMetaObject* scriptMetaOf(R* value) {
  const ScriptMetaCache<R>& cache = tScriptMetaCache<R>;
  if (classWordOf(value) == gClassWord<R>.load(std::memory_order_relaxed) && cache.meta != nullptr &&
      cache.table == kwDotNetMetaObject::_bindings &&
      cache.generation == gBindingsGeneration.load(std::memory_order_acquire)) [[likely]] {
    return cache.meta;
  }
  return readScriptMeta<R>(metaOf<R>(value));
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
  result->adoptOwned(DotNetType(scriptMetaOf(value), kObjectTypeWord), reinterpret_cast<uintptr_t>(value),
                     kCountedObject);
  return kDotNetExitReturnValue;
}

template <class C, class F>
[[gnu::always_inline]] inline C each(const C& a, const C& b, F f) {
  C r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = f(a[i], b[i]);
  return r;
}

// The components of the operands in slots 0 and 1, of the declared classes
// A and B (one pair): in line when both slots pass heldVectors, else slot
// by slot (a missing vector reads as the zero vector).
template <class A, class B>
[[gnu::always_inline]] inline void operandsIn(DotNetMethodCall* call, Components<Traits<A>::kSize>& a,
                                              Components<Traits<B>::kSize>& b) {
  static_assert(std::is_same_v<typename Traits<A>::MutableClass, typename Traits<B>::MutableClass>);
  decltype(Traits<A>::MutableClass::_storage)* held[2];
  if (heldVectors<A>(call, held)) [[likely]] {
    a = load(*held[0]);
    b = load(*held[1]);
    return;
  }
  a = componentsOf<A>(objectInSlot(call, 0));
  b = componentsOf<B>(objectInSlot(call, 1));
}

// ---- The operator helpers: R is the result class, A and B the declared
// classes of the operands. Each answers its fresh vector with one reference
// for the caller, or null when the pool gives none.

template <class R, class A, class B>
[[gnu::always_inline]] inline R* addition(DotNetMethodCall* call) {
  Components<Traits<A>::kSize> a;
  Components<Traits<B>::kSize> b;
  operandsIn<A, B>(call, a, b);
  return fresh<R>(each(a, b, [](float x, float y) { return x + y; }));
}
template <class R, class A, class B>
[[gnu::always_inline]] inline R* addition(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x + y; }));
}
template <class R, class A, class B>
[[gnu::always_inline]] inline R* subtraction(DotNetMethodCall* call) {
  Components<Traits<A>::kSize> a;
  Components<Traits<B>::kSize> b;
  operandsIn<A, B>(call, a, b);
  return fresh<R>(each(a, b, [](float x, float y) { return x - y; }));
}
template <class R, class A, class B>
[[gnu::always_inline]] inline R* subtraction(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x - y; }));
}
template <class R, class A, class B>
[[gnu::always_inline]] inline R* componentProduct(DotNetMethodCall* call) {
  Components<Traits<A>::kSize> a;
  Components<Traits<B>::kSize> b;
  operandsIn<A, B>(call, a, b);
  return fresh<R>(each(a, b, [](float x, float y) { return x * y; }));
}
template <class R, class A, class B>
[[gnu::always_inline]] inline R* componentProduct(Core::kwObject* a, Core::kwObject* b) {
  return fresh<R>(each(componentsOf<A>(a), componentsOf<B>(b), [](float x, float y) { return x * y; }));
}
template <class R>
[[gnu::always_inline]] inline R* scale(Core::kwObject* v, float s) {
  Components<Traits<R>::kSize> c = componentsOf<R>(v);
  for (float& x : c) x = x * s;
  return fresh<R>(c);
}
template <class R>
[[gnu::always_inline]] inline R* division(Core::kwObject* v, float s) {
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
