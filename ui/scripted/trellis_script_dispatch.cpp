/*
 * Finds the script method that overrides a UI hook and runs it to its end or first wait.
 * overrideOf prepares the hook and asks the class's memo; unless that says no, lookUpOverride
 * searches the method chain. dispatchOn then fills the argument slots, calls the method on a
 * temporary thread and gives back every reference it took, while overrides stops after the
 * look-up.
 */
#include "ui/scripted/trellis_script_dispatch.h"

#include <strings.h>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/text/report.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/vm/value_types.h"

namespace TrellisScript {

using namespace DotNet;

void Hook::prepare() const {
  std::call_once(_once, [this] {
    // Making a key interns the name in the string pool, which is not
    // thread-safe: hooks first used on two threads at once make theirs in
    // turn.
    static std::mutex keys;
    std::lock_guard<std::mutex> guard(keys);
    _keyHash = Core::kwName(_name).getHash();
    _none = _name == nullptr || _keyHash == Core::kwName().getHash();
    static std::atomic<int> slots{0};
    // The bit is stored last. Code that needs _keyHash or _none calls prepare first, and call_once
    // makes those visible to it, so bit() can do with a relaxed load.
    _bit.store(DotNet::DotNetMethodMemo::bitOf(slots.fetch_add(1, std::memory_order_relaxed)),
               std::memory_order_release);
  });
}

namespace {

// The array tests keep bool[] and int[] from passing as bool and int.
bool parameterFits(const DotNetType& type, Param kind) {
  const uint32_t element = type.getElementType();
  switch (kind) {
    case Param::kBool: return element == kElementTypeBoolean && !type.isArray();
    case Param::kInt: return element == kElementTypeI4 && !type.isArray();
    case Param::kObject: return element == kElementTypeObject || element == kElementTypeClass;
  }
  return false;
}

// The instance method of the hook's name (case ignored, text compared)
// whose parameters after `this` are the hook's, most derived first.
DotNetMethodDefinition* findOverride(kwDotNetMetaObject* meta, const Hook& hook) {
  Core::kwName key;
  key.setHash(hook._keyHash);
  for (DotNetMethodDefinition* m = findMethodChain(meta, key); m != nullptr; m = m->_next) {
    const char* text = m->_name.c_str();
    if (text == nullptr || strcasecmp(text, hook._name) != 0) continue;
    // The count includes `this`: a hook with one bool matches a method with 2 parameters whose
    // parameter 1 is a bool.
    if (m->isStatic() || m->getParameterCount() != hook._count + 1) continue;
    bool fits = true;
    for (int i = 0; i < hook._count && fits; ++i) fits = parameterFits((*m->_parameters)[i + 1], hook._params[i]);
    if (fits) return m;
  }
  return nullptr;
}

DotNetMethodDefinition* lookUpOverride(kwDotNetMetaObject* meta, const Hook& hook) {
  if (hook._none) return nullptr;
  DotNetMethodDefinition* method = findOverride(meta, hook);
  // The search meets the most derived match first. If that one still runs the hook's own native,
  // no script has replaced it; a method without a run function cannot be called.
  if (method == nullptr || method->_method == nullptr || method->_method == hook._native) return nullptr;
  return method;
}

// The override of meta, whose memo may hold that it has none: the look-up
// at a memo's first question, or for a class that has one.
DotNetMethodDefinition* overrideOf(kwDotNetMetaObject* meta, const Hook& hook) {
  hook.prepare();
  const uint64_t bit = hook.bit();
  if (bit == 0) return lookUpOverride(meta, hook);
  bool overridden = false;
  // Only a remembered no ends here. The memo keeps a yes or no and not the method, so a yes still
  // needs the look-up.
  if (meta->_memo.recall(bit, overridden) && !overridden) return nullptr;
  DotNetMethodDefinition* method = lookUpOverride(meta, hook);
  meta->_memo.remember(bit, method != nullptr);
  return method;
}

// Once per script class and hook.
void reportUnfinished(const Core::kwMetaObject* meta, const Hook& hook) {
  static std::mutex lock;
  static std::set<std::pair<const void*, const void*>> reported;
  {
    // The lock covers the set alone and is given up before the report is written.
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert({meta, &hook}).second) return;
  }
  Core::kwReportWarning("Trellis: the script method %s of %s waited or yielded inside a UI call; the rest of it does "
                        "not run (UI overrides must not wait).",
                        hook._name, meta != nullptr ? meta->getName().c_str() : "(unknown class)");
}

}  // namespace

bool overrides(Core::kwObject* self, const Hook& hook) {
  kwDotNetMetaObject* meta = mayOverride(self, hook);
  return meta != nullptr && overrideOf(meta, hook) != nullptr;
}

bool dispatchOn(Core::kwObject* self, kwDotNetMetaObject* meta, const Hook& hook, const Arg* args, bool* answer) {
  DotNetMethodDefinition* method = overrideOf(meta, hook);
  if (method == nullptr) return false;
  // Both are held until after the call, since the script may drop the last other reference to
  // either.
  Core::kwObjectAddRef(method);
  Core::kwObjectAddRef(self);

  // One slot for `this` and three for parameters, the most a Hook stores.
  DotNetData slots[4];
  slots[0].setObject(self, false);
  for (int i = 0; i < hook._count; ++i) {
    // Without arguments, or with one of the wrong kind, the slot gets false, 0 or null.
    const Arg arg = args != nullptr ? args[i] : Arg{hook._params[i], 0, nullptr};
    switch (hook._params[i]) {
      case Param::kBool: slots[i + 1].setBool(arg._kind == Param::kBool && arg._value != 0); break;
      case Param::kInt: slots[i + 1].setInt(arg._kind == Param::kInt ? arg._value : 0); break;
      case Param::kObject: slots[i + 1].setObject(arg._kind == Param::kObject ? arg._object : nullptr, true); break;
    }
  }
  DotNetData result;

  // The script's stack lives in this frame, so the temporary thread cannot outlast the call.
  alignas(16) unsigned char buffer[kDotNetThreadBufferSize];
  DotNetThread temporary;
  temporary._stackBuffer = buffer;
  temporary._stackSize = kDotNetThreadBufferSize;
  temporary._owner = method->_owner;
  temporary._runtime = method->_owner != nullptr ? method->_owner->_runtime : nullptr;
  const int code = callMethod(&temporary, method, slots, &result);
  // Any code but these four means that the method stopped before its end.
  if (code != kDotNetExitReturnValue && code != kDotNetExitReturnVoid && code != kDotNetExitLeave &&
      code != kDotNetExitEnded) {
    reportUnfinished(self->getMeta(), hook);
  }
  // A wait begun by a script that suspended here goes with the thread.
  if (temporary._userData != nullptr && DotNetThread::_userDataRelease != nullptr) {
    DotNetThread::_userDataRelease(&temporary);
  }
  // Must be read before the result is released below.
  if (answer != nullptr) *answer = result.getPayload() != 0;
  for (DotNetData& slot : slots) slot.release();
  result.release();
  Core::kwObjectRelease(method);
  Core::kwObjectRelease(self);
  return true;
}

}  // namespace TrellisScript
