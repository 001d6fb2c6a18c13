/*
 * Small shared helpers that mark a script meta an interface and let natives store a result and
 * return its exit code in one statement.
 */
#include "script/bindings/binding_support.h"

#include "core/runtime/text/string_ref.h"

namespace DotNet {

void markBindingInterface(Core::kwMetaObject* meta) {
  if (kwDotNetMetaObject* script = asScriptMeta(meta)) script->_isInterface = true;
}

// A null result slot is skipped, but the exit code still announces a value.
int returnObject(DotNetData* result, Core::kwObject* object) {
  if (result != nullptr) result->setObject(object, true);
  return kDotNetExitReturnValue;
}

int returnText(DotNetData* result, const char* text) {
  if (result != nullptr) *result = DotNetData(Core::kwStringRef(text));
  return kDotNetExitReturnValue;
}

}  // namespace DotNet
