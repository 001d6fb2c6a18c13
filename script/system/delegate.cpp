#include "script/system/delegate.h"

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/system/native_tables.h"
#include "script/system/system_natives.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// Two handles naming one record once redirects are followed.
bool sameTarget(const Core::kwHandle& a, const Core::kwHandle& b) {
  Core::kwHandle left(a);
  Core::kwHandle right(b);
  return left.getInternalData() == right.getInternalData();
}

bool sameEntry(const Delegate* a, const Delegate* b) {
  return a != nullptr && b != nullptr && sameTarget(a->_targetThisPtr, b->_targetThisPtr) &&
         a->_functionPtr == b->_functionPtr;
}

int entryCount(const MulticastDelegate* d) { return d->_invocationList != nullptr ? d->_invocationList->getCount() : 0; }

// A new delegate of the meta in pool, its list empty; null when it cannot
// be made (or is no multicast delegate).
Core::kwSmartPointer<MulticastDelegate> makeLike(Core::kwMetaObject* meta, Core::kwMemoryPool* pool) {
  Core::kwSmartPointer<MulticastDelegate> made;
  if (meta == nullptr) return made;
  Core::kwObject* object = meta->createInstance(pool);
  made = dynamic_cast<MulticastDelegate*>(object);
  Core::kwObjectRelease(object);
  // A closed generic delegate type makes an object of its generic class,
  // which reports the closed type.
  if (made && made->getMeta() != meta && meta->isOfType(made->getMeta())) made->_meta = meta;
  if (made && made->_invocationList == nullptr) made = nullptr;
  return made;
}

}  // namespace

bool DelegateComparer::operator()(const Delegate* other) const { return other == _entry || sameEntry(_entry, other); }

Core::kwSmartPointer<Delegate> Delegate::CombineImpl(Delegate*) { return {}; }
Core::kwSmartPointer<Delegate> Delegate::RemoveImpl(Delegate*) { return {}; }

Core::kwSmartPointer<Delegate> MulticastDelegate::CombineImpl(Delegate* other) {
  if (other == nullptr) return Core::kwSmartPointer<Delegate>(this);
  Core::kwSmartPointer<MulticastDelegate> made = makeLike(other->getMeta(), getMemoryPool());
  if (!made) return {};
  for (int i = 0; i < entryCount(this); ++i) made->_invocationList->append(_invocationList->getAt(i));
  if (auto* multicast = dynamic_cast<MulticastDelegate*>(other)) {
    for (int i = 0; i < entryCount(multicast); ++i) {
      Delegate* entry = multicast->_invocationList->getAt(i);
      const DelegateComparer equal{entry};
      bool present = false;
      for (int j = 0; j < entryCount(made.get()) && !present; ++j) present = equal(made->_invocationList->getAt(j));
      if (!present) made->_invocationList->append(entry);
    }
  }
  return Core::kwSmartPointer<Delegate>(made.get());
}

Core::kwSmartPointer<Delegate> MulticastDelegate::RemoveImpl(Delegate* value) {
  auto* removed = dynamic_cast<MulticastDelegate*>(value);
  if (value == nullptr || removed == nullptr) return Core::kwSmartPointer<Delegate>(this);
  const int m = entryCount(this);
  const int n = entryCount(removed);
  if (n == 0 || n > m) return Core::kwSmartPointer<Delegate>(this);
  for (int s = m - n; s >= 0; --s) {
    bool matches = true;
    for (int i = 0; i < n && matches; ++i) {
      matches = sameEntry(_invocationList->getAt(s + i), removed->_invocationList->getAt(i));
    }
    if (!matches) continue;
    if (n == m) return {};
    Core::kwSmartPointer<MulticastDelegate> made = makeLike(value->getMeta(), getMemoryPool());
    if (!made) return {};
    for (int i = 0; i < m; ++i) {
      if (i < s || i >= s + n) made->_invocationList->append(_invocationList->getAt(i));
    }
    return Core::kwSmartPointer<Delegate>(made.get());
  }
  return Core::kwSmartPointer<Delegate>(this);
}

Core::kwSmartPointer<Delegate> combineDelegates(Delegate* a, Delegate* b) {
  if (a == nullptr) return Core::kwSmartPointer<Delegate>(b);
  return a->CombineImpl(b);
}

// Removing nothing leaves the source as it is.
Core::kwSmartPointer<Delegate> removeDelegate(Delegate* source, Delegate* value) {
  if (source == nullptr) return {};
  if (value == nullptr) return Core::kwSmartPointer<Delegate>(source);
  return source->RemoveImpl(value);
}

Core::kwSmartPointer<Delegate> removeAllDelegates(Delegate* source, Delegate* value) {
  if (source == nullptr) return {};
  Core::kwSmartPointer<Delegate> current(source);
  if (value == nullptr) return current;
  while (current) {
    Core::kwSmartPointer<Delegate> next = current->RemoveImpl(value);
    if (next.get() == current.get()) break;
    current = next;
  }
  return current;
}

// ---- Natives ----

namespace {

Delegate* delegateIn(const DotNetData& value) { return dynamic_cast<Delegate*>(value.getObject()); }

int delegateResult(DotNetData* result, const Core::kwSmartPointer<Delegate>& d) {
  DotNetData value;
  value.setObject(d.get(), true);
  // A closed generic delegate type is the value's type, not its generic class.
  if (d && dynamic_cast<kwDotNetTypeSpecMetaObject*>(d->getMeta()) != nullptr) value._type._meta = d->getMeta();
  return returnValue(result, value);
}

int nativeCombineImpl(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Delegate* self = delegateIn(argument(call, 0));
  return delegateResult(result, self != nullptr ? self->CombineImpl(delegateIn(argument(call, 1))) : nullptr);
}

int nativeRemoveImpl(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Delegate* self = delegateIn(argument(call, 0));
  return delegateResult(result, self != nullptr ? self->RemoveImpl(delegateIn(argument(call, 1))) : nullptr);
}

int nativeCombine(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return delegateResult(result, combineDelegates(delegateIn(argument(call, 0)), delegateIn(argument(call, 1))));
}

int nativeRemove(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return delegateResult(result, removeDelegate(delegateIn(argument(call, 0)), delegateIn(argument(call, 1))));
}

int nativeRemoveAll(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return delegateResult(result, removeAllDelegates(delegateIn(argument(call, 0)), delegateIn(argument(call, 1))));
}

// The most parameter slots a method called through a delegate may have
// (the native's frame has 8 evaluation-stack slots).
constexpr int kMostParameterSlots = 7;

// The progress of an invocation: the next entry, kept in the frame's
// program counter (which a native's frame does not otherwise use).
uintptr_t nextEntry(const DotNetMethodCall* call) { return reinterpret_cast<uintptr_t>(call->_pc); }

// Invoke gives the result of the last entry that ran (a single-cast
// delegate's only one) when its type's Invoke returns a value; nothing for
// a void one.
int nativeInvoke(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  auto* self = dynamic_cast<MulticastDelegate*>(argument(call, 0).getObject());
  const bool givesValue = call->_method != nullptr && !call->_method->returnsVoid();
  // The result of the entry that ran last: its call leaves it in the slot
  // of its first argument, the bottom of this frame's stack (a call that
  // finished on resumption left it there too, above it the rest of its
  // arguments).
  DotNetData last;
  bool ran = false;
  auto takeResult = [&] {
    if (call->_stackHeight > 0) {
      if (givesValue) {
        last.moveFrom(call->_stack[0]);
        ran = true;
      }
      call->pop(call->_stackHeight);
    }
  };
  takeResult();
  const int parameterCount = call->_method != nullptr ? call->_method->getParameterCount() : 1;
  while (self != nullptr && thread != nullptr && nextEntry(call) < static_cast<uintptr_t>(entryCount(self))) {
    Delegate* entry = self->_invocationList->getAt(static_cast<int>(nextEntry(call)));
    // The entry is done once it is started: a resumption goes on with the next.
    call->_pc = reinterpret_cast<uint8_t*>(nextEntry(call) + 1);
    DotNetMethodDefinition* method = entry != nullptr ? entry->_functionPtr : nullptr;
    if (method == nullptr) continue;
    Core::kwObject* target = entry->_targetThisPtr.isNull() ? nullptr : entry->_targetThisPtr.getObject();
    const bool isStatic = method->isStatic();
    const int slots = method->getParameterCount();
    if ((!isStatic && target == nullptr) || slots > kMostParameterSlots) continue;
    int pushed = 0;
    if (!isStatic) {
      DotNetData self;
      self.setObject(target, true);
      call->push(self);
      ++pushed;
    }
    for (int i = 1; pushed < slots; ++i, ++pushed) {
      if (i < parameterCount) {
        call->push(argument(call, i));
      } else {
        call->push(DotNetData());
      }
    }
    const int code = thread->invokeMethod(method, nullptr, false);
    // A call that did not finish moved this frame: touch nothing of it.
    if (code != kDotNetExitContinue) return code;
    takeResult();
  }
  for (int i = 0; i < parameterCount; ++i) argument(call, i).release();
  if (!givesValue) return kDotNetExitReturnVoid;
  if (!ran) last.setValue(call->_method->_retType, 0);
  if (result != nullptr) result->moveFrom(last);
  return kDotNetExitReturnValue;
}

int nativeNothing(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

int nativeConstruct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* self = dynamic_cast<MulticastDelegate*>(argument(call, 0).getObject());
  const DotNetData& methodValue = argument(call, 2);
  if (self == nullptr || self->_invocationList == nullptr || methodValue.getPayload() == 0) return kDotNetExitReturnVoid;
  Delegate* entry = Delegate::instantiateFromPool(self->getMemoryPool());
  if (entry == nullptr) return kDotNetExitReturnVoid;
  const DotNetData& target = argument(call, 1);
  Core::kwObject* targetObject = target.isSimple() ? nullptr : target.getObject();
  entry->_targetThisPtr.assignObject(targetObject);
  if (methodValue.getElementType() == kElementTypeCall) {
    auto* method = reinterpret_cast<DotNetMethodDefinition*>(methodValue.getPayload());
    Core::kwObjectAddRef(method);
    entry->_functionPtr = method;
  }
  self->_invocationList->append(entry);
  entry->release();
  return kDotNetExitReturnVoid;
}

constexpr NativeEntry kDelegateEntries[] = {
    {"CombineImpl_Internal", &nativeCombineImpl, "CombineImpl", "Delegate"},
    {"RemoveImpl_Internal", &nativeRemoveImpl, "RemoveImpl", "Delegate"},
    {"Combine_Internal", &nativeCombine, "Combine", "Delegate,Delegate"},
    {"Remove_Internal", &nativeRemove, "Remove", "Delegate,Delegate"},
    {"RemoveAll_Internal", &nativeRemoveAll, "RemoveAll", "Delegate,Delegate"},
};
constexpr NativeEntry kMulticastDelegateEntries[] = {
    {"Invoke", &nativeInvoke, "Invoke", "..."},
    {"BeginInvoke", &nativeNothing, "BeginInvoke", "..."},
    {"EndInvoke", &nativeNothing, "EndInvoke", "IAsyncResult"},
    {"CombineImpl_Internal", &nativeCombineImpl, "CombineImpl", "Delegate"},
    {"RemoveImpl_Internal", &nativeRemoveImpl, "RemoveImpl", "Delegate"},
    {"Ctor_Internal", &nativeConstruct, ".ctor", "object,IntPtr"},
};
constexpr NativeEntry kActionEntries[] = {
    {"Invoke", &nativeInvoke, "Invoke", "T"},
    {"Ctor_Internal", &nativeConstruct, ".ctor", "object,IntPtr"},
};
constexpr NativeEntry kFuncEntries[] = {
    {"Invoke", &nativeInvoke, "Invoke", "T"},
    {"Ctor_Internal", &nativeConstruct, ".ctor", "object,IntPtr"},
};

}  // namespace

KW_DOTNET_NATIVE_TABLE(kDelegateNatives, "Delegate", kDelegateEntries);
KW_DOTNET_NATIVE_TABLE(kMulticastDelegateNatives, "MulticastDelegate", kMulticastDelegateEntries);
KW_DOTNET_NATIVE_TABLE(kActionNatives, "Action_1", kActionEntries);
KW_DOTNET_NATIVE_TABLE(kFuncNatives, "Func_2", kFuncEntries);

KW_REGISTER_CLASS(Delegate, KW_FIELDS_Delegate, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kDelegateNatives>})
KW_REGISTER_CLASS(DelegateList, KW_NO_FIELDS, ::Core::kwHolds<Delegate>{})
KW_REGISTER_CLASS(MulticastDelegate, KW_FIELDS_MulticastDelegate, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&attachNativesStep<&kMulticastDelegateNatives>})
KW_REGISTER_CLASS(AsyncCallback, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{})
KW_REGISTER_CLASS(Action_1, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kActionNatives>})
KW_REGISTER_CLASS(Func_2, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kFuncNatives>})

}  // namespace DotNet
