#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "core/object/handles/name.h"
#include "core/object/meta/object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"

// The dispatch of the UI's script-overridable operations (hooks).
//
// A native UI class declares a virtual operation; the script library's
// class of the same name declares a method of the same name bound to an
// empty native (the hook's default), and a game script class derived from
// it may override the method. The operation looks the method up in the
// object's script class (its getMeta()) and, when the script overrides it,
// runs it at once on a temporary script thread on the native stack; when it
// does not, the caller runs the native default.
//
// A method is an override when its name equals the hook's ignoring case
// (the hash finds the chain, the text decides), it is an instance method
// whose parameters after `this` are those of the hook, and its run function
// is not the hook's own native. A name that only shares the hash, or the
// right name with other parameters, is not an override: the default runs.
//
// Whether a script class overrides a hook is worked out once per class and
// hook and kept in the class's method memo (DotNet::DotNetMethodMemo, one
// slot per hook); a library loaded or unloaded later makes it be worked out
// again, so its overrides are seen and an unloaded one's are not. Without
// an override a call costs that memo's probe.
//
// The object is held for the call, so an override that releases it does
// not free it under the UI. An override that waits or yields cannot be
// resumed here: the rest of it never runs, and this is reported once per
// script class and hook. Main thread only.

namespace TrellisScript {

// Kinds of hook parameters after `this`.
enum class Param : uint8_t { kBool, kObject, kInt };

// One hook: its method name, its native default and its parameters. A hook
// is constant-initialised (a function-local static of constant arguments
// needs no first-use guard); the name's key (the case-insensitive hash) and
// its memo slot are made once, thread-safely, at the first call that finds
// no answer in the memo. Hooks past the memo's slots are looked up at
// every call.
struct Hook {
  constexpr Hook(const char* name, DotNet::DotNetNativeFunction native, std::initializer_list<Param> params = {})
      : _name(name), _native(native) {
    for (Param p : params) {
      if (_count < 3) _params[_count++] = p;
    }
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;
  // The memo slot's bit: 0 until the key is made, and for a hook past the
  // memo's slots.
  uint64_t bit() const { return _bit.load(std::memory_order_relaxed); }
  // Makes the key, _none and the slot, once.
  void prepare() const;

  const char* _name;
  DotNet::DotNetNativeFunction _native;
  Param _params[3] = {};
  int _count = 0;
  mutable std::once_flag _once;
  mutable uint32_t _keyHash = 0;      // the name's key
  mutable bool _none = false;         // no name, or one hashing as the empty name: never overridden
  mutable std::atomic<uint64_t> _bit{0};
};

// An argument of a hook call.
struct Arg {
  static Arg boolean(bool value) { return Arg{Param::kBool, value ? 1 : 0, nullptr}; }
  static Arg integer(int32_t value) { return Arg{Param::kInt, value, nullptr}; }
  static Arg object(Core::kwObject* value) { return Arg{Param::kObject, 0, value}; }
  Param _kind;
  int32_t _value;
  Core::kwObject* _object;
};

// True when the script class of self overrides the hook.
bool overrides(Core::kwObject* self, const Hook& hook);

// Whether the script class meta (null: none) may override the hook: false
// when its memo says that it does not (the probe every hook call makes,
// inline: one load of the hook's bit, one mask test and one comparison of
// the tables' number).
inline bool mayOverride(DotNet::kwDotNetMetaObject* meta, const Hook& hook) {
  return meta != nullptr && !meta->_memo.knownNo(hook.bit());
}
// The script class of self when it may override the hook, else null.
inline DotNet::kwDotNetMetaObject* mayOverride(Core::kwObject* self, const Hook& hook) {
  if (self == nullptr) return nullptr;
  DotNet::kwDotNetMetaObject* meta = DotNet::asScriptMeta(self->getMeta());
  return mayOverride(meta, hook) ? meta : nullptr;
}
// dispatch past the probe: meta is self's script class.
bool dispatchOn(Core::kwObject* self, DotNet::kwDotNetMetaObject* meta, const Hook& hook, const Arg* args,
                bool* answer);

// Runs the override of the hook on self with the arguments (as many as the
// hook has). False when there was none: the caller runs its default. With
// answer given, *answer is whether the override's result word is non-zero
// (an override that stores nothing answers false).
inline bool dispatch(Core::kwObject* self, const Hook& hook, const Arg* args = nullptr, bool* answer = nullptr) {
  DotNet::kwDotNetMetaObject* meta = mayOverride(self, hook);
  return meta != nullptr && dispatchOn(self, meta, hook, args, answer);
}
// The same for a caller that knows self's script class (scriptClass, null
// for none; see TrellisScriptedCommon::getScriptClass).
inline bool dispatch(Core::kwObject* self, DotNet::kwDotNetMetaObject* scriptClass, const Hook& hook,
                     const Arg* args = nullptr, bool* answer = nullptr) {
  if (self == nullptr || !mayOverride(scriptClass, hook)) [[likely]] return false;
  return dispatchOn(self, scriptClass, hook, args, answer);
}
// The same for a hook of one bool parameter: the argument is made only
// past the probe.
inline bool dispatch(Core::kwObject* self, DotNet::kwDotNetMetaObject* scriptClass, const Hook& hook, bool value,
                     bool* answer = nullptr) {
  if (self == nullptr || !mayOverride(scriptClass, hook)) [[likely]] return false;
  const Arg arg = Arg::boolean(value);
  return dispatchOn(self, scriptClass, hook, &arg, answer);
}

}  // namespace TrellisScript
