/*
 * Looks up a native by name among a class's meta functions, runs it on hand-built slots and
 * returns its status with its result. The slot helpers wrap plain values and objects as arguments,
 * and expectNeutral judges answers that should carry nothing. The result slot lives in the
 * returned NativeAnswer, so an object read from it should be used while that answer still exists.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/value_types.h"

// Calling natives the way the interpreter does, without it: the slots of
// the call (slot 0 `this`), an optional generic argument, a result slot.

struct NativeAnswer {
  // 2 when the native stored a result, 3 when it has none to give. It stays 0 if the native was
  // not found.
  int code = 0;
  DotNet::DotNetData result;
  uint32_t typeWord() const { return result.getType()._flags; }
  Core::kwObject* object() const { return result.getObject(); }
};

// Keeps registration order and any repeated names, so tests can compare against an ordered list.
inline std::vector<std::string> nativeNames(Core::kwMetaObject* meta) {
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  }
  return names;
}

// Exact, case-sensitive search that returns the first match, or null if there is none. The
// callable address is the first word of the stored function pointer.
inline DotNet::DotNetNativeFunction findNativeFunction(Core::kwMetaObject* meta, const char* name) {
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
    if (std::strcmp(function->_functionName.c_str(), name) == 0) {
      return reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
    }
  }
  return nullptr;
}

inline NativeAnswer callNative(Core::kwMetaObject* meta, const char* name, std::vector<DotNet::DotNetData> slots,
                               DotNet::DotNetType* generic = nullptr) {
  NativeAnswer answer;
  DotNet::DotNetNativeFunction native = findNativeFunction(meta, name);
  if (native == nullptr) {
    // Marks the test as failed but lets it go on; the returned code 0 then also fails
    // expectNeutral.
    ADD_FAILURE() << "no native " << name;
    return answer;
  }
  // Must come before data() is taken, since growing the vector can move its storage. A native that
  // reads an argument the test left out finds a void slot.
  slots.resize(slots.size() + 8);  // slots past the arguments stay void
  DotNet::DotNetMethodCall call{};
  call._parameters = slots.data();
  call._templateParameters = generic;
  answer.code = native(&call, nullptr, &answer.result);
  return answer;
}

// The slot holds a reference of its own, so the caller may release its reference as soon as the
// slot is built.
inline DotNet::DotNetData objectSlot(Core::kwObject* object) {
  DotNet::DotNetData slot;
  slot.setObject(object, true);
  return slot;
}
inline DotNet::DotNetData intSlot(int32_t value) {
  DotNet::DotNetData slot;
  slot.setInt(value);
  return slot;
}
inline DotNet::DotNetData boolSlot(bool value) {
  DotNet::DotNetData slot;
  slot.setBool(value);
  return slot;
}
inline DotNet::DotNetData floatSlot(float value) {
  DotNet::DotNetData slot;
  slot.setFloat(value);
  return slot;
}
inline DotNet::DotNetData textSlot(const char* text) {
  DotNet::DotNetData slot;
  slot.setString(text);
  return slot;
}

constexpr uint32_t kBoolWord = DotNet::kElementTypeBoolean | DotNet::kIsSimple;  // 0x40000002
constexpr uint32_t kIntWord = DotNet::kElementTypeI4 | DotNet::kIsSimple;        // 0x40000008
constexpr uint32_t kFloatWord = DotNet::kElementTypeR4 | DotNet::kIsSimple;

// A result that carries nothing: a null object, false, 0 (or the status 1
// of a refused call), 0.0 or the empty string.
inline void expectNeutral(const NativeAnswer& answer, const std::string& what) {
  // A failed ASSERT leaves only this helper, not the calling test.
  ASSERT_TRUE(answer.code == 2 || answer.code == 3) << what;
  if (answer.code == 3) return;
  const DotNet::DotNetData& r = answer.result;
  if (r.isSimple() && r.getElementType() == DotNet::kElementTypeString) {
    EXPECT_TRUE(r.getString() == nullptr || r.getString()[0] == '\0') << what;
  } else if (r.isSimple() && r.getElementType() == DotNet::kElementTypeBoolean) {
    EXPECT_FALSE(r.getBool()) << what;
  } else if (r.isSimple() && r.getElementType() == DotNet::kElementTypeI4) {
    EXPECT_TRUE(r.getInt() == 0 || r.getInt() == 1) << what;
  } else if (r.isSimple() && r.getElementType() == DotNet::kElementTypeR4) {
    EXPECT_EQ(r.getFloat(), 0.0f) << what;
  } else {
    EXPECT_EQ(r.getObject(), nullptr) << what;
  }
}
