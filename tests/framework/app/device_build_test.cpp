/*
 * Tests the device system, the build data's archetype namespaces and the screen size that scripts
 * read. A shared fixture brings the core up and down around each test and replaces archive
 * mounting with a function that records the paths. FakeContent stands in for the source of
 * downloaded files and notes each page requested. Much of the tested state is static, so the
 * fixture undoes what the tests install.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/core_enums.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/device_kind.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/platform_bridge.h"
#include "framework/memory/memory_system.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "script/vm/method_call.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/value_types.h"
#include "core/object/meta/meta_function.h"
#include "tests/support/report_capture.h"

namespace {

// Each test runs on a freshly started core. The default pool is fetched after kwCoreInit and must
// not be used past TearDown.
class DeviceBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
    // The list is static and outlives the fixture object, so paths of an earlier test are dropped
    // here.
    sMounted.clear();
    DeviceSystem::setArchiveMounter(&record);
  }
  void TearDown() override {
    // The hooks point at objects or functions of the test, and a FakeContent local is already gone
    // by now, so they are unset first. The build data is released while the core still runs.
    DeviceSystem::setArchiveMounter(nullptr);
    DeviceSystem::setDownloadedContentSource(nullptr);
    DeviceSystem::setDocumentsDirectory(nullptr);
    DeviceSystem::_device = 0;
    BuildData::setInstance(nullptr);
    Core::kwCoreShutdown();
  }
  // The mounter is a plain function pointer without user data, which is why this is static and
  // writes to a static list. It returns 0 for each path.
  static int record(const char* path) {
    sMounted.emplace_back(path);
    return 0;
  }
  static inline std::vector<std::string> sMounted;
  Core::kwMemoryPool* pool = nullptr;
};

// Downloaded content listed from a fixed manifest, recording each page asked.
struct FakeContent : DownloadedContentSource {
  std::vector<DownloadedContentFile> files;
  std::vector<std::pair<int, int>> pages;
  bool enabled = true;
  bool pending = true;
  bool promoted = false;
  bool validate = false;
  bool marked = false;
  bool isEnabled() override { return enabled; }
  bool validateOnFirstLoad() override { return validate; }
  bool isUpdatePending() override { return pending; }
  void promotePendingContent() override { promoted = true; }
  void markActiveContentForDeletion() override { marked = true; }
  // Notes the request before filling it, so a page that yields nothing is seen too. An offset past
  // the end adds no file and still returns true.
  bool getContentFiles(int offset, int max, std::vector<DownloadedContentFile>& out) override {
    pages.emplace_back(offset, max);
    for (int i = offset; i < int(files.size()) && i < offset + max; ++i) out.push_back(files[size_t(i)]);
    return true;
  }
};

// Sets each device kind in turn and compares screen size, archive choice and the low-memory answer
// with a table.
TEST_F(DeviceBuildTest, ScreenSizesArchivesAndLowMemoryFollowTheDeviceKind) {
  struct Case {
    int kind, width, height;
    const char* archives;
    bool lowMemory;
  };
  // A size of -1 means that the kind has no fixed size and the platform bridge's own is expected.
  // Kinds 3, 4, 13 and 0 share the default archives.
  const Case cases[] = {
      {3, 1024, 768, "default", false},   {4, -1, -1, "default", true},     {6, 480, 320, "ipodtouch3", true},
      {7, 960, 640, "ipodtouch4", true},  {10, 480, 320, "iphone3gs", true}, {11, 960, 640, "iphone4", false},
      {12, 960, 640, "iphone4s", false},  {13, 1136, 640, "default", false}, {14, 1024, 768, "ipad", true},
      {15, 1024, 768, "ipad2", false},    {16, 2048, 1536, "ipad3", false},  {0, -1, -1, "default", false},
  };
  DeviceArchivesInfo* info = DeviceArchivesInfo::instantiateFromPool(pool);
  const char* names[] = {"default", "ipodtouch3", "ipodtouch4", "iphone3gs", "iphone4",
                         "iphone4s", "ipad",       "ipad2",      "ipad3"};
  // Goes in step with names: slot i receives the path names[i], so a change of order in one list
  // needs the same in the other.
  DeviceArchives** slots[] = {&info->_archivesDefault, &info->_archivesIpodTouch3, &info->_archivesIpodTouch4,
                              &info->_archivesIphone3gs, &info->_archivesIphone4, &info->_archivesIphone4s,
                              &info->_archivesIpad, &info->_archivesIpad2, &info->_archivesIpad3};
  // Each slot holds a single path equal to its own name, so the path read back tells which slot
  // was chosen.
  for (int i = 0; i < 9; ++i) {
    *slots[i] = DeviceArchives::instantiateFromPool(pool);
    (*slots[i])->_archivePaths = Core::kwStringRefList::instantiateFromPool(pool);
    (*slots[i])->_archivePaths->append(names[i]);
  }
  for (const Case& c : cases) {
    // The archive and low-memory queries take no kind and read this static, whereas the screen
    // size calls are given the kind directly.
    DeviceSystem::_device = c.kind;
    const int width = c.width < 0 ? PlatformBridge::getScreenWidth() : c.width;
    const int height = c.height < 0 ? PlatformBridge::getScreenHeight() : c.height;
    EXPECT_EQ(DeviceSystem::getScreenWidth(c.kind), width) << c.kind;
    EXPECT_EQ(DeviceSystem::getScreenHeight(c.kind), height) << c.kind;
    const DeviceArchives* archives = DeviceSystem::getDeviceArchives(info);
    ASSERT_NE(archives, nullptr);
    EXPECT_STREQ((*archives->_archivePaths)[0].c_str(), c.archives) << c.kind;
    EXPECT_EQ(DeviceSystem::isLowMemoryDevice(), c.lowMemory) << c.kind;
  }
  // Without archive information the answer is null, not a default set.
  EXPECT_EQ(DeviceSystem::getDeviceArchives(nullptr), nullptr);
  Core::kwObjectRelease(info);

  // A forced kind is every kind the system keeps.
  EXPECT_EQ(DeviceSystem::detectDevice("KW_CORE_DEVICE_IPHONE5"), 13);
  // The forced name has to reach these three statics as well as the return value; 13 is the kind
  // with the 1136 by 640 screen above.
  EXPECT_EQ(DeviceSystem::_actualDevice, 13);
  EXPECT_EQ(DeviceSystem::_cpuDevice, 13);
  EXPECT_EQ(DeviceSystem::_screenDevice, 13);
}

// Twelve files make two full pages and a last one of two files.
TEST_F(DeviceBuildTest, DownloadedArchivesAreListedInPagesOfFive) {
  FakeContent content;
  for (int i = 0; i < 12; ++i) {
    char name[32];
    char path[64];
    std::snprintf(name, sizeof name, "pack%d.kwa", i);
    std::snprintf(path, sizeof path, "/var/app/Documents/dl/%d.kwa", i);
    content.files.push_back({name, path});
  }
  // The documents directory is what absolute paths are measured against:
  // "/var/app/Documents/dl/0.kwa" is mounted as "../Documents/dl/0.kwa".
  DeviceSystem::setDocumentsDirectory("/var/app/Documents");
  DeviceSystem::setDownloadedContentSource(&content);
  DeviceSystem device;
  device.mountDownloadedArchives();
  // An update is pending by default and validation is off, so content is promoted and nothing is
  // marked for deletion.
  EXPECT_TRUE(content.promoted);
  EXPECT_FALSE(content.marked);
  // The offsets advance by five. The third page returns only two files, and the listing ends there
  // without a request at offset 15.
  const std::vector<std::pair<int, int>> pages{{0, 5}, {5, 5}, {10, 5}};
  EXPECT_EQ(content.pages, pages);
  ASSERT_EQ(sMounted.size(), 12u);
  EXPECT_EQ(sMounted[0], "../Documents/dl/0.kwa");
  EXPECT_EQ(sMounted[11], "../Documents/dl/11.kwa");

  // Off: nothing is listed.
  content.enabled = false;
  // Only the page record is cleared, since the check below concerns whether the source was asked
  // at all.
  content.pages.clear();
  device.mountDownloadedArchives();
  EXPECT_TRUE(content.pages.empty());
}

// One entry passes and four fail, each for a different reason. The flags are the reverse of the
// test before: no update is pending and validation is on.
TEST_F(DeviceBuildTest, DownloadedEntriesOutsideTheDocumentsFolderAreSkipped) {
  FakeContent content;
  content.pending = false;
  content.validate = true;
  // The last entry has a valid path and extension, so its name of 241 + 4 = 245 characters is the
  // only ground for skipping it.
  content.files = {
      {"a.kwa.part", "/var/app/Documents/a.kwa.part"},          // ".kwa" anywhere: mounted
      {"notes.txt", "/var/app/Documents/notes.txt"},            // not an archive
      {"b.kwa", "/var/app/Caches/b.kwa"},                       // no "Documents"
      {"c.kwa", "/var/app/Documents/../../etc/c.kwa"},          // leaves the folder
      {std::string(241, 'k') + ".kwa", "/var/app/Documents/d.kwa"},  // name too long
  };
  DeviceSystem::setDocumentsDirectory("/var/app/Documents");
  DeviceSystem::setDownloadedContentSource(&content);
  // Created before mounting so that it catches the reports made there.
  Core::kwReportCapture capture;
  DeviceSystem device;
  device.mountDownloadedArchives();
  EXPECT_FALSE(content.promoted);
  EXPECT_TRUE(content.marked);
  EXPECT_EQ(sMounted, std::vector<std::string>{"../Documents/a.kwa.part"});
  // Four entries are skipped but three reports are expected, so one of the skips is to pass
  // silently.
  EXPECT_EQ(capture.reports().size(), 3u);
}

// With no settings file, initializeLanguage still has to create settings, and the language string
// comes from the platform's preferred language.
TEST_F(DeviceBuildTest, LanguageAndSettingsWithoutAFile) {
  DeviceSystem device;
  device.initializeLanguage();
  ASSERT_NE(DeviceSystem::_settings, nullptr);
  EXPECT_EQ(DeviceSystem::_settings->_language, 6);
  EXPECT_STREQ(DeviceSystem::getLanguageString().c_str(), PlatformBridge::getPreferredLanguage().c_str());
  // TearDown does not drop the settings, so the test shuts the device down itself while the core
  // is still running.
  device.shutdown();
  EXPECT_EQ(DeviceSystem::_settings, nullptr);
  EXPECT_TRUE(DeviceSystem::getLanguageString().isEmpty());
}

// The device system's statics are reflected in their order, each bound to
// its variable with the storage kind of its value.
TEST_F(DeviceBuildTest, TheStaticsAreReflectedInOrder) {
  Core::kwMetaObject* meta = DeviceSystem::getClassMetaSafe();
  // One expected field: its name, the address of the C++ variable, and the meta class of the field
  // that describes its value.
  struct Static {
    const char* name;
    void* variable;
    Core::kwMetaObject* kind;
  };
  const Static statics[] = {
      {"_device", &DeviceSystem::_device, Core::kwEnumMetaField::getClassMetaSafe()},
      {"_actualDevice", &DeviceSystem::_actualDevice, Core::kwEnumMetaField::getClassMetaSafe()},
      {"_cpuDevice", &DeviceSystem::_cpuDevice, Core::kwEnumMetaField::getClassMetaSafe()},
      {"_cpuBenchmarkTime", &DeviceSystem::_cpuBenchmarkTime, Core::kwFloatMetaField::getClassMetaSafe()},
      {"_cpuTimeScale", &DeviceSystem::_cpuTimeScale, Core::kwFloatMetaField::getClassMetaSafe()},
      {"_lastSleepTime", &DeviceSystem::_lastSleepTime, Core::kwFloatMetaField::getClassMetaSafe()},
      {"_screenDevice", &DeviceSystem::_screenDevice, Core::kwEnumMetaField::getClassMetaSafe()},
      {"_settings", &DeviceSystem::_settings, Core::kwObjectRefMetaField::getClassMetaSafe()},
      {"_languageString", &DeviceSystem::_languageString, Core::kwStringMetaField::getClassMetaSafe()},
  };
  // The statics are expected as the last fields of the class, so counting starts from the end:
  // with 12 fields and these 9, the first is at index 3.
  const int first = meta->getMetaFieldCount() - static_cast<int>(std::size(statics));
  ASSERT_GE(first, 0);
  for (int i = 0; i < static_cast<int>(std::size(statics)); ++i) {
    const Static& s = statics[i];
    SCOPED_TRACE(s.name);
    auto* field = dynamic_cast<Core::kwStaticMetaField*>(meta->getMetaField(first + i));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->_fieldName.c_str(), s.name);
    // Comparing addresses shows that the field is bound to the variable itself and not merely
    // named after it.
    EXPECT_EQ(field->_staticPointer, s.variable);
    ASSERT_NE(field->_storageMetaField, nullptr);
    EXPECT_EQ(field->_storageMetaField->getMeta(), s.kind);
    // The four device fields must also share the core's device enum; a matching storage kind alone
    // would accept another enum.
    if (auto* kind = dynamic_cast<Core::kwEnumMetaField*>(field->_storageMetaField)) {
      EXPECT_EQ(kind->getMetaEnum(), Core::getCoreDeviceMetaEnum());
    }
    // Applies to _settings, whose reference must be typed to DeviceSettings.
    if (auto* reference = dynamic_cast<Core::kwObjectRefMetaField*>(field->_storageMetaField)) {
      EXPECT_EQ(reference->_metaObject, DeviceSettings::getClassMetaSafe());
    }
  }
}

// A namespace is the file name without folder and extension. Four files give three names, because
// "Enemies" and "enemies" count as one and the first spelling is kept.
TEST_F(DeviceBuildTest, ArchetypeFilesDifferingInCaseGiveOneNamespace) {
  BuildData* build = BuildData::instantiateFromPool(pool);
  EXPECT_STREQ(build->_version.c_str(), "no version");
  build->_archetypes = Core::kwStringRefList::instantiateFromPool(pool);
  build->_archetypes->append("archetypes:/a/Enemies.kwz");
  build->_archetypes->append("archetypes:/b/enemies.kwz");
  build->_archetypes->append("archetypes:/Props.kwz");
  build->_archetypes->append("archetypes:/noext");
  // Has to come before the manager's initialize, which takes the archetype files from the current
  // build data.
  BuildData::setInstance(build);
  Core::kwObjectRelease(build);
  ArchetypeManager* manager = ArchetypeManager::getInstance();
  ASSERT_NE(manager, nullptr);
  manager->initialize();
  ASSERT_NE(manager->_archetypeNamespaceList, nullptr);
  ASSERT_EQ(manager->_archetypeNamespaceList->getCount(), 3);
  EXPECT_STREQ((*manager->_archetypeNamespaceList)[0].c_str(), "Enemies");
  EXPECT_STREQ((*manager->_archetypeNamespaceList)[1].c_str(), "Props");
  EXPECT_STREQ((*manager->_archetypeNamespaceList)[2].c_str(), "noext");
  // The lookup ignores case but needs the whole name, and a null name is simply not found.
  EXPECT_TRUE(manager->hasNamespace("ENEMIES"));
  EXPECT_FALSE(manager->hasNamespace("Enemy"));
  EXPECT_FALSE(manager->hasNamespace(nullptr));
  // Without the project's auto-load setting nothing is loaded.
  EXPECT_EQ(manager->_archetypeFileNames->getCount(), 0);
  // "props" matches the existing "Props" and adds nothing, while "Level2" is new, so the count
  // goes from 3 to 4.
  manager->addNamespace(Core::kwStringRef("props"));
  manager->addNamespace(Core::kwStringRef("Level2"));
  EXPECT_EQ(manager->_archetypeNamespaceList->getCount(), 4);
  manager->unloadArchetypeFiles();
}

}  // namespace

namespace {

// Calls a native function of Screen as a script would: finds it by name among the class's meta
// functions, invokes it and returns its integer result.
int screenNative(const char* name) {
  Core::kwMetaObject* meta = Screen::getClassMetaSafe();
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
    if (std::string(function->_functionName.c_str()) != name) continue;
    // The first word of the stored pointer is taken as the function's address. The cast checks
    // nothing, so the registered function must really have this signature.
    auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
    DotNet::DotNetData slots[4];
    DotNet::DotNetMethodCall call{};
    // The call gets blank parameter slots and no values are put in them, so this helper suits only
    // functions without arguments.
    call._parameters = slots;
    DotNet::DotNetData result;
    native(&call, nullptr, &result);
    return result.getInt();
  }
  // This failure does not stop the test, so -1 is returned, a value that no check here expects.
  ADD_FAILURE() << "no native " << name;
  return -1;
}

}  // namespace

// The scripts' screen is the render context's window: 0 by 0 without a
// context or a window.
TEST_F(DeviceBuildTest, TheScriptScreenIsTheRenderWindowsSize) {
  // Read before getInstance below creates the context, which is the case without a context; the
  // next read covers a context without a window.
  EXPECT_EQ(screenNative("get_Width_Internal"), 0);
  EXPECT_EQ(screenNative("get_Height_Internal"), 0);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(screenNative("get_Width_Internal"), 0);
  auto* window = Display::kwQuernWindow::instantiateFromPool(nullptr);
  window->_width = 800;
  window->_height = 600;
  context->_window = window;  // the context's counted reference
  EXPECT_EQ(screenNative("get_Width_Internal"), 800);
  EXPECT_EQ(screenNative("get_Height_Internal"), 600);
  // The window was stored without adding a reference, so this is its one release. Clearing the
  // member keeps the context from releasing it again.
  Core::kwObjectReleaseAndClear(context->_window);
  context->release();
}
