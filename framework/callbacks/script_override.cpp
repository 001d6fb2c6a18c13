/*
 * Runs a script method in place of a native operation, when the script class of the object has
 * one. The helpers at the top wrap native values in slots, and both forms of call end in
 * callForAnswer. That function takes over the arguments, asks overrideOf for a method worth
 * running, and runs it on a script thread that lives only for the call. Because overrides asks the
 * same function, its answer agrees with what a call would do.
 */
#include "framework/callbacks/script_override.h"

#include <strings.h>

#include "core/object/meta/object.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/vm/value_types.h"

namespace ScriptOverride {

using namespace DotNet;

DotNetData object(Core::kwObject* value) {
  DotNetData slot;
  slot.setObject(value, true);
  return slot;
}

DotNetData string(const Core::kwStringRef& text) { return DotNetData(text); }

DotNetData boolean(bool value) {
  DotNetData slot;
  slot.setBool(value);
  return slot;
}

DotNetData enumeration(int32_t value) {
  DotNetData slot;
  slot.setInt(value);
  return slot;
}

namespace {

// The instance method of the name (case ignored, text compared) taking
// `this` and count arguments, from the most derived definition on.
DotNetMethodDefinition* findOverride(kwDotNetMetaObject* meta, const Core::kwName& key, const char* name, int count) {
  // The key narrows the search to a chain of candidates by hash, and the text then decides. A
  // candidate that fails a test is skipped rather than ending the search, so a later one with the
  // right shape is still found.
  for (DotNetMethodDefinition* m = findMethodChain(meta, key); m != nullptr; m = m->_next) {
    const char* text = m->_name.c_str();
    if (text == nullptr || strcasecmp(text, name) != 0) continue;
    // The parameter count of an instance method includes `this`: a call with count 1 matches a
    // method that reports 2 parameters.
    if (m->isStatic() || m->getParameterCount() != count + 1) continue;
    return m;
  }
  return nullptr;
}

}  // namespace

Core::kwName makeKey(const char* methodName) {
  Core::kwName key;
  // Only the hash is stored in the key, so it can find a chain but never prove a match. A null
  // name gives a default key.
  if (methodName != nullptr) key.setHash(Core::kwName(methodName).getHash());
  return key;
}

bool call(Core::kwObject* self, const char* methodName, DotNetNativeFunction nativeDefault, DotNetData* arguments,
          int count) {
  return call(self, makeKey(methodName), methodName, nativeDefault, arguments, count);
}

bool call(Core::kwObject* self, const Core::kwName& key, const char* methodName, DotNetNativeFunction nativeDefault,
          DotNetData* arguments, int count) {
  DotNetData answer;
  const bool ran = callForAnswer(self, key, methodName, nativeDefault, answer, arguments, count);
  answer.release();
  return ran;
}

namespace {

// The script method that would run, or null.
DotNetMethodDefinition* overrideOf(Core::kwObject* self, const Core::kwName& key, const char* methodName,
                                   DotNetNativeFunction nativeDefault, int count) {
  if (self == nullptr || methodName == nullptr || count < 0 || count > kMaxArguments) return nullptr;
  kwDotNetMetaObject* meta = asScriptMeta(self->getMeta());
  if (meta == nullptr) return nullptr;
  DotNetMethodDefinition* method = findOverride(meta, key, methodName, count);
  // A method whose run function is the native default counts as no override. Running it would lead
  // back into the native operation that is asking.
  if (method == nullptr || method->_method == nullptr || method->_method == nativeDefault) return nullptr;
  return method;
}

}  // namespace

bool overrides(Core::kwObject* self, const Core::kwName& key, const char* methodName,
               DotNetNativeFunction nativeDefault, int count) {
  return overrideOf(self, key, methodName, nativeDefault, count) != nullptr;
}

bool callForAnswer(Core::kwObject* self, const Core::kwName& key, const char* methodName,
                   DotNetNativeFunction nativeDefault, DotNetData& answer, DotNetData* arguments, int count) {
  answer.release();
  answer.setVoid();
  DotNetData slots[kMaxArguments + 1];
  // The arguments are ours from here on, whatever happens.
  for (int i = 0; i < count && i < kMaxArguments; ++i) slots[i + 1].moveFrom(arguments[i]);
  DotNetMethodDefinition* method = overrideOf(self, key, methodName, nativeDefault, count);
  if (method == nullptr) return false;
  // The script may drop the last other reference to its own method while it runs; this one keeps
  // the method valid until the release below.
  Core::kwObjectAddRef(method);

  alignas(16) unsigned char buffer[kDotNetThreadBufferSize];
  DotNetThread temporary;
  // The script stack is a local array, so the thread cannot be resumed after this function
  // returns.
  temporary._stackBuffer = buffer;
  temporary._stackSize = kDotNetThreadBufferSize;
  temporary._owner = method->_owner;
  temporary._runtime = method->_owner != nullptr ? method->_owner->_runtime : nullptr;
  slots[0].setObject(self, false);
  callMethod(&temporary, method, slots, &answer);
  // A wait begun by a script that suspended here goes with the thread.
  if (temporary._userData != nullptr && DotNetThread::_userDataRelease != nullptr) {
    DotNetThread::_userDataRelease(&temporary);
  }
  for (DotNetData& slot : slots) slot.release();
  Core::kwObjectRelease(method);
  return true;
}

}  // namespace ScriptOverride
