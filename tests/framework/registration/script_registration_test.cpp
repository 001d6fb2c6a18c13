#include <gtest/gtest.h>

#include <string>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/kilnworks_systems.h"
#include "gfx/display/input_context.h"
#include "framework/systems/render_layer.h"
#include "game/render_layer/graphics_render_layer.h"
#include "script/values/register_all_types.h"
#include "tests/support/report_capture.h"

namespace {

// Everything the registration of every script type makes (the runtime's
// classes, the base library, the bindings and their side objects) goes with
// the Core's last stop: no pool reports a block still allocated.
TEST(ScriptRegistrationShutdown, TheLastStopLeavesNoBlockOfTheRegistrationBehind) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  DotNet::registerAllTypes();
  Core::kwReportCapture capture;
  Core::kwCoreShutdown();
  int leaks = 0;
  for (const auto& report : capture.reports()) leaks += report.text.find("still allocated") != std::string::npos;
  EXPECT_EQ(leaks, 0);
}

// The same for every built framework class (what the engine tool registers
// to convert and dump the game's files, out of a Bootstrap pool of the
// tool's size): class-wide tables made at registration go back at the last
// stop.
TEST(ScriptRegistrationShutdown, RegisteringEveryFrameworkClassLeavesNoBlockBehind) {
  Core::kwMemoryStartupValues& memory = Core::kwGetMemoryStartupValues();
  if (memory.bootstrapPoolSize < (size_t{4} << 20)) memory.bootstrapPoolSize = size_t{4} << 20;
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  // As the engine tool: the render layer's renderer and field classes.
  installGraphicsRenderLayer();
  getRenderLayer().registerFieldClasses();
  DotNet::registerAllTypes();
  int missing = 0;
  for (int i = 0; i < getFrameworkClassCount(); ++i) missing += isFrameworkClassBuilt(i) && getFrameworkClassMeta(i) == nullptr;
  EXPECT_EQ(missing, 0);
  Core::kwReportCapture capture;
  Core::kwCoreShutdown();
  int leaks = 0;
  for (const auto& report : capture.reports()) leaks += report.text.find("still allocated") != std::string::npos;
  EXPECT_EQ(leaks, 0);
}

// A framework class whose field names a class of a library the program
// may leave out (the display's input context) gives that class a
// placeholder meta; when the class never registers, the placeholder goes
// with the last stop and its cell is emptied.
TEST(ScriptRegistrationShutdown, APlaceholderOfAClassThatNeverRegisteredGoesWithTheLastStop) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  ASSERT_NE(KilnworksSystems::getClassMetaSafe(), nullptr);
  Core::kwMetaObject* placeholder = Display::kwInputContext::_classMeta;
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->hasProperty(Core::kwMetaSetUp)) << "the display's class is not registered here";
  Core::kwReportCapture capture;
  Core::kwCoreShutdown();
  int leaks = 0;
  for (const auto& report : capture.reports()) leaks += report.text.find("still allocated") != std::string::npos;
  EXPECT_EQ(leaks, 0);
  EXPECT_EQ(Display::kwInputContext::_classMeta, nullptr);
}

}  // namespace
