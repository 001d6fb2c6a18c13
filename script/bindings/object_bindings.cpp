/*
 * Gives scripts access to engine objects by name, to plain text output and to the names behind
 * object handles. Natives read their arguments from the call's slots and answer neutral values
 * when an object, a manager or a runtime is missing. The three name queries share one template,
 * which takes a handle on the object, reads its text and releases it again. Three tables bind the
 * natives to their script classes, and the registrations at the end attach them; kwDotNetHandle is
 * registered with a field and no natives.
 */
#include "script/bindings/object_bindings.h"

#include <cstdio>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/report.h"
#include "script/bindings/binding_support.h"
#include "script/vm/runtime.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// ---- Kilnworks ----

int getObject(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Core::kwHandleName name(Core::kwName(stringArgument(call, 0)), Core::kwName(stringArgument(call, 1)));
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  // Scripts get null when there is no handle manager, the same answer as for a null lookup result.
  return returnObject(result, manager != nullptr ? manager->get(name) : nullptr);
}

int getPrefix(DotNetMethodCall*, DotNetThread* thread, DotNetData* result) {
  // The prefix belongs to the runtime of the calling thread, so either link may be absent; the
  // answer is then an empty string reference.
  const DotNetRuntime* runtime = thread != nullptr ? thread->_runtime : nullptr;
  return returnString(result, runtime != nullptr ? runtime->_prefix : Core::kwStringRef());
}

int getRefCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Core::kwObject* object = objectArgument(call, 0);
  // A null object counts as 0 references, so scripts need no null test of their own.
  return returnInt(result, object != nullptr ? static_cast<int32_t>(object->getRefCount()) : 0);
}

// ---- Debug ----

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

int write(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Script text is passed as an argument to a fixed format, so a percent sign in it prints as it
  // is instead of being taken for a conversion.
  Core::kwOutput("%s", textOrEmpty(stringArgument(call, 0)));
  return kDotNetExitReturnVoid;
}

int writeLine(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Core::kwOutput("%s\n", textOrEmpty(stringArgument(call, 0)));
  return kDotNetExitReturnVoid;
}

// Reads its arguments; never reports, stops or breaks.
int assertNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  [[maybe_unused]] const bool condition = call->_parameters[0].getBool();
  [[maybe_unused]] const char* message = stringArgument(call, 1);
  return kDotNetExitReturnVoid;
}

int breakNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  [[maybe_unused]] const char* message = stringArgument(call, 0);
  return kDotNetExitReturnVoid;
}

// ---- kwDotNetHandleHelper ----

enum class HandlePart { kName, kNamespace, kFullName };

// The object's handle (a runtime handle for an object without one, kept
// as long as the object) named by part.
template <HandlePart Part>
int handleText(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObject* object = objectArgument(call, 0);
  // Null has the same shape as a real answer: the full name still has two parts joined by a dot.
  if (object == nullptr) return returnText(result, Part == HandlePart::kFullName ? "(null).(null)" : "(null)");
  Core::kwHandle handle;
  // The handle must be assigned before the two names are read, since both are taken from it.
  handle.assignObject(object);
  const char* nameSpace = textOrEmpty(handle.getNamespace().getText());
  const char* name = textOrEmpty(handle.getName().getText());
  if constexpr (Part == HandlePart::kName) {
    returnText(result, name);
  } else if constexpr (Part == HandlePart::kNamespace) {
    returnText(result, nameSpace);
  } else {
    // snprintf cuts a longer name at 513 characters and still ends it with a zero byte. For
    // namespace a and name b the text is a.b.
    char text[514];
    std::snprintf(text, sizeof(text), "%s.%s", nameSpace, name);
    returnText(result, text);
  }
  // Released after returnText has been given the text, because the name pointers were obtained
  // through this handle. The null path above returns before a handle exists and has nothing to
  // release.
  handle.release();
  return kDotNetExitReturnValue;
}

constexpr NativeEntry kKilnworksEntries[] = {
    {"GetObject_Internal", &getObject, "GetObject", "string,string"},
    {"get_Prefix_Internal", &getPrefix, "get_Prefix", ""},
    {"GetRefCount_Internal", &getRefCount, "GetRefCount", "object"},
};
constexpr NativeEntry kDebugEntries[] = {
    {"Write_Internal", &write, "Write", "string"},
    {"WriteLine_Internal", &writeLine, "WriteLine", "string"},
    {"Assert_Internal", &assertNative, "Assert", "bool,string"},
    {"Break_Internal", &breakNative, "Break", "string"},
};
// One template gives three functions, with the part chosen at compile time, so each row must name
// the instance that fits its method.
constexpr NativeEntry kHandleHelperEntries[] = {
    {"getName_Internal", &handleText<HandlePart::kName>, "getName", "object"},
    {"getNamespace_Internal", &handleText<HandlePart::kNamespace>, "getNamespace", "object"},
    {"getFullName_Internal", &handleText<HandlePart::kFullName>, "getFullName", "object"},
};

}  // namespace

// Each table is defined ahead of the registration below that names it.
KW_BINDING_NATIVE_TABLE(kKilnworksNatives, "Kilnworks", kKilnworksEntries);
KW_BINDING_NATIVE_TABLE(kDebugNatives, "Debug", kDebugEntries);
KW_BINDING_NATIVE_TABLE(kkwDotNetHandleHelperNatives, "kwDotNetHandleHelper", kHandleHelperEntries);

KW_REGISTER_CLASS(Kilnworks, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kKilnworksNatives))
KW_REGISTER_CLASS(Debug, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kDebugNatives))
KW_REGISTER_CLASS(kwDotNetHandleHelper, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwDotNetHandleHelperNatives))
KW_REGISTER_CLASS(kwDotNetHandle, KW_FIELDS_kwDotNetHandle)

}  // namespace DotNet
