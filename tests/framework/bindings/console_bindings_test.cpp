/*
 * Calls the script natives of Console, DotNetHelper and Memory by name through callNative and
 * checks what comes back. Arguments go in as slots and a generic type as the separate last
 * parameter; the exit code and the result come back in a NativeAnswer. One test changes state that
 * outlives it, the display mode of the GUI context, and puts the old mode back at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "devtools/gui/gui_context.h"
#include "framework/bindings/component_bindings.h"
#include "framework/bindings/console_bindings.h"
#include "framework/memory/memory_script.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/bindings_fixture.h"
#include "tests/framework/bindings/native_call.h"

namespace {

Core::kwMetaObject* console() { return Console::getClassMetaSafe(); }
Core::kwMetaObject* helper() { return DotNetHelper::getClassMetaSafe(); }

// The lists are compared whole, so a native that is added, dropped, renamed or moved fails here
// until the list changes with it.
TEST_F(BindingsTest, ConsoleAndHelperRegisterTheirNativesInOrder) {
  EXPECT_EQ(nativeNames(console()),
            (std::vector<std::string>{"WriteLine_Internal", "Error_Internal", "Warning_Internal", "Log_Internal"}));
  EXPECT_EQ(nativeNames(helper()), (std::vector<std::string>{"GetMeta_Internal", "GetMeta1_Internal",
                                                             "GetBuildType_Internal",
                                                             "get_PyrewellMenuEnabled_Internal"}));
}

// Any text, null included, goes nowhere and answers nothing.
TEST_F(BindingsTest, ConsoleNativesReadTheirTextsAndDoNothing) {
  for (const char* name : {"WriteLine_Internal", "Error_Internal", "Warning_Internal"}) {
    // The cast gives the three elements one type; a bare nullptr beside the literals would leave
    // the list's type undeducible.
    for (const char* text : {"hello", "", static_cast<const char*>(nullptr)}) {
      NativeAnswer a = callNative(console(), name, {textSlot(text)});
      EXPECT_EQ(a.code, DotNet::kDotNetExitReturnVoid) << name;
    }
    EXPECT_EQ(callNative(console(), name, {intSlot(4)}).code, DotNet::kDotNetExitReturnVoid);
  }
  EXPECT_EQ(callNative(console(), "Log_Internal", {textSlot(nullptr), textSlot("x")}).code,
            DotNet::kDotNetExitReturnVoid);
}

TEST_F(BindingsTest, HelperAnswersClassesAndTheBuild) {
  // The class of an object; null for null.
  Vector3* v = DotNetPools::getInstance()->allocateVector3();
  NativeAnswer meta = callNative(helper(), "GetMeta_Internal", {objectSlot(v)});
  EXPECT_EQ(meta.code, DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(meta.object(), Vector3::getClassMetaSafe());
  v->release();
  EXPECT_EQ(callNative(helper(), "GetMeta_Internal", {objectSlot(nullptr)}).object(), nullptr);
  // A number in the object slot is answered like null.
  EXPECT_EQ(callNative(helper(), "GetMeta_Internal", {intSlot(3)}).object(), nullptr);

  // GetMeta<T>: an integer gives null, a binding class its engine class,
  // an engine class itself.
  DotNet::DotNetType integer{nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple};
  // The integer type has no class pointer to hand out, only its element kind and the simple bit.
  EXPECT_EQ(callNative(helper(), "GetMeta1_Internal", {}, &integer).object(), nullptr);
  DotNet::DotNetType binding{TransformComponentBindings::getClassMetaSafe(), DotNet::kElementTypeClass};
  EXPECT_EQ(callNative(helper(), "GetMeta1_Internal", {}, &binding).object(), TransformComponent::getClassMetaSafe());
  DotNet::DotNetType plain{Vector3::getClassMetaSafe(), DotNet::kElementTypeClass};
  EXPECT_EQ(callNative(helper(), "GetMeta1_Internal", {}, &plain).object(), Vector3::getClassMetaSafe());
  EXPECT_EQ(callNative(helper(), "GetMeta1_Internal", {}, nullptr).object(), nullptr);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(callNative(helper(), "GetBuildType_Internal", {}).result.getInt(), 3);
}

TEST_F(BindingsTest, MenuEnabledFollowsTheDebugGuiDisplayMode) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  ASSERT_NE(gui, nullptr);
  // Kept for the last line of the test, since the context is a shared instance.
  const int mode = gui->_guiDisplayMode;
  const struct {
    int mode;
    // Full mode comes again after the nothing mode, so switching back on is covered as well as
    // switching off.
    bool enabled;
  } cases[] = {{Gui::kGuiFull, true}, {Gui::kGuiStatsOnly, true}, {Gui::kGuiNothing, false}, {Gui::kGuiFull, true}};
  for (const auto& c : cases) {
    gui->_guiDisplayMode = c.mode;
    // EXPECT lets the loop go on after a mismatch, so the mode is still restored below.
    EXPECT_EQ(callNative(helper(), "get_PyrewellMenuEnabled_Internal", {}).result.getBool(), c.enabled) << c.mode;
  }
  gui->_guiDisplayMode = mode;
}

TEST_F(BindingsTest, MemoryUseOfAnUnknownKindIsMinusOne) {
  Core::kwMetaObject* memory = Memory::getClassMetaSafe();
  // Values on both sides of the known kinds: -1 lies below them, 4 and 100 above.
  for (int kind : {4, -1, 100}) {
    EXPECT_EQ(callNative(memory, "getMemoryUse_Internal", {intSlot(kind)}).result.getInt(), -1) << kind;
  }
  EXPECT_GE(callNative(memory, "getMemoryUse_Internal", {intSlot(0)}).result.getInt(), 0);
}

}  // namespace
