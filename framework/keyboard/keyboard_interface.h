#pragma once

#include <cstdint>
#include <string>

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "framework/registration/framework_enums.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The scripts' on-screen keyboard over the shell's hidden text field: open
// it with a maximum length, set its keyboard and return-key types, read its
// text (in capitals, so scripts compare it without regard to case), clear
// it and close it. The singleton has no fields; the scripts see it as a
// `KeyboardInterfaceBindings` object. Main thread only.

class KeyboardInterface : public Core::kwTSingleton<KeyboardInterface> {
  KW_CLASS_VIA(KeyboardInterface, Core::kwSingleton, Core::kwTSingleton<KeyboardInterface>, KW_NO_FIELDS)
 public:
  explicit KeyboardInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  void openKeyboard(int maxLength);
  void closeKeyboard();
  void clearKeyboardText();
  void setKeyboardTraits(int keyboardType, int returnKeyType);
  // The field's text, upper-cased (at most 255 bytes).
  std::string getKeyboardText();
};

class KeyboardInterfaceBindings : public DotNet::Object {
  KW_CLASS(KeyboardInterfaceBindings, DotNet::Object, KW_NO_FIELDS)
};

#define KW_FIELDS_KeyboardTraits(F)                                                     \
  F(keyboardType, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getKeyboardTypeMetaEnum})  \
  F(returnKeyType, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getReturnKeyTypeMetaEnum})

class KeyboardTraits : public DotNet::Object {
  KW_CLASS(KeyboardTraits, DotNet::Object, KW_FIELDS_KeyboardTraits)

  int32_t keyboardType = 0;   // KeyboardType
  int32_t returnKeyType = 0;  // ReturnKeyType
};

extern const DotNet::NativeTable kKeyboardInterfaceBindingsNatives;
extern const DotNet::NativeTable kKeyboardTraitsNatives;
