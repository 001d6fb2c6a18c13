/*
 * Connects an entity component's native lifecycle to script code and supplies the natives that
 * script calls back into. Lifecycle methods pass an operation id to forward or forwardObject,
 * which look up its name key and make the override call; updates first wrap their seconds in a
 * Duration. Messages take another path: findMessageHandler picks a script method and
 * runMessageHandler runs it on a script thread of its own. The waiting natives suspend by
 * returning a yield code and are entered again later, so they keep their progress in the call
 * frame or on the thread. Override calls that report success and started message handlers add to
 * one shared counter.
 */
#include "scripting/component/dotnet_component.h"

#include <strings.h>

#include <atomic>
#include <mutex>

#include "framework/callbacks/script_override.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/type_meta_field.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/vm/value_types.h"
#include "scripting/component/script_flow.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"

using namespace DotNet;

namespace {

// Only a statistic: the relaxed operations on it keep the count exact but order no other data
// between threads.
std::atomic<long> gScriptCalls{0};

// Argument 0 is the component the native was called on. The cast gives null for any other class,
// so callers test the result before using it.
DotNetComponent* componentOf(DotNetMethodCall* call) {
  return dynamic_cast<DotNetComponent*>(objectArgument(call, 0));
}

// Runs after class registration and again from setupDynamic_Internal; setting the bit twice
// changes nothing.
void markAbstract() {
  if (DotNetComponent::_classMeta != nullptr) DotNetComponent::_classMeta->_properties |= Core::kwMetaAbstract;
}

// The operations forwarded to script, and their name keys (made once).
#define KW_DOTNET_COMPONENT_OPERATIONS(X)                                                                   \
  X(onCreate) X(onInitialize) X(onPostInitialize) X(onRun) X(onEdit) X(onStart) X(onDeinitialize)          \
  X(onDestroy) X(onEnabled) X(onDisabled) X(onUpdate) X(onSystemUpdate) X(onComponentAdded)                \
  X(onComponentRemoved) X(onScreenEnter) X(onScreenExit)

// Ids and names are expanded from the same list, so an id is also the index of its name and key:
// onCreate is 0, and kOperationCount, coming last, is the array size. Add an operation to the
// list, not here.
enum Operation {
#define KW_DOTNET_OPERATION_ID(name) kOp_##name,
  KW_DOTNET_COMPONENT_OPERATIONS(KW_DOTNET_OPERATION_ID)
#undef KW_DOTNET_OPERATION_ID
  kOperationCount
};

constexpr const char* kOperationNames[] = {
#define KW_DOTNET_OPERATION_NAME(name) #name,
    KW_DOTNET_COMPONENT_OPERATIONS(KW_DOTNET_OPERATION_NAME)
#undef KW_DOTNET_OPERATION_NAME
};

// The reference points into a static array and stays valid for later calls; operation must be
// below kOperationCount, which is not a real operation.
const Core::kwName& keyOf(Operation operation) {
  static Core::kwName keys[kOperationCount];
  static std::once_flag once;
  // Every update asks: once made, the keys are read without the once call.
  static std::atomic<bool> made{false};
  // The acquire load pairs with the release store below: a thread that sees true also sees every
  // key filled in. Threads that arrive earlier go through call_once and wait until the keys are
  // made.
  if (!made.load(std::memory_order_acquire)) {
    std::call_once(once, [] {
      for (int i = 0; i < kOperationCount; ++i) keys[i] = ScriptOverride::makeKey(kOperationNames[i]);
      made.store(true, std::memory_order_release);
    });
  }
  return keys[operation];
}

// The override call of a lifecycle operation: its native default is the
// shared do-nothing native every "_Internal" name binds to.
void forward(DotNetComponent* self, Operation operation) {
  // The counter goes up only when the override call returns true.
  if (ScriptOverride::call(self, keyOf(operation), kOperationNames[operation], &DotNetComponent::doNothing_Internal)) {
    DotNetComponent::countScriptCall();
  }
}

void forwardObject(DotNetComponent* self, Operation operation, Core::kwObject* argument) {
  // The slot lives on this stack frame and is passed by address as an array of one argument; the
  // component itself goes separately as self.
  DotNetData slot = ScriptOverride::object(argument);
  if (ScriptOverride::call(self, keyOf(operation), kOperationNames[operation], &DotNetComponent::doNothing_Internal,
                           &slot, 1)) {
    DotNetComponent::countScriptCall();
  }
}

// A Duration of seconds from the value pools (one reference for the
// caller); a plain one when there are no pools.
Duration* durationOf(float seconds) {
  // A pool that hands out nothing falls through to the plain instance as well, so null comes back
  // only when both ways fail.
  if (DotNetPools* pools = DotNetPools::findInstance()) {
    if (Duration* duration = pools->allocateDuration(seconds)) return duration;
  }
  Duration* duration = Duration::instantiateFromPool(nullptr);
  if (duration != nullptr) duration->_storage = seconds;
  return duration;
}

// Calls the Duration overload through the member pointer instead of forwarding directly, so the
// float and Duration forms of an update share one path.
void forwardDuration(DotNetComponent* self, float seconds, void (DotNetComponent::*operation)(Duration*)) {
  Duration* duration = durationOf(seconds);
  (self->*operation)(duration);
  // Gives back the reference obtained from durationOf; code that keeps the Duration beyond the
  // call needs a reference of its own.
  Core::kwObjectRelease(duration);
}

// Each row ties a native name to its function, the script method name and its parameter types. The
// lifecycle rows share the function that forward and forwardObject pass as the native default, so
// a new operation needs a row here as well as an entry in the list above.
constexpr NativeEntry kDotNetComponentEntries[] = {
    {"waitFrame", &DotNetComponent::waitFrame, "waitFrame", ""},
    {"wait", &DotNetComponent::wait, "wait", "float"},
    {"onInitialize_Internal", &DotNetComponent::doNothing_Internal, "onInitialize", ""},
    {"onPostInitialize_Internal", &DotNetComponent::doNothing_Internal, "onPostInitialize", ""},
    {"onDeinitialize_Internal", &DotNetComponent::doNothing_Internal, "onDeinitialize", ""},
    {"onStart_Internal", &DotNetComponent::doNothing_Internal, "onStart", ""},
    {"onCreate_Internal", &DotNetComponent::doNothing_Internal, "onCreate", ""},
    {"onDestroy_Internal", &DotNetComponent::doNothing_Internal, "onDestroy", ""},
    {"onEnabled_Internal", &DotNetComponent::doNothing_Internal, "onEnabled", ""},
    {"onDisabled_Internal", &DotNetComponent::doNothing_Internal, "onDisabled", ""},
    {"onRun_Internal", &DotNetComponent::doNothing_Internal, "onRun", ""},
    {"onEdit_Internal", &DotNetComponent::doNothing_Internal, "onEdit", ""},
    {"onUpdate_Internal", &DotNetComponent::doNothing_Internal, "onUpdate", "Duration"},
    {"onSystemUpdate_Internal", &DotNetComponent::doNothing_Internal, "onSystemUpdate", "Duration"},
    {"onComponentAdded_Internal", &DotNetComponent::doNothing_Internal, "onComponentAdded", "Component"},
    {"onComponentRemoved_Internal", &DotNetComponent::doNothing_Internal, "onComponentRemoved", "Component"},
    {"onScreenEnter_Internal", &DotNetComponent::doNothing_Internal, "onScreenEnter", ""},
    {"onScreenExit_Internal", &DotNetComponent::doNothing_Internal, "onScreenExit", ""},
    {"print_Internal", &DotNetComponent::doNothing_Internal, "print", "int"},
    {"getComponent_Internal", &DotNetComponent::getComponent_Internal, "getComponent", ""},
    {"getMeta_Internal", &DotNetComponent::getMeta_Internal, "getMeta", ""},
    {"setupDynamic_Internal", &DotNetComponent::setupDynamic_Internal, "setupDynamic", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kDotNetComponentNatives, "DotNetComponent", kDotNetComponentEntries);

KW_REGISTER_CLASS(DotNetComponent, KW_FIELDS_DotNetComponent, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markAbstract}, KW_BINDING_NATIVES(kDotNetComponentNatives))

long DotNetComponent::getScriptCallCount() { return gScriptCalls.load(std::memory_order_relaxed); }
void DotNetComponent::countScriptCall() { gScriptCalls.fetch_add(1, std::memory_order_relaxed); }

void DotNetComponent::onCreate() { forward(this, kOp_onCreate); }
void DotNetComponent::onInitialize() { forward(this, kOp_onInitialize); }
void DotNetComponent::onPostInitialize() { forward(this, kOp_onPostInitialize); }
void DotNetComponent::onRun() { forward(this, kOp_onRun); }
void DotNetComponent::onEdit() { forward(this, kOp_onEdit); }
void DotNetComponent::onStart() { forward(this, kOp_onStart); }
void DotNetComponent::onDeinitialize() { forward(this, kOp_onDeinitialize); }
void DotNetComponent::onDestroy() { forward(this, kOp_onDestroy); }
void DotNetComponent::onEnabled() { forward(this, kOp_onEnabled); }
void DotNetComponent::onDisabled() { forward(this, kOp_onDisabled); }
void DotNetComponent::onScreenEnter() { forward(this, kOp_onScreenEnter); }
void DotNetComponent::onScreenExit() { forward(this, kOp_onScreenExit); }
void DotNetComponent::onComponentAdded(Component* component) { forwardObject(this, kOp_onComponentAdded, component); }
void DotNetComponent::onComponentRemoved(Component* component) {
  forwardObject(this, kOp_onComponentRemoved, component);
}

// Takes two steps: the seconds become a Duration, then the Duration overload below forwards it to
// script. The cast selects that overload and not this one.
void DotNetComponent::onUpdate(float seconds) {
  forwardDuration(this, seconds, static_cast<void (DotNetComponent::*)(Duration*)>(&DotNetComponent::onUpdate));
}
void DotNetComponent::onSystemUpdate(float seconds) {
  forwardDuration(this, seconds,
                  static_cast<void (DotNetComponent::*)(Duration*)>(&DotNetComponent::onSystemUpdate));
}
void DotNetComponent::onUpdate(Duration* duration) { forwardObject(this, kOp_onUpdate, duration); }
void DotNetComponent::onSystemUpdate(Duration* duration) { forwardObject(this, kOp_onSystemUpdate, duration); }

// ---- Script messages ----

DotNetMethodDefinition* DotNetComponent::findMessageHandler(const char* name, const Core::kwObject* message,
                                                            bool any) const {
  // Returns the first fitting method in the chain, or null when this object's class is not a
  // script class or nothing fits.
  kwDotNetMetaObject* meta = asScriptMeta(getMeta());
  if (meta == nullptr || name == nullptr || message == nullptr) return nullptr;
  Core::kwMetaObject* messageClass = message->getMeta();
  // A handler may declare its message parameter as the native class or as its script counterpart,
  // so both are accepted below.
  Core::kwMetaObject* scriptClass = getScriptMeta(messageClass);
  for (DotNetMethodDefinition* m = findMethod(meta, name, nullptr); m != nullptr; m = m->_next) {
    const char* text = m->_name.c_str();
    // Every method of the chain has its name compared again, ignoring case, so a handler spelled
    // with other capitals still matches.
    if (text == nullptr || strcasecmp(text, name) != 0) continue;
    // The count includes the receiver, so a handler declared with one message parameter has 2. A
    // static method with two parameters has the same count but no receiver, hence the separate
    // test.
    if (m->isStatic() || m->getParameterCount() != 2 || m->_method == nullptr) continue;
    // Index 0 is the receiver and 1 the message; the count test above makes this index valid.
    const DotNetType& second = (*m->_parameters)[1];
    if (second.isSimple() || second.isArray()) continue;
    // Without any, the class must be exactly the message's own: a parameter of a base class does
    // not match. With any, the parameter must still be a single object.
    if (!any && second._meta != messageClass && second._meta != scriptClass) continue;
    return m;
  }
  return nullptr;
}

// True means that the handler was started, not that it finished: it may be waiting when this
// returns. Expects a handler of the shape findMessageHandler selects, as exactly two parameter
// slots are filled.
bool DotNetComponent::runMessageHandler(DotNetMethodDefinition* handler, Core::kwObject* message) {
  DotNetLibrary* owner = handler != nullptr ? handler->_owner : nullptr;
  DotNetRuntime* runtime = owner != nullptr ? owner->_runtime : nullptr;
  if (runtime == nullptr) return false;
  DotNetThread* thread = runtime->createThread(owner);
  if (thread == nullptr) return false;
  DotNetMethodCall* frame = thread->pushCall(handler, nullptr, nullptr);
  if (frame == nullptr) {
    // No frame was pushed, so nothing will ever run on this thread and it has to be destroyed
    // here.
    runtime->destroyThread(thread);
    return false;
  }
  // Both slots are counted references, so the component and the message stay alive while a waiting
  // handler still holds them. They must be set before the thread runs.
  frame->_parameters[0].setObject(this, true);
  frame->_parameters[1].setObject(message, true);
  countScriptCall();
  DotNetData result;
  // Finished: the thread goes now; waiting: the runtime resumes it.
  if (runThread(thread, &result) == 0) runtime->destroyThread(thread);
  // Nobody takes a message handler's result, so whatever it holds is released.
  result.release();
  return true;
}

// ---- Natives ----

int DotNetComponent::doNothing_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}

int DotNetComponent::waitFrame(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // A native frame's program-counter word is free: 0 on first entry, kept
  // across the suspension.
  if (call->_pc == nullptr) {
    // The 1 is only a non-null mark, never used as an address: the first entry sets it and yields,
    // the next finds it and goes on.
    call->_pc = reinterpret_cast<uint8_t*>(uintptr_t{1});
    return kDotNetExitYield;
  }
  DotNetComponent* self = componentOf(call);
  // Checked after the suspension because the component may have lost its entity meanwhile; the
  // script then leaves instead of carrying on after the wait.
  return self != nullptr && self->getEntity() != nullptr ? kDotNetExitReturnVoid : kDotNetExitLeave;
}

int DotNetComponent::wait(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  // The wait object attached to the thread is the memory between entries: none means a first
  // entry, and later entries find the same object and test it again.
  YieldObject* current = getThreadWait(thread);
  if (current == nullptr) {
    current = YieldObject::create();
    // Without a wait object there is nothing to suspend on, so the call returns at once as if the
    // wait were over.
    if (current == nullptr) return kDotNetExitReturnVoid;
    // Argument 0 is the component, so the time is argument 1.
    current->_time = floatArgument(call, 1);
    attachThreadWait(thread, current);
  }
  DotNetComponent* self = componentOf(call);
  if (self == nullptr || self->getEntity() == nullptr) {
    // The wait object is detached on both ways out; left attached, it would be taken by the
    // thread's next wait as its own, and that wait's time would be ignored.
    releaseThreadWait(thread);
    return kDotNetExitLeave;
  }
  // Tested on the first entry too, so a wait that is already done returns without yielding.
  if (!current->isDone()) return kDotNetExitYield;
  releaseThreadWait(thread);
  return kDotNetExitReturnVoid;
}

int DotNetComponent::getComponent_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwMetaObject* klass = nullptr;
  // The wanted class comes from the call's first template parameter. A missing or simple one
  // leaves klass null, and the answer is then null rather than an error.
  if (call->_templateParameters != nullptr && !call->_templateParameters[0].isSimple()) {
    klass = dynamic_cast<Core::kwMetaObject*>(call->_templateParameters[0]._meta);
    // A script class is replaced by its native class, and the entity is searched for that one. The
    // null test before the search also covers a failed replacement.
    if (klass != nullptr && asScriptMeta(klass) != nullptr) klass = getNativeMeta(klass);
  }
  DotNetComponent* self = componentOf(call);
  Entity* entity = self != nullptr ? self->getEntity() : nullptr;
  // A component without an entity has no siblings to answer with: null.
  Component* found = entity != nullptr && klass != nullptr ? entity->getComponent(klass) : nullptr;
  // Counted: the script value keeps the component while it holds it.
  if (result != nullptr) result->setObject(found, true);
  // Finding nothing still counts as returning a value, because the caller expects a result: null.
  return kDotNetExitReturnValue;
}

int DotNetComponent::getMeta_Internal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  DotNetComponent* self = componentOf(call);
  // Answers with the class of the actual object, which may be a script class derived from this
  // one, or null when argument 0 is no such component.
  return returnObject(result, self != nullptr ? self->getMeta() : nullptr);
}

int DotNetComponent::setupDynamic_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  markAbstract();
  return kDotNetExitReturnVoid;
}
