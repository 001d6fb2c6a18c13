#include "script/vm/native_binding.h"

#include <cstring>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/system/delegate.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

namespace {

constexpr int kNativeStackHeight = 1;
constexpr int kDelegateStackHeight = 8;

DotNetNativeFunction functionOf(const Core::kwMetaFunction* function) {
  return reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
}

bool isConstructor(const DotNetMethodDefinition* method) { return std::strcmp(method->_name.c_str(), ".ctor") == 0; }

Core::kwMetaObject* declaringMeta(const DotNetMethodDefinition* method) {
  if (method->_declaringType.isSimple()) return nullptr;
  return dynamic_cast<Core::kwMetaObject*>(method->_declaringType._meta);
}

// The native at the method's index of its class's table.
void bindByIndex(DotNetMethodDefinition* method, Core::kwMetaObject* meta) {
  if (meta == nullptr || method->_methodIndex < 0 || method->_methodIndex >= meta->getMetaFunctionCount()) return;
  if (Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(method->_methodIndex)) {
    method->_method = functionOf(function);
    method->_stackHeight = kNativeStackHeight;
  }
}

}  // namespace

int nativeNoOp(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

void bindMethodNative(DotNetMethodDefinition* method) {
  if (method == nullptr || (method->_flags & AbstractMethod) != 0 || method->_IL.getCount() > 0) return;
  Core::kwMetaObject* meta = declaringMeta(method);
  if ((method->_flags & RuntimeImplMethod) != 0) {
    // Delegate types run the natives of MulticastDelegate; the class itself
    // binds its own by index.
    Core::kwMetaObject* multicast = MulticastDelegate::getClassMetaBase();
    if (meta != nullptr && multicast != nullptr && meta != multicast && meta->isOfType(multicast)) {
      const DotNetMethodDefinition* signature = isConstructor(method) ? method : nullptr;
      if (DotNetMethodDefinition* found = findMethod(asScriptMeta(multicast), method->_name.c_str(), signature)) {
        method->_method = found->_method;
        method->_stackHeight = kDelegateStackHeight;
      } else if (Core::kwMetaFunction* function = multicast->getMetaFunction(method->_name.c_str())) {
        // No library defines MulticastDelegate's methods: its native of the name.
        method->_method = functionOf(function);
        method->_stackHeight = kDelegateStackHeight;
      }
      return;
    }
    bindByIndex(method, meta);
    return;
  }
  if (method->_methodIndex == -1 && isConstructor(method)) {
    method->_method = &nativeNoOp;
    method->_stackHeight = kNativeStackHeight;
    return;
  }
  bindByIndex(method, meta);
}

void bindNativeMethod(kwDotNetLoadResolver* resolver, DotNetMethodDefinition* method, const char* typeName,
                      const char* methodName, int flags, DotNetNativeFallback fallback) {
  if (method == nullptr || methodName == nullptr) return;
  Core::kwMetaObject* meta = nullptr;
  DotNetType type;
  if (typeName != nullptr && resolveTypeNameIn(resolver, typeName, &type) == 1 && !type.isSimple()) {
    meta = dynamic_cast<Core::kwMetaObject*>(type._meta);
  }
  if (meta != nullptr) {
    char internalName[kLibraryNameBuffer];
    Core::kwMetaFunction* function = nullptr;
    if (std::strlen(methodName) + sizeof("_Internal") <= sizeof(internalName)) {
      std::strcpy(internalName, methodName);
      std::strcat(internalName, "_Internal");
      function = meta->getMetaFunction(internalName);
    }
    if (function == nullptr) function = meta->getMetaFunction(methodName);
    if (function != nullptr) {
      // A delegate's natives call its targets from their own frame's stack.
      Core::kwMetaObject* multicast = MulticastDelegate::getClassMetaBase();
      const bool delegate = multicast != nullptr && meta->isOfType(multicast);
      method->_method = functionOf(function);
      method->_stackHeight = delegate ? kDelegateStackHeight : kNativeStackHeight;
      return;
    }
    if (std::strcmp(methodName, ".ctor") == 0) {
      method->_method = &nativeNoOp;
      method->_stackHeight = kNativeStackHeight;
      return;
    }
  }
  if (fallback != nullptr) fallback(resolver, method, typeName, methodName, flags);
}

}  // namespace DotNet
