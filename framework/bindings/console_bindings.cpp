/*
 * Supplies the natives behind the scripts' Console and DotNetHelper classes. The registrations
 * attach a native table to each class, and the rows of those tables lead a script call to one of
 * the small functions in the anonymous namespace. These take their input from the call's slots or
 * its template parameters and answer through the result slot. They keep no state of their own and
 * only look at the debug GUI instance.
 */
#include "framework/bindings/console_bindings.h"

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "devtools/gui/gui_context.h"
#include "script/bindings/binding_support.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(Console, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kConsoleNatives))
KW_REGISTER_CLASS(DotNetHelper, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kDotNetHelperNatives))

namespace DotNet {

namespace {

// The text goes nowhere: reading it is all there is to do.
int discardOne(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  [[maybe_unused]] const char* text = argument(call, 0).getString();
  return kDotNetExitReturnVoid;
}
int discardTwo(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  [[maybe_unused]] const char* channel = argument(call, 0).getString();
  [[maybe_unused]] const char* text = argument(call, 1).getString();
  return kDotNetExitReturnVoid;
}

int getMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const DotNetData& slot = argument(call, 0);
  // The slot must prove non-simple and of object type before getObject is reached, so a number in
  // slot 0 ends as a null answer.
  Core::kwObject* object = slot.isSimple() || slot.getElementType() != kElementTypeObject ? nullptr : slot.getObject();
  return returnObject(result, object != nullptr ? object->getMeta() : nullptr);
}

// A generic call carries its types in _templateParameters, of which only the first is read.
// Without a call, without type parameters, for a simple type or for one lacking a meta, the answer
// stays null.
int getMetaOfType(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwMetaObject* meta = nullptr;
  if (call != nullptr && call->_templateParameters != nullptr) {
    const DotNetType& type = call->_templateParameters[0];
    if (!type.isSimple() && type._meta != nullptr) {
      meta = getNativeMeta(dynamic_cast<Core::kwMetaObject*>(type._meta));
    }
  }
  return returnObject(result, meta);
}

int getBuildType(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnInt(result, 3); }

// Without a debug GUI nothing has switched it off.
int menuEnabled(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  const Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  return returnBool(result, gui == nullptr || gui->_guiDisplayMode != Gui::kGuiNothing);
}

constexpr NativeEntry kConsoleEntries[] = {
    {"WriteLine_Internal", &discardOne, "WriteLine", "string"},
    {"Error_Internal", &discardOne, "Error", "string"},
    {"Warning_Internal", &discardOne, "Warning", "string"},
    {"Log_Internal", &discardTwo, "Log", "string,string"},
};

// GetMeta stands twice: the row with the parameter text "object" leads to getMeta, the one with
// the empty text to getMetaOfType.
constexpr NativeEntry kDotNetHelperEntries[] = {
    {"GetMeta_Internal", &getMeta, "GetMeta", "object"},
    {"GetMeta1_Internal", &getMetaOfType, "GetMeta", ""},
    {"GetBuildType_Internal", &getBuildType, "GetBuildType", ""},
    {"get_PyrewellMenuEnabled_Internal", &menuEnabled, "get_PyrewellMenuEnabled", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kConsoleNatives, "Console", kConsoleEntries);
KW_BINDING_NATIVE_TABLE(kDotNetHelperNatives, "DotNetHelper", kDotNetHelperEntries);

}  // namespace DotNet
