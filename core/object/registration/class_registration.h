#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <tuple>
#include <type_traits>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

// Generated registration of a reflected class.
//
// A class declares its reflection once, next to the class, as data:
//
//   #define KW_FIELDS_kwFoo(F)                                    (continued lines)
//     F(_count, kwIntMetaField, kwDefault(-1))
//     F(_target, kwObjectRefMetaField, kwRefersTo<kwBar>(), kwNotCounted())
//     F(_label, kwStringMetaField, kwNotPersistent())
//
//   class kwFoo : public kwObject {
//     KW_CLASS(kwFoo, kwObject, KW_FIELDS_kwFoo)
//    public:
//     int _count;
//     kwBar* _target;
//     kwStringRef _label;
//   };
//
// and one line in its source file registers it, with the class-level options
// after the field list:
//
//   KW_REGISTER_CLASS(kwFoo, KW_FIELDS_kwFoo, kwPostRegistration{&setUpFoo})
//
// Each entry of the field list is F(member, kind, settings...): the kind is
// the meta-field class describing the member, the settings are applied to
// the new field in order (kwDefault, kwNotPersistent, kwRefersTo<Y>, ...; see
// field_settings.h). The list's order is the registration order of the
// fields (it need not follow memory); offsets come from offsetof.
//
// From these tables one mechanism (the templates below) produces every
// generated member: _classMeta, getMeta, getClassMetaBase, getClassMetaSafe,
// instantiateFromPool, registerClassMeta (create, inherit, name, size, fields,
// list), registerClassFields (appendFields, the settings, setupFields, the
// class-level settings), the hook table (classes the settings refer to, in
// order of first reference, then finishClassMeta) and finishClassMeta.
//
// Instances are placed with the class's no-init constructor that KW_CLASS
// declares; the class's plain constructor is used only by the bootstrap form
// (kwBootstrapClass) and by code that builds objects outside the object model.

namespace Core {

// ---- Class-level options (the arguments after the field list) ----

// Registered abstract: no construct function; instantiation gives null.
struct kwAbstract {};
// Before the object system is active, instantiateFromPool builds the class
// with its plain constructor in kwAllocateObjectMemory memory.
struct kwBootstrapClass {};
// The class's metas are instances of meta class M.
template <class M>
struct kwMetaMeta {
  using kwMetaMetaClass = M;
};
// Post-registration callback, run once when the outermost registration that
// registered the class ends.
struct kwPostRegistration {
  kwPlainFunction function;
};
// Shut-down callback, registered by the field step.
struct kwShutdownCallback {
  kwPlainFunction function;
};
// Type override: instantiating the class creates a Q.
template <class Q>
struct kwInstantiateAs {
  using kwInstantiateClass = Q;
};
// Objects of the class are written to files as a P.
template <class P>
struct kwSaveAs {
  using kwSaveClass = P;
};
// Memory pool of instances when the caller gives none.
struct kwInstancePool {
  const char* name;
};
// A typed container of objects of class E registers E first after itself.
template <class E>
struct kwHolds {
  using kwHookClass = E;
};
// Instances carry their own class in a field named "_meta" (classes derived
// from kwDynamicObject): once the class is registered, its "_meta" field is
// replaced by a copy whose default is the class (specializeMetaField); at
// shut-down that default is dropped again (resetMetaFieldValue).
struct kwOwnMetaField {};
// A further class-level step, run after the fields were set up, in the order
// the options list them (overrides of inherited fields, attributes, ...).
struct kwClassStep {
  void (*function)(kwMetaObject* meta);
};

// ---- Field offsets ----

// The offset of a member; 0 for static members (their storage is elsewhere).
template <class X, class MemberPointer, class OffsetOf>
constexpr uint16_t kwFieldOffset(MemberPointer, OffsetOf offsetOf) {
  if constexpr (std::is_member_object_pointer_v<MemberPointer>) {
    return static_cast<uint16_t>(offsetOf(static_cast<X*>(nullptr)));
  } else {
    return 0;
  }
}

// ---- Construct and instantiate ----

template <class X>
kwObject* kwConstructObject(void* memory) {
  return ::new (memory) X(kwNoInit{});
}

template <class... Options>
constexpr bool kwIsAbstractOption = (std::is_same_v<Options, kwAbstract> || ...);
template <class... Options>
constexpr bool kwIsBootstrapOption = (std::is_same_v<Options, kwBootstrapClass> || ...);

template <class X, class... Options>
constexpr kwConstructFunction kwConstructFunctionOf() {
  if constexpr (kwIsAbstractOption<Options...> || std::is_abstract_v<X>) {
    return nullptr;
  } else {
    return &kwConstructObject<X>;
  }
}

// X::instantiateFromPool: registers X, then creates an instance (null for
// an abstract class). The bootstrap form builds X with its plain constructor
// while the object system is inactive.
template <class X, class... Options>
X* kwInstantiateClass(kwMemoryPool* pool, const Options&...) {
  if constexpr (kwIsBootstrapOption<Options...>) {
    if (!kwIsObjectSystemActive()) {
      void* memory = kwAllocateObjectMemory(sizeof(X), pool);
      if (memory == nullptr) return nullptr;
      X* object = ::new (memory) X();
      if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdBootstrap);
      if (pool != nullptr && pool->getPoolIndexValue() > 0) object->setPoolIndexBits(static_cast<uint32_t>(pool->getPoolIndexValue()));
      object->userInstantiate(false);
      return object;
    }
  }
  kwMetaObject* meta = X::getClassMetaSafe();
  if (meta == nullptr) return nullptr;
  return static_cast<X*>(meta->createInstance(pool));
}

// The kind table entry of a field of kind K.
template <class K>
kwMetaField* kwInstantiateField(kwMemoryPool* pool) {
  return K::instantiateFromPool(pool);
}

// ---- Hook tables ----

template <class Y>
void kwEnsureClassRegistered() {
  Y::getClassMetaSafe();
}

// The types of one group of settings or options (used only in decltype).
template <class... S>
struct kwSettingTypes {};
template <class... S>
kwSettingTypes<S...> kwSettingTypesOf(const S&...);

template <class S>
struct kwHookClassOf {
  using type = void;
};
template <class S>
  requires requires { typename S::kwHookClass; }
struct kwHookClassOf<S> {
  using type = typename S::kwHookClass;
};

template <class... T>
struct kwTypeList {};

// Appends the hook class of setting S unless it is none, already listed, X
// itself or kwObject.
template <class X, class List, class S>
struct kwAddHook;
template <class X, class... T, class S>
struct kwAddHook<X, kwTypeList<T...>, S> {
  using Y = typename kwHookClassOf<S>::type;
  static constexpr bool kSkip =
      std::is_void_v<Y> || std::is_same_v<Y, X> || std::is_same_v<Y, kwObject> || (std::is_same_v<Y, T> || ...);
  using type = std::conditional_t<kSkip, kwTypeList<T...>, kwTypeList<T..., Y>>;
};

template <class X, class List, class... Groups>
struct kwCollectHooks {
  using type = List;
};
template <class X, class List, class... S, class... Rest>
struct kwCollectHooks<X, List, kwSettingTypes<S...>, Rest...> {
  template <class L, class... Ss>
  struct Fold {
    using type = L;
  };
  template <class L, class S0, class... Ss>
  struct Fold<L, S0, Ss...> {
    using type = typename Fold<typename kwAddHook<X, L, S0>::type, Ss...>::type;
  };
  using type = typename kwCollectHooks<X, typename Fold<List, S...>::type, Rest...>::type;
};

template <class X, class List>
struct kwHookArray;
template <class X, class... T>
struct kwHookArray<X, kwTypeList<T...>> {
  static constexpr kwPlainFunction table[] = {&kwEnsureClassRegistered<T>..., &X::finishClassMeta, nullptr};
};

// The null-terminated hook table of X: every class that the options and the
// field settings refer to, in order of first reference, each once, without X
// itself and kwObject; then X::finishClassMeta.
template <class X, class... Groups>
struct kwHookTable {
  using Classes = typename kwCollectHooks<X, kwTypeList<>, Groups...>::type;
  static constexpr const kwPlainFunction* table = kwHookArray<X, Classes>::table;
};

// ---- The register function, the field step and the finish step ----

template <class X, class... Options>
kwCallbackList* kwRegisterClass(const kwPlainFunction* hooks, const char* name, const Options&...) {
  static_assert(sizeof(X) < 65536, "a reflected class must stay below 64 KiB (16-bit offsets and sizes)");
  using Parent = typename X::kwParent;
  kwMetaObject* metaMeta = nullptr;
  (
      [&] {
        if constexpr (requires { typename Options::kwMetaMetaClass; }) {
          metaMeta = Options::kwMetaMetaClass::getClassMetaSafe();
        }
      }(),
      ...);
  return kwRegisterMetaObject(&X::_classMeta, metaMeta, &Parent::registerClassMeta, &Parent::getClassMetaBase, name,
                              static_cast<int>(sizeof(X)), kwConstructFunctionOf<X, Options...>(), &X::registerClassFields,
                              hooks, static_cast<int>(alignof(X)));
}

template <class X>
void kwSpecializeOwnMetaField() {
  if (X::_classMeta != nullptr) X::_classMeta->specializeMetaField();
}
template <class X>
void kwResetOwnMetaField() {
  if (X::_classMeta != nullptr) X::_classMeta->resetMetaFieldValue();
}

template <class X, class Option>
void kwApplyClassOption(kwMetaObject* meta, const Option& option) {
  if constexpr (std::is_same_v<Option, kwShutdownCallback>) {
    kwAddShutdownCallback(option.function);
  } else if constexpr (std::is_same_v<Option, kwOwnMetaField>) {
    kwAddShutdownCallback(&kwResetOwnMetaField<X>);
  } else if constexpr (std::is_same_v<Option, kwInstancePool>) {
    kwStringRef name(option.name);
    meta->setPoolName(&name);
  } else if constexpr (std::is_same_v<Option, kwClassStep>) {
    option.function(meta);
  } else if constexpr (requires { typename Option::kwInstantiateClass; }) {
    meta->setInstantiateFunction(&Option::kwInstantiateClass::getClassMetaSafe);
  } else if constexpr (requires { typename Option::kwSaveClass; }) {
    meta->setSaveMetaFunction(&Option::kwSaveClass::getClassMetaSafe);
  } else if constexpr (requires { option.applyToClass(meta); }) {
    // Class attributes, overrides of inherited fields and other steps that
    // bring their own operation.
    option.applyToClass(meta);
  }
}

template <class X, class... Options>
void kwApplyClassOptions([[maybe_unused]] kwMetaObject* meta, const Options&... options) {
  (kwApplyClassOption<X>(meta, options), ...);
}

// Kinds (meta-field classes) create their generic field after finishing.
template <class X>
void kwFinishFieldKind();

template <class X, class... Options>
void kwFinishClass(const Options&... options) {
  kwPlainFunction post = nullptr;
  (
      [&] {
        if constexpr (std::is_same_v<Options, kwPostRegistration>) post = options.function;
      }(),
      ...);
  const bool first = !X::_classMeta->hasProperty(kwMetaRegistrationFinished);
  X::_classMeta->finishRegistration(post);
  if constexpr ((std::is_same_v<Options, kwOwnMetaField> || ...)) {
    if (first) kwAddPostRegistrationCallback(&kwSpecializeOwnMetaField<X>);
  }
  if constexpr (std::is_base_of_v<kwMetaField, X>) kwFinishFieldKind<X>();
}

template <class X>
void kwFinishFieldKind() {
  if constexpr (requires { X::_genericMetaField; }) {
    if (X::_genericMetaField != nullptr || X::_classMeta->isAbstract()) return;
    kwMetaField* generic = static_cast<kwMetaField*>(X::_classMeta->createInstance(kwGetMemoryPool(kwPoolIdMetaData)));
    if (generic == nullptr) return;
    X::_genericMetaField = generic;
    kwMetaField::registerPrototype(generic);
  }
}

// The field settings: each is applied to the new field of kind K.
template <class K, class... Settings>
void kwApplyFieldSettings(kwMetaField* field, const Settings&... settings) {
  [[maybe_unused]] K* kind = static_cast<K*>(field);
  (settings.apply(kind), ...);
}

// ---- Overrides of inherited fields ----

// A class option that re-registers an inherited field N for this class only:
// the field F named N is found among the class's fields; R is either a full
// copy of F (kwOverride<K>, K being F's kind) or a new field of kind K given
// F's name and offset with this class as owner (kwReplaceField<K>); the
// settings are applied to R as to an own field; R takes F's place in this
// class's field list (stored into the cell given with into()). The parent's
// field object is not changed: the parent and its other subclasses keep
// describing the field as before.
template <class K, bool kCopy, class... Settings>
struct kwFieldOverride {
  const char* name;
  kwMetaField** cell;
  std::tuple<Settings...> settings;

  // The class's own static cell for the overriding field.
  constexpr kwFieldOverride into(kwMetaField** ownCell) const {
    kwFieldOverride copy = *this;
    copy.cell = ownCell;
    return copy;
  }

  void applyToClass(kwMetaObject* meta) const {
    kwMetaField* inherited = meta->getMetaFieldByName(name);
    if (inherited == nullptr) return;
    const int index = meta->getFieldIndex(inherited);
    K* field = nullptr;
    if constexpr (kCopy) {
      // A field built before the object system ran knows its kind's meta
      // only once the kind is registered.
      K::getClassMetaSafe();
      kwObject* copy = inherited->clone(1);
      field = dynamic_cast<K*>(copy);
      if (field == nullptr) {
        kwObjectRelease(copy);
        return;
      }
    } else {
      field = K::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
      if (field == nullptr) return;
      field->setNameAndOffset(inherited->_fieldName, inherited->_offset, meta);
      field->_internalIndex = inherited->_internalIndex;
    }
    std::apply([field](const Settings&... each) { kwApplyFieldSettings<K>(field, each...); }, settings);
    meta->replaceMetaField(index, field, cell);
    field->release();
  }
};

// The classes an override's settings refer to join the hook table like
// those of own fields.
template <class X, class... T, class K, bool kCopy, class... Settings>
struct kwAddHook<X, kwTypeList<T...>, kwFieldOverride<K, kCopy, Settings...>> {
  using type = typename kwCollectHooks<X, kwTypeList<T...>, kwSettingTypes<Settings...>>::type;
};

// Copies the inherited field N (of kind K) and applies the settings to the
// copy: kwOverride<kwIntMetaField>("_count", kwDefault(8)).
template <class K, class... Settings>
constexpr kwFieldOverride<K, true, Settings...> kwOverride(const char* name, Settings... settings) {
  return {name, nullptr, std::tuple<Settings...>(settings...)};
}
// Describes the inherited field N by a new field of kind K.
template <class K, class... Settings>
constexpr kwFieldOverride<K, false, Settings...> kwReplaceField(const char* name, Settings... settings) {
  return {name, nullptr, std::tuple<Settings...>(settings...)};
}

}  // namespace Core

// ---- The macros ----

#define KW_FIELD_KIND_ENTRY(member, kind, ...) &::Core::kwInstantiateField<kind>,
#define KW_FIELD_NAME_ENTRY(member, kind, ...) #member,
#define KW_FIELD_CELL_ENTRY(member, kind, ...) &member##MetaField,
#define KW_FIELD_OFFSET_ENTRY(member, kind, ...)                                                       \
  ::Core::kwFieldOffset<kwSelf>(&kwSelf::member, [](auto* p) {                                         \
    return offsetof(std::remove_pointer_t<decltype(p)>, member);                                       \
  }),
#define KW_FIELD_COUNT_ENTRY(member, kind, ...) +1
#define KW_FIELD_APPLY_ENTRY(member, kind, ...) \
  ::Core::kwApplyFieldSettings<kind>(meta->getMetaField(index++) __VA_OPT__(, ) __VA_ARGS__);
#define KW_FIELD_HOOK_ENTRY(member, kind, ...) decltype(::Core::kwSettingTypesOf(__VA_ARGS__)),

// In the class's source file: defines the generated members. Options follow
// the field list (kwAbstract, kwBootstrapClass, kwMetaMeta<M>,
// kwPostRegistration{f}, kwShutdownCallback{f}, kwInstantiateAs<Q>,
// kwSaveAs<P>, kwInstancePool{"name"}, kwHolds<E>, kwClassStep{f},
// kwOwnMetaField{}, and any
// option with an applyToClass(meta) member: kwClassAttribute<A>{setup}
// (attributes.h), kwOverride<K>{"name", settings...}).
#define KW_REGISTER_CLASS(X, FIELDS, ...) KW_REGISTER_CLASS_NAMED(X, #X, FIELDS __VA_OPT__(, ) __VA_ARGS__)

// The same with the registered name given (nested classes).
#define KW_REGISTER_CLASS_NAMED(X, NAME, FIELDS, ...)                                                               \
  X* X::instantiateFromPool(::Core::kwMemoryPool* pool) {                                                 \
    return ::Core::kwInstantiateClass<X>(pool __VA_OPT__(, ) __VA_ARGS__);                                \
  }                                                                                                       \
  ::Core::kwCallbackList* X::registerClassMeta() {                                                        \
    using Hooks = ::Core::kwHookTable<X, decltype(::Core::kwSettingTypesOf(__VA_ARGS__)),                 \
                                      FIELDS(KW_FIELD_HOOK_ENTRY)::Core::kwSettingTypes<>>;               \
    return ::Core::kwRegisterClass<X>(Hooks::table, NAME __VA_OPT__(, ) __VA_ARGS__);                \
  }                                                                                                       \
  void X::registerClassFields() {                                                                         \
    constexpr int kCount = 0 FIELDS(KW_FIELD_COUNT_ENTRY);                                                \
    static const std::array<::Core::kwMetaObject::kwFieldInstantiateFunction, kCount> kinds = {          \
        {FIELDS(KW_FIELD_KIND_ENTRY)}};                                                                   \
    static const std::array<const char*, kCount> names = {{FIELDS(KW_FIELD_NAME_ENTRY)}};                 \
    static ::Core::kwMetaField** const cells[kCount + 1] = {FIELDS(KW_FIELD_CELL_ENTRY) nullptr};         \
    static const std::array<uint16_t, kCount> offsets = {{FIELDS(KW_FIELD_OFFSET_ENTRY)}};                \
    ::Core::kwMetaObject* meta = _classMeta;                                                              \
    const int first = meta->getMetaFieldCount();                                                          \
    [[maybe_unused]] int index = first;                                                                   \
    if (kCount > 0) meta->appendFields(kinds.data(), kCount);                                             \
    FIELDS(KW_FIELD_APPLY_ENTRY)                                                                          \
    if (kCount > 0) meta->setupFields(names.data(), cells, offsets.data(), first);                        \
    ::Core::kwApplyClassOptions<X>(meta __VA_OPT__(, ) __VA_ARGS__);                                      \
  }                                                                                                       \
  void X::finishClassMeta() { ::Core::kwFinishClass<X>(__VA_ARGS__); }
