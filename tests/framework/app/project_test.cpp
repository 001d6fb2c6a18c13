/*
 * Exercises the project singleton and its script natives on a Core started afresh for each test.
 * Where a project file is wanted, object text goes into a memory file, is loaded, written again in
 * binary form and loaded under the project's own path, and only then can Project::initialize
 * succeed. The natives are found by name in the class meta and called with script slots, so a test
 * sees the same exit codes and values a script would. Teardown runs the other way: project, then
 * its directory, then the Core.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/physics/physics_filters.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/project.h"

#include "core/object/meta/attributes.h"
#include "framework/app/build_data.h"
#include "framework/systems/data_loading.h"
#include "framework/game/game_data.h"
#include "render/framework/renderer_settings.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/value_types.h"
#include "script/values/register_all_types.h"

// A project data class of the game's own.
class kwtestGameProjectData : public ProjectData {
  // The class adds no fields, so an object of it can be told from plain ProjectData only by its
  // meta, which is what the derived-class test compares.
  KW_CLASS(kwtestGameProjectData, ProjectData, KW_NO_FIELDS)
 public:
  explicit kwtestGameProjectData(Core::kwMemoryPool* pool = nullptr) : ProjectData(pool) {}
};
KW_REGISTER_CLASS(kwtestGameProjectData, KW_NO_FIELDS)

namespace {

using DotNet::DotNetData;

// The Core with "project:" over "ram:/project/", where project files are
// written in the platform form from object-file text.
class ProjectTest : public ::testing::Test {
 protected:
  // The storage services go in before the Core starts, and the type registration and class metas
  // follow it. Both must be done before a test loads text that names those classes.
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    ProjectBindings::getClassMetaSafe();
    kwtestGameProjectData::getClassMetaSafe();
    // With this mapping "project:/ProjectData.kwz" leads to "ram:/project/ProjectData.kwz", so the
    // file the saver writes by its ram: path is found again by the project path. A result of 0
    // means success here, as it does for the other storage calls below.
    ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/project/", "project"), 0);
  }
  // findInstance is used because getInstance would make the singleton in tests that never wanted
  // one. A non-empty text tells that loadProjectFile was entered, so only then is there a
  // directory to unload. The Core goes last, since both earlier steps still work on its objects.
  void TearDown() override {
    if (Project* project = Project::findInstance()) project->deinitialize();
    if (!text.empty()) unloadObjectDirectory(Project::kProjectDataPath);
    Core::kwCoreShutdown();
  }

  // Writes "project:/ProjectData.kwz" from the objects' text and loads it.
  void loadProjectFile(const std::string& objects) {
    // The text is kept in the fixture and not in a local, so the bytes whose address goes to
    // addMemoryFile stay in place until after TearDown.
    text = "<kwx>\n" + objects + "</kwx>\n";
    ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/source.kwx", text.data(),
                                                                 static_cast<uint32_t>(text.size()), true),
              0);
    // This directory only carries the objects from text to binary. It is loaded blocking, so its
    // objects are there when the saver walks it, and it is released once written; the project
    // reads the second directory, loaded from the result.
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    ASSERT_EQ(directory->load("ram:/source.kwx", Core::kBlocking, nullptr), 0);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(directory, "ram:/project/ProjectData.kwz", nullptr), 0);
    Core::kwObjectRelease(directory);
    // The path must be the one TearDown unloads and Project::initialize relies on. Without this
    // load initialize returns false, as NoProjectFileGivesNoProject shows.
    ASSERT_NE(loadObjectDirectory(Project::kProjectDataPath, nullptr, true), nullptr);
  }

  // Calls a ProjectBindings native by name with the slots.
  DotNetData callNative(const char* name, std::vector<DotNetData> arguments, int* code = nullptr) {
    // The search is linear and takes the first function with the name. The arguments are passed by
    // value, so their slots live until the native has returned. An unknown name records a test
    // failure and returns an empty slot, with the caller's code left as it was.
    Core::kwMetaObject* meta = ProjectBindings::getClassMetaSafe();
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
      if (std::strcmp(function->_functionName.c_str(), name) != 0) continue;
      DotNetData result;
      DotNet::DotNetMethodCall call{};
      call._parameters = arguments.data();
      // The meta stores the function untyped, and the cast gives it the signature the script side
      // calls. A native with another signature would still compile and fail only when called.
      auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
      const int answered = native(&call, nullptr, &result);
      // The returned int tells how the native left, with a value or as void; the value itself
      // arrives in result.
      if (code != nullptr) *code = answered;
      return result;
    }
    ADD_FAILURE() << "no native " << name;
    return DotNetData();
  }

  // Empty until loadProjectFile runs, which TearDown uses as its sign.
  std::string text;
};

DotNetData objectSlot(Core::kwObject* object) {
  DotNetData slot;
  slot.setObject(object, true);
  return slot;
}

// Asking whether the project is initialised, natively or from a script,
// never makes the singleton; neither do the scripts' accessors.
TEST_F(ProjectTest, AskingNeverCreatesTheProject) {
  // The two findInstance checks enclose all the calls, so a project made by any one of them would
  // show at the end.
  EXPECT_FALSE(Project::isInitialized());
  EXPECT_EQ(Project::findInstance(), nullptr);
  int code = 0;
  DotNetData answer = callNative("isInitializedWrapped_Internal", {}, &code);
  EXPECT_EQ(code, DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(answer.getType()._flags, 0x40000002u);
  EXPECT_FALSE(answer.getBool());
  // None is an ordinary answer here: the exit code still says that a value was returned, and the
  // value holds a null object.
  for (const char* accessor : {"getCallbackManagerWrapped_Internal", "getPyrewellSettingsWrapped_Internal",
                               "getCameraStyleManagerWrapped_Internal"}) {
    SCOPED_TRACE(accessor);
    DotNetData none = callNative(accessor, {}, &code);
    EXPECT_EQ(code, DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(none.getObject(), nullptr);
  }
  EXPECT_EQ(Project::findInstance(), nullptr);
}

// A project file that names none of the optional parts: settings with
// their defaults, physics filters and camera styles are made; the rest
// stay none. A second initialise keeps the same objects.
TEST_F(ProjectTest, MissingPartsGetDefaults) {
  // The object sets no fields, so every part seen after initialize was made by initialize and not
  // by the file.
  loadProjectFile("<object refname=\"project\" type=\"ProjectData\" root=\"true\"/>\n");
  Project* project = Project::getInstance();
  ASSERT_TRUE(project->initialize());
  EXPECT_TRUE(Project::isInitialized());
  const PyrewellSettings* settings = project->getPyrewellSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->_drawDebugGui);
  EXPECT_FALSE(settings->_autoLoadLevel);
  EXPECT_FALSE(settings->_startInRunMode);
  EXPECT_TRUE(settings->_autoLoadArchetypes);
  EXPECT_EQ(settings->_forwardAxis, Math::kwVec3f(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(settings->_upAxis, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  EXPECT_STREQ(settings->_inputManagerFile.c_str(), "system:/InputManager.kwx");
  // These two figures come up again in NoProjectFileGivesNoProject, where they are read without
  // any settings object. A changed default has to be changed in both places.
  EXPECT_FLOAT_EQ(settings->_timerResolution, 1.0f);
  EXPECT_FLOAT_EQ(settings->_streamBudget, 0.05f);
  // Both the object and the list inside it are checked, since a manager made without its list
  // would pass the first test alone.
  ASSERT_NE(project->getPhysicsFilters(), nullptr);
  EXPECT_NE(project->getPhysicsFilters()->_filters, nullptr);
  ASSERT_NE(project->getCameraStyleManager(), nullptr);
  EXPECT_NE(project->getCameraStyleManager()->_styles, nullptr);
  EXPECT_EQ(project->getCallbackManager(), nullptr);
  EXPECT_EQ(project->getEntityTagManager(), nullptr);
  // No tag manager is made by default, yet its field must still be declared with the right class.
  // The field is therefore examined through the meta, without an instance.
  auto* tagField = static_cast<Core::kwObjectRefMetaField*>(
      ProjectData::getClassMetaSafe()->getMetaFieldByName("_entityTagManager"));
  ASSERT_NE(tagField, nullptr);
  EXPECT_EQ(tagField->_metaObject, EntityTagManager::getClassMetaSafe());
  // The settings' file names: the level file is no dependency, the input
  // manager's file is one, installed as "kwz".
  Core::kwMetaObject* settingsMeta = PyrewellSettings::getClassMetaSafe();
  // Finds a field's attribute by the attribute's class. The field must exist, as the lookup result
  // is used at once; a missing attribute is caught by the asserts that follow.
  auto attribute = [&](const char* field, Core::kwMetaObject* kind) {
    return Core::kwFindAttributeIn(settingsMeta->getMetaFieldByName(field)->getAttributes(), kind);
  };
  auto* levelDependency =
      static_cast<FileDependencyAttribute*>(attribute("_levelFile", FileDependencyAttribute::getClassMetaSafe()));
  ASSERT_NE(levelDependency, nullptr);
  EXPECT_FALSE(levelDependency->_value);
  auto* inputDependency =
      static_cast<FileDependencyAttribute*>(attribute("_inputManagerFile", FileDependencyAttribute::getClassMetaSafe()));
  auto* installed = static_cast<InstalledExtensionAttribute*>(
      attribute("_inputManagerFile", InstalledExtensionAttribute::getClassMetaSafe()));
  ASSERT_NE(inputDependency, nullptr);
  ASSERT_NE(installed, nullptr);
  EXPECT_TRUE(inputDependency->_value);
  EXPECT_STREQ(installed->_value.c_str(), "kwz");
  EXPECT_EQ(project->getGameData(), nullptr);
  EXPECT_EQ(project->getRendererSettings(), nullptr);

  // Addresses are compared and not contents: parts built anew with the same defaults would have
  // equal values but leave earlier pointers stale.
  const ProjectData* first = project->_projectData;
  ASSERT_TRUE(project->initialize());
  EXPECT_EQ(project->_projectData, first);
  EXPECT_EQ(project->getPyrewellSettings(), settings);

  // Only the data goes; the singleton itself is still called afterwards. TearDown may deinitialize
  // it a second time, so the call has to bear repeating.
  project->deinitialize();
  EXPECT_FALSE(Project::isInitialized());
  EXPECT_EQ(project->getPyrewellSettings(), nullptr);
  EXPECT_EQ(project->getCameraStyleManager(), nullptr);
}

// The parts the file gives are kept as they are; a project data class
// derived from ProjectData is taken.
TEST_F(ProjectTest, DerivedProjectDataAndGivenPartsAreTaken) {
  // Both values differ from the defaults (false against true, 0.25 against 0.05), so reading them
  // back proves that the file's settings object was kept and not replaced by a default one.
  loadProjectFile(
      "<object refname=\"settings\" type=\"PyrewellSettings\">\n"
      "  <var name=\"_drawDebugGui\" value=\"false\"/>\n"
      "  <var name=\"_streamBudget\" value=\"0.25\"/>\n"
      "</object>\n"
      "<object refname=\"renderer\" type=\"RendererSettings\"/>\n"
      "<object refname=\"project\" type=\"kwtestGameProjectData\" root=\"true\">\n"
      "  <var name=\"_pyrewellSettings\" ref=\"settings\"/>\n"
      "  <var name=\"_rendererSettings\" ref=\"renderer\"/>\n"
      "</object>\n");
  Project* project = Project::getInstance();
  ASSERT_TRUE(project->initialize());
  ASSERT_NE(project->_projectData, nullptr);
  EXPECT_EQ(project->_projectData->getMeta(), kwtestGameProjectData::getClassMetaSafe());
  ASSERT_NE(project->getPyrewellSettings(), nullptr);
  EXPECT_FALSE(project->getPyrewellSettings()->_drawDebugGui);
  EXPECT_FLOAT_EQ(project->getPyrewellSettings()->_streamBudget, 0.25f);
  // With a project initialised, the active settings follow its file; without one the same call
  // gives 0.05.
  EXPECT_FLOAT_EQ(getActivePyrewellSettings().streamBudget, 0.25f);
  EXPECT_NE(project->getRendererSettings(), nullptr);
  EXPECT_EQ(project->getGameData(), nullptr);
  // The part is set after initialize and the accessor sees it at once, so it reads through the
  // project data and keeps no copy from initialize.
  project->_projectData->_gameData = static_cast<GameData*>(GameData::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(project->getGameData(), nullptr);

  // The scripts get the parts as counted object values.
  Core::kwObject* game = project->getGameData();
  // The inner block ends the slot's life before the last check. The count goes from before to
  // before + 1 while the slot exists and back again, so a native that forgot to count, or a slot
  // that kept its count, would fail one of the two.
  const unsigned before = game->getRefCount();
  {
    DotNetData value = callNative("getGameDataWrapped_Internal", {});
    EXPECT_EQ(value.getObject(), game);
    EXPECT_EQ(value.getRepresentation(), 0x10001u);
    EXPECT_EQ(game->getRefCount(), before + 1);
  }
  EXPECT_EQ(game->getRefCount(), before);
}

// Without the project file initialise fails and every accessor answers
// none; without a project the defaults are in force.
TEST_F(ProjectTest, NoProjectFileGivesNoProject) {
  // getInstance makes the singleton even with nothing loaded; it is initialize that fails.
  Project* project = Project::getInstance();
  EXPECT_FALSE(project->initialize());
  EXPECT_FALSE(Project::isInitialized());
  EXPECT_EQ(project->getPyrewellSettings(), nullptr);
  EXPECT_EQ(project->getPhysicsFilters(), nullptr);
  EXPECT_EQ(findProjectDeviceCallbacks(), nullptr);
  const ActivePyrewellSettings active = getActivePyrewellSettings();
  EXPECT_TRUE(active.drawDebugGui);
  EXPECT_FLOAT_EQ(active.timerResolution, 1.0f);
  EXPECT_FLOAT_EQ(active.streamBudget, 0.05f);
}

// The natives on `this`: a null or foreign slot answers false and changes
// nothing; the singleton comes back counted.
TEST_F(ProjectTest, NativesCheckThis) {
  int code = 0;
  // Unlike the natives in AskingNeverCreatesTheProject, this one makes the singleton when there is
  // none.
  DotNetData instance = callNative("get_Instance_Internal", {}, &code);
  EXPECT_EQ(code, DotNet::kDotNetExitReturnValue);
  Project* project = Project::findInstance();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(instance.getObject(), project);
  // Taken while the instance slot already holds its count, so the later comparison shows only what
  // the calls in between left behind.
  const unsigned held = project->getRefCount();

  // Three kinds of wrong `this`: an object slot holding null, a slot that is no object at all, and
  // a live object of an unrelated class.
  DotNetData nullThis;
  nullThis.setObject(nullptr, false);
  DotNetData number;
  number.setInt(7);
  PyrewellSettings* foreign =
      static_cast<PyrewellSettings*>(PyrewellSettings::getClassMetaSafe()->createInstance(nullptr));
  DotNetData wrongClass = objectSlot(foreign);
  for (const DotNetData& slot : {nullThis, number, wrongClass}) {
    DotNetData answer = callNative("initializeWrapped_Internal", {slot}, &code);
    EXPECT_EQ(code, DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(answer.getType()._flags, 0x40000002u);
    EXPECT_FALSE(answer.getBool());
    // The void native has no way to report a bad `this`, so only its exit code can be checked.
    callNative("deinitializeWrapped_Internal", {slot}, &code);
    EXPECT_EQ(code, DotNet::kDotNetExitReturnVoid);
  }
  // Here `this` is right, and the false comes from initialize itself.
  EXPECT_FALSE(callNative("initializeWrapped_Internal", {instance}).getBool());  // no file
  EXPECT_EQ(project->getRefCount(), held);
  wrongClass.release();
  foreign->release();
}

// The list is compared whole, so adding, dropping, renaming or moving a native fails here. The
// other tests look natives up by name and would not notice a changed order.
TEST_F(ProjectTest, BindingNamesInTheirOrder) {
  const std::vector<std::string> expected = {
      "get_Instance_Internal",
      "initializeWrapped_Internal",
      "deinitializeWrapped_Internal",
      "isInitializedWrapped_Internal",
      "getCallbackManagerWrapped_Internal",
      "getEntityTagManagerWrapped_Internal",
      "getPyrewellSettingsWrapped_Internal",
      "getGameDataWrapped_Internal",
      "getPhysicsFiltersWrapped_Internal",
      "getRendererSettingsWrapped_Internal",
      "getCameraStyleManagerWrapped_Internal",
  };
  Core::kwMetaObject* meta = ProjectBindings::getClassMetaSafe();
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
