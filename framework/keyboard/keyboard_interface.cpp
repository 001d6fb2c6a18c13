/*
 * Carries the scripts' keyboard calls to PlatformBridge and registers the classes the scripts see.
 * A script call enters one of the native functions in the unnamed namespace, which reads the
 * target object from argument 0, calls the matching KeyboardInterface method and so reaches the
 * platform. KeyboardTraits is plain data: its setters change only the object, and its values take
 * effect once the object is passed to setKeyboardTraits.
 */
#include "framework/keyboard/keyboard_interface.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_buf.h"
#include "framework/app/platform_bridge.h"
#include "framework/registration/framework_enums.h"
#include "framework/timers/script_args.h"
#include "script/bindings/binding_support.h"

void KeyboardInterface::openKeyboard(int maxLength) { PlatformBridge::openKeyboard(maxLength); }
void KeyboardInterface::closeKeyboard() { PlatformBridge::closeKeyboard(); }
void KeyboardInterface::clearKeyboardText() { PlatformBridge::clearKeyboardText(); }
void KeyboardInterface::setKeyboardTraits(int keyboardType, int returnKeyType) {
  PlatformBridge::setKeyboardTraits(keyboardType, returnKeyType);
}

std::string KeyboardInterface::getKeyboardText() {
  char storage[256];
  Core::kwStringBuf text(storage, static_cast<int>(sizeof(storage)), PlatformBridge::getKeyboardText().c_str());
  text.toUpper(0, -1);
  // The return value is a std::string made from the buffer before `storage` goes out of scope, so
  // the caller never holds a pointer into this stack frame.
  return text.c_str();
}

using namespace DotNet;
using FrameworkNatives::kVoid;
using FrameworkNatives::objectOf;

namespace {

// Gives null when argument 0 yields no object, so the callers test the result before they use it.
KeyboardInterface* keyboard(DotNetMethodCall* call) { return objectOf<KeyboardInterface>(call, 0); }

int getKeyboardInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnObject(result, KeyboardInterface::getInstance());
}

int openKeyboard(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (KeyboardInterface* k = keyboard(call)) k->openKeyboard(argument(call, 1).getInt());
  return kVoid;
}

int closeKeyboard(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (KeyboardInterface* k = keyboard(call)) k->closeKeyboard();
  return kVoid;
}

int clearKeyboardText(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (KeyboardInterface* k = keyboard(call)) k->clearKeyboardText();
  return kVoid;
}

// A null traits object changes nothing.
int setKeyboardTraits(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  KeyboardInterface* k = keyboard(call);
  KeyboardTraits* traits = objectOf<KeyboardTraits>(call, 1);
  // Both objects are needed: the two values are read straight from the traits object and sent
  // together.
  if (k != nullptr && traits != nullptr) k->setKeyboardTraits(traits->keyboardType, traits->returnKeyType);
  return kVoid;
}

int getKeyboardText(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  KeyboardInterface* k = keyboard(call);
  // The temporary std::string lives until the end of this whole statement, so its characters are
  // still there while returnString runs. Without a keyboard object the script gets an empty text.
  return returnString(result, Core::kwStringRef(k != nullptr ? k->getKeyboardText().c_str() : ""));
}

// The field is a template argument, so one body serves both traits. A null object reads as 0, the
// value a new KeyboardTraits starts with.
template <int32_t KeyboardTraits::*Field>
int getTrait(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  KeyboardTraits* traits = objectOf<KeyboardTraits>(call, 0);
  return returnInt(result, traits != nullptr ? traits->*Field : 0);
}

template <int32_t KeyboardTraits::*Field>
int setTrait(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (KeyboardTraits* traits = objectOf<KeyboardTraits>(call, 0)) traits->*Field = argument(call, 1).getInt();
  return kVoid;
}

// The last text of a row lists the script method's parameters without the object itself: "int" for
// openKeyboard is the value its function reads as argument 1. A change to the arguments a function
// reads needs the same change in its row.
constexpr NativeEntry kKeyboardEntries[] = {
    {"get_Instance_Internal", &getKeyboardInstance, "get_Instance", ""},
    {"openKeyboardWrapped_Internal", &openKeyboard, "openKeyboard", "int"},
    {"closeKeyboardWrapped_Internal", &closeKeyboard, "closeKeyboard", ""},
    {"clearKeyboardTextWrapped_Internal", &clearKeyboardText, "clearKeyboardText", ""},
    {"setKeyboardTraitsWrapped_Internal", &setKeyboardTraits, "setKeyboardTraits", "KeyboardTraits"},
    {"getKeyboardTextWrapped_Internal", &getKeyboardText, "getKeyboardText", ""},
};

// Both fields are int32_t, so a row that names the wrong one still compiles; the names and the
// member pointer have to be kept in step by hand.
constexpr NativeEntry kTraitsEntries[] = {
    {"get_KeyboardType_Internal", &getTrait<&KeyboardTraits::keyboardType>, "get_KeyboardType", ""},
    {"set_KeyboardType_Internal", &setTrait<&KeyboardTraits::keyboardType>, "set_KeyboardType", "int"},
    {"get_ReturnKeyType_Internal", &getTrait<&KeyboardTraits::returnKeyType>, "get_ReturnKeyType", ""},
    {"set_ReturnKeyType_Internal", &setTrait<&KeyboardTraits::returnKeyType>, "set_ReturnKeyType", "int"},
};

}  // namespace

KW_NATIVE_TABLE(kKeyboardInterfaceBindingsNatives, "KeyboardInterfaceBindings", kKeyboardEntries);
KW_NATIVE_TABLE(kKeyboardTraitsNatives, "KeyboardTraits", kTraitsEntries);

// The singleton is registered without natives; KeyboardInterfaceBindings carries the table and is
// bound to it.
KW_REGISTER_CLASS(KeyboardInterface, KW_NO_FIELDS)
KW_REGISTER_CLASS(KeyboardInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kKeyboardInterfaceBindingsNatives),
                  KW_BINDING_BINDS(KeyboardInterface, KeyboardInterfaceBindings))
KW_REGISTER_CLASS(KeyboardTraits, KW_FIELDS_KeyboardTraits, KW_BINDING_META, KW_BINDING_NATIVES(kKeyboardTraitsNatives))
