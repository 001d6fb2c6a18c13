/*
 * Builds small object files and their language siblings in memory, loads them through the
 * localized stream manager and checks which string fields end up with the translated text. The
 * helpers turn source text or entry lists into kwz files below ram:/data/, the tests load them by
 * mount path such as levels:/a/b.kwz, and the objects are then found by handle. A sibling has to
 * be in place before its level is loaded, since loading applies it. The language is a static
 * shared with the code under test: SetUp makes it French, some tests overwrite it, and TearDown
 * clears it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/device_system.h"
#include "framework/callbacks/script_override.h"
#include "framework/localization/localization.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "tests/support/report_capture.h"

// The field list is written once and handed to both KW_CLASS and KW_REGISTER_CLASS, so the two
// cannot disagree about names or kinds.
#define KW_FIELDS_LocTarget(F) \
  F(_title, Core::kwStringMetaField) \
  F(_count, Core::kwIntMetaField)

// Has one string field and one integer field, so a test can show that the first takes a
// translation while the second keeps its value.
class LocTarget : public Core::kwNamedObject {
  KW_CLASS(LocTarget, Core::kwNamedObject, KW_FIELDS_LocTarget)
  LocTarget() = default;
  Core::kwStringRef _title;
  int _count = 0;
};
KW_REGISTER_CLASS(LocTarget, KW_FIELDS_LocTarget)

#define KW_FIELDS_LocOther(F) F(_caption, Core::kwStringMetaField)
class LocOther : public Core::kwNamedObject {
  KW_CLASS(LocOther, Core::kwNamedObject, KW_FIELDS_LocOther)
  LocOther() = default;
  // Has no counterpart in LocTarget, which lets a test aim an entry for this field at an object of
  // the wrong class.
  Core::kwStringRef _caption;
};
KW_REGISTER_CLASS(LocOther, KW_FIELDS_LocOther)

namespace {

// Brings the core up and down around each test and offers helpers that write files. A fatal
// failure in SetUp keeps the test body from running, so the bodies use manager and files without
// checking them.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Budgets are computed before the core starts and before the memory system instance is
    // requested below.
    MemorySystem::computeBudgetsFor(0, nullptr);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    MemorySystem::getInstance();
    // An existing manager is kept. Whichever one is found afterwards has to be the localized kind,
    // or the cast below gives null and the test stops.
    if (Core::kwObjectStreamManager::findInstance() == nullptr) {
      LocalizedObjectStreamManager::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    }
    manager = dynamic_cast<LocalizedObjectStreamManager*>(Core::kwObjectStreamManager::findInstance());
    ASSERT_NE(manager, nullptr);
    // The results are dropped: the calls are made for their effect, ahead of any level text that
    // names these two classes as types.
    LocTarget::getClassMetaSafe();
    LocOther::getClassMetaSafe();
    files = Core::kwFileContext::getInstance();
    // Mounts resolve below this root, so levels:/a/b.kwz is the file ram:/data/levels/a/b.kwz.
    KilnworksSystems::setLocalDataRoot("ram:/data/");
    ASSERT_EQ(KilnworksSystems::getInstance()->setFileRoots(), 0);
    DeviceSystem::_languageString = Core::kwStringRef("fr");
  }
  void TearDown() override {
    // Clears the static string while the core is still running, so it holds no string of this test
    // across the shutdown.
    DeviceSystem::_languageString = Core::kwStringRef();
    Core::kwCoreShutdown();
  }

  // Registers text as a file in memory. The file gets a raw pointer and a size, so the bytes are
  // kept in texts for as long as the fixture lives.
  void addFile(const std::string& path, const std::string& text) {
    texts.push_back(text);
    std::string& data = texts.back();
    ASSERT_EQ(files->addMemoryFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()), true), 0) << path;
  }
  // Writes a level in the binary format: the object text is wrapped in a kwx document, loaded from
  // a temporary source file and saved again at path. The directory is released at the end, so a
  // test starts from the file and not from objects still held here.
  void addObjectFile(const std::string& path, const std::string& objects) {
    // The number is taken before addFile appends to texts, and texts never shrinks, so names do
    // not repeat: the first source is source0.kwx, the next source1.kwx.
    const std::string source = "ram:/source" + std::to_string(texts.size()) + ".kwx";
    addFile(source, "<kwx>\n" + objects + "</kwx>\n");
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    ASSERT_EQ(directory->load(source.c_str(), Core::kBlocking, nullptr), 0);
    save(directory, path);
    Core::kwObjectRelease(directory);
  }
  void save(Core::kwObjectDirectory* directory, const std::string& path) {
    // The saver is chosen by this fixed extension and not by the path, so callers should pass
    // paths ending in .kwz.
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
  }
  // A localized file: (handle text, class, field, text) per entry.
  struct Entry {
    const char* handle;
    Core::kwMetaObject* meta;
    const char* field;
    const char* text;
  };
  // Writes a file of translations: a directory with one list named "strings", followed by the
  // entries as objects s0, s1 and so on. Each entry object is put both in the list and in the
  // directory.
  void addLocalizedFile(const std::string& path, std::initializer_list<Entry> entries) {
    Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
    Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(pool);
    LocalizedStringList* list = LocalizedStringList::instantiateFromPool(pool);
    directory->addObject(list, nullptr, "strings");
    int n = 0;
    for (const Entry& entry : entries) {
      LocalizedString* text = LocalizedString::instantiateFromPool(pool);
      text->_string = Core::kwStringRef(entry.text);
      // A handle is the file's base name, a dot and the object's name: "b.t" is object t of b.kwz,
      // whatever folder that file is in.
      text->_object.fromString(entry.handle);
      // The entry refers to the meta field itself, not just its name, so the field also says which
      // class it belongs to. The name must exist in that class.
      text->_field = entry.meta->getMetaFieldByName(entry.field);
      // The pointer was assigned as it is, so the reference for it is counted by hand.
      Core::kwObjectAddRef(text->_field);
      list->append(text);
      char name[16];
      std::snprintf(name, sizeof name, "s%d", n++);
      directory->addObject(text, nullptr, name);
      Core::kwObjectRelease(text);
    }
    Core::kwObjectRelease(list);
    save(directory, path);
    Core::kwObjectRelease(directory);
  }
  // Looks the object up anew on each call, which matters after a reload, when an earlier pointer
  // may be out of date. Gives null if the handle names nothing; the cast is unchecked, so use it
  // only for handles of LocTarget objects.
  LocTarget* target(const char* handle) {
    return static_cast<LocTarget*>(Core::kwObjectHandleManager::getInstance()->get(Core::kwHandleName(handle)));
  }

  LocalizedObjectStreamManager* manager = nullptr;
  Core::kwFileContext* files = nullptr;
  // A list, because appending to it leaves the earlier strings, and the pointers given to the file
  // context, where they are.
  std::list<std::string> texts;
};

// Loaded from a file called b.kwz, these objects get the handles b.t and b.o. Their texts differ
// from those in the translation files, so a test can tell which source a value came from.
const char kLevel[] =
    "<object refname=\"t\" type=\"LocTarget\" root=\"true\"><var name=\"_title\" value=\"Hello\"/>"
    "<var name=\"_count\" value=\"4\"/></object>\n"
    "<object refname=\"o\" type=\"LocOther\" root=\"true\"><var name=\"_caption\" value=\"Other\"/></object>\n";

TEST_F(LocalizationTest, SiblingPathsAndLanguages) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // The language goes in front of the file's extension, so the dot in the folder name a.b is left
  // alone. An empty result means there is no sibling: the mount is excluded, or the path ends
  // without a file name.
  const Case cases[] = {
      {"levels:/a/b.kwz", "levels:/a/b_fr.kwz"},
      {"levels:/b.kwz", "levels:/b_fr.kwz"},
      {"levels:/a.b/c.kwz", "levels:/a.b/c_fr.kwz"},
      {"textures:/a/b.kwz", ""},
      {"sounds:/b.kwz", ""},
      {"levels:/a/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalizedObjectStreamManager::localizedPathOf(c.path, "fr"), c.expected) << c.path;

  // Pairs of the configured language and the one used. The match is exact and case matters: "FR"
  // falls back to "en" just as the unknown "pt" and the empty string do.
  const char* languages[][2] = {{"fr", "fr"}, {"en", "en"}, {"de", "de"}, {"pt", "en"}, {"FR", "en"}, {"", "en"}};
  for (auto& l : languages) {
    DeviceSystem::_languageString = Core::kwStringRef(l[0]);
    EXPECT_STREQ(LocalizedObjectStreamManager::getLocalizationLanguage().c_str(), l[1]) << l[0];
  }
  ASSERT_NE(LocalizedObjectStreamManager::_virtualDeviceBlacklist, nullptr);
  // Exact sizes of the built-in exclusion lists; an entry added to or taken from either list has
  // to be matched here.
  EXPECT_EQ(LocalizedObjectStreamManager::_virtualDeviceBlacklist->_hashItemCount, 8);
  EXPECT_EQ(LocalizedObjectStreamManager::_metaObjectBlacklist->_hashItemCount, 25);
}

TEST_F(LocalizationTest, TheFrenchSiblingIsAppliedToStringFieldsAndUnloaded) {
  addObjectFile("ram:/data/levels/a/b.kwz", kLevel);
  // Of the four entries only the first may change anything; the others each break a different
  // condition.
  addLocalizedFile("ram:/data/levels/a/b_fr.kwz",
                   {{"b.t", LocTarget::getClassMetaSafe(), "_title", "Bonjour"},
                    // A string field, but of another class: skipped.
                    {"b.t", LocOther::getClassMetaSafe(), "_caption", "Autre"},
                    // Not a string field: skipped.
                    {"b.t", LocTarget::getClassMetaSafe(), "_count", "x"},
                    // A handle that names nothing: skipped.
                    {"b.missing", LocTarget::getClassMetaSafe(), "_title", "Rien"}});
  // Starts before the load, because the reports counted below are made while the sibling is
  // applied.
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* level = loadObjectDirectory("levels:/a/b.kwz", nullptr, true);
  ASSERT_NE(level, nullptr);
  LocTarget* t = target("b.t");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->_title.c_str(), "Bonjour");
  EXPECT_EQ(t->_count, 4);
  auto* other = static_cast<LocOther*>(Core::kwObjectHandleManager::getInstance()->get(Core::kwHandleName("b.o")));
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->_caption.c_str(), "Other");
  int skipped = 0;
  // The comparison adds 0 or 1 for each report. Two are expected, for _caption and _count; the
  // unknown handle is passed over without this message.
  for (const auto& report : capture.reports()) skipped += report.text.find("not a string field") != std::string::npos;
  EXPECT_EQ(skipped, 2);
  // The sibling is only a carrier: once its texts are copied it is no longer loaded, and the
  // checks below show that no waiting entry remains either.
  EXPECT_EQ(findObjectDirectory("levels:/a/b_fr.kwz"), nullptr);
  EXPECT_FALSE(LocalizedObjectStreamManager::isLocalizationPending(level));
  EXPECT_EQ(LocalizedObjectStreamManager::_pendingLocalizationFiles->_hashItemCount, 0);
  unloadObjectDirectory("levels:/a/b.kwz");
}

// The live update manager's natives and the live-edit link's meta function
// reload a loaded file in place: the object's edited text is the file's
// (translated) text again afterwards. A native call without `this` does
// nothing.
TEST_F(LocalizationTest, LiveUpdateReloadsThroughItsNativesAndTheLinksMetaFunction) {
  addObjectFile("ram:/data/levels/a/b.kwz", kLevel);
  addLocalizedFile("ram:/data/levels/a/b_fr.kwz", {{"b.t", LocTarget::getClassMetaSafe(), "_title", "Bonjour"}});
  Core::kwObjectDirectory* level = loadObjectDirectory("levels:/a/b.kwz", nullptr, true);
  ASSERT_NE(level, nullptr);

  Core::kwMetaObject* meta = LiveUpdateManager::getClassMetaSafe();
  // Finds a native by its registered name and calls it through the first word of the stored
  // function pointer. The check is not fatal, because a fatal one cannot be used in a lambda that
  // returns a value.
  auto native = [&](const char* name) {
    Core::kwMetaFunction* function = meta->getMetaFunction(name);
    EXPECT_NE(function, nullptr) << name;
    return function != nullptr ? reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0])
                               : nullptr;
  };
  DotNet::DotNetData result;
  DotNet::DotNetMethodCall frame{};
  ASSERT_EQ(native("get_Instance_Internal")(&frame, nullptr, &result), DotNet::kDotNetExitReturnValue);
  // Looked up after the native has run, to show that the native handed out the registered
  // instance. The name hides the fixture's manager for the rest of this test.
  LiveUpdateManager* manager = LiveUpdateManager::findInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(result.getObject(), manager);
  result.release();

  // Calls the native with two arguments, the object that stands for `this` and the path. The frame
  // only points to the local array, so it is set anew for each call, and the arguments are
  // released once the call is over.
  auto signal = [&](Core::kwObject* self) {
    DotNet::DotNetData arguments[] = {ScriptOverride::object(self), ScriptOverride::string(Core::kwStringRef("levels:/a/b.kwz"))};
    frame._parameters = arguments;
    EXPECT_EQ(native("signalAssetUpdate_Internal")(&frame, nullptr, nullptr), DotNet::kDotNetExitReturnVoid);
    for (DotNet::DotNetData& argument : arguments) argument.release();
  };
  // Without this edit the title would already be "Bonjour", and a reload could not be told from no
  // reload.
  target("b.t")->_title = Core::kwStringRef("Edited");
  signal(nullptr);
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Edited");
  signal(manager);
  ASSERT_NE(target("b.t"), nullptr);
  // Not "Hello": the reload reads the level again and applies its French sibling too.
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Bonjour");

  target("b.t")->_title = Core::kwStringRef("Edited");
  Core::kwMetaFunction* link = LiveUpdateMetaFunctionProvider::getClassMetaSafe()->getMetaFunction("signalAssetUpdate");
  ASSERT_NE(link, nullptr);
  using LinkFunction = void (*)(Core::kwObject*, int, const Core::kwStringRef*);
  const Core::kwStringRef path("levels:/a/b.kwz");
  // The parameters are the object, the number of arguments and the argument array. With a count of
  // 0 there is no path to reload, so the edit has to survive.
  reinterpret_cast<LinkFunction>(link->_functionPointer.words[0])(LiveUpdateMetaFunctionProvider::getInstance(), 0, nullptr);
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Edited");
  reinterpret_cast<LinkFunction>(link->_functionPointer.words[0])(LiveUpdateMetaFunctionProvider::getInstance(), 1, &path);
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Bonjour");
  unloadObjectDirectory("levels:/a/b.kwz");
}

TEST_F(LocalizationTest, AnUnknownLanguageUsesTheEnglishSibling) {
  DeviceSystem::_languageString = Core::kwStringRef("pt");
  addObjectFile("ram:/data/levels/b.kwz", kLevel);
  addLocalizedFile("ram:/data/levels/b_en.kwz", {{"b.t", LocTarget::getClassMetaSafe(), "_title", "Hi"}});
  // Both siblings exist, so "Hi" can only come from the fallback to English: "Salut" would mean
  // the wrong file, "Hello" that none was applied.
  addLocalizedFile("ram:/data/levels/b_fr.kwz", {{"b.t", LocTarget::getClassMetaSafe(), "_title", "Salut"}});
  ASSERT_NE(loadObjectDirectory("levels:/b.kwz", nullptr, true), nullptr);
  ASSERT_NE(target("b.t"), nullptr);
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Hi");
  unloadObjectDirectory("levels:/b.kwz");
}

TEST_F(LocalizationTest, BlacklistedMountsAndClassesAreSkipped) {
  // A texture file is never localized, even when a sibling exists.
  addObjectFile("ram:/data/textures/b.kwz", kLevel);
  // The sibling is named just as it would be for a level, so only the mount decides that it is
  // ignored.
  addLocalizedFile("ram:/data/textures/b_fr.kwz", {{"b.t", LocTarget::getClassMetaSafe(), "_title", "Bonjour"}});
  ASSERT_NE(loadObjectDirectory("textures:/b.kwz", nullptr, true), nullptr);
  ASSERT_NE(target("b.t"), nullptr);
  EXPECT_STREQ(target("b.t")->_title.c_str(), "Hello");
  unloadObjectDirectory("textures:/b.kwz");

  // Objects of blacklisted classes get no handle; others do.
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  // This half needs no files: the directory is built by hand, its name "d" becomes the first part
  // of the handles, and the manager is called directly.
  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(pool);
  directory->setName("d");
  Core::kwNameList* names = Core::kwNameList::instantiateFromPool(pool);
  LocTarget* named = LocTarget::instantiateFromPool(pool);
  directory->addObject(names, nullptr, "names");
  directory->addObject(named, nullptr, "named");
  manager->addDirectoryHandles(directory, Core::kBlocking);
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  EXPECT_EQ(handles->get(Core::kwHandleName("d.names")), nullptr);
  EXPECT_EQ(handles->get(Core::kwHandleName("d.named")), named);
  // The handles go first, while the objects they lead to are still held here.
  manager->removeDirectoryHandles(directory);
  Core::kwObjectRelease(names);
  Core::kwObjectRelease(named);
  Core::kwObjectRelease(directory);
}

// Checks that a directory counts as pending when something it depends on, directly or further
// down, is still marked. The marks are set by hand, so no load takes part.
TEST_F(LocalizationTest, PendingLocalizationFollowsDependencies) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  Core::kwObjectDirectory* level = Core::kwObjectDirectory::instantiateFromPool(pool);
  Core::kwObjectDirectory* middle = Core::kwObjectDirectory::instantiateFromPool(pool);
  Core::kwObjectDirectory* leaf = Core::kwObjectDirectory::instantiateFromPool(pool);
  level->addDependency(middle);
  middle->addDependency(leaf);
  leaf->addDependency(level);  // a cycle ends the walk
  // With no mark anywhere the walk has to go round the whole ring, so this also shows that it
  // ends.
  EXPECT_FALSE(LocalizedObjectStreamManager::isLocalizationPending(level));
  ASSERT_NE(LocalizedObjectStreamManager::_hasPendingLocalization, nullptr);
  // The table takes the hash from the caller, so it has to be computed from the same key that is
  // inserted.
  LocalizedObjectStreamManager::_hasPendingLocalization->insert(leaf, true, Core::kwHashTraits<Core::kwObjectDirectory*>::hash(leaf));
  // The mark is two steps away here: level, middle, leaf.
  EXPECT_TRUE(LocalizedObjectStreamManager::isLocalizationPending(level));
  EXPECT_TRUE(LocalizedObjectStreamManager::isLocalizationPending(middle));
  // The leaf leaves: nothing waits any more.
  manager->removeDirectoryHandles(leaf);
  // removeDirectoryHandles also dropped the leaf's mark, although the leaf is still a dependency
  // of middle.
  EXPECT_FALSE(LocalizedObjectStreamManager::isLocalizationPending(level));
  EXPECT_FALSE(LocalizedObjectStreamManager::isLocalizationPending(nullptr));
  // The three directories depend on each other in a ring, so the links are undone before the last
  // references are given up.
  level->releaseDependencies();
  middle->releaseDependencies();
  leaf->releaseDependencies();
  Core::kwObjectRelease(level);
  Core::kwObjectRelease(middle);
  Core::kwObjectRelease(leaf);
}

}  // namespace
