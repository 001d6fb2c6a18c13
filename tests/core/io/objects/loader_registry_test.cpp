/*
 * Drives the loader and saver registries with a fake loader whose input is a small line-based
 * script. The fake's read turns script lines into objects, references and dependencies of a
 * directory, and an "async" line parks a countdown there that updateRead works off before it
 * resolves what is still pending. The tests then check which loader or saver is picked for a path,
 * what start-up installs and what shut-down removes. They share process-wide tables and counters,
 * so some compare with a value taken beforehand or depend on the order in which classes are
 * registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "core/io/file.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/resource.h"
#include "core/io/storage_object.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/core/io/objects/object_file_fixture.h"

namespace Core {

// The loader and saver classes below pass a kwMetaMeta, so their _classMeta really is a
// kwObjectLoaderMetaObject or kwObjectSaverMetaObject. The static_casts in the tests rely on that;
// kwTestThing has no such argument and must not be cast that way.
KW_REGISTER_CLASS(kwTestThing, KW_FIELDS_kwTestThing)
KW_REGISTER_CLASS(kwFakeLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwOtherFakeLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwFakeSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})
KW_REGISTER_CLASS(kwLaterFakeSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})

namespace {

// Callers must test ok, not the text: a failed open gives an empty string, but a short read still
// returns a string of the full file size.
std::string readWholeFile(const char* path, bool* ok) {
  *ok = false;
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return {};
  std::string text;
  if (file->open(path, kwFile::kModeRead) == 0) {
    text.resize(static_cast<size_t>(file->getSize()));
    *ok = file->read(text.data(), text.size()) == text.size();
    file->close();
  }
  // Reached whether or not the open worked, so the file object is given back on both paths.
  kwObjectRelease(file);
  return text;
}

}  // namespace

// Returns 0 on success and 1 on failure. Lines take effect as they are met, so whatever stood
// before a failing line has already been applied to the directory. A line whose first word is no
// command, such as the "FAK1" header or a blank line, is skipped.
int kwFakeLoader::read(kwObjectDirectory* directory, const char* path, kwBlockingType /*blocking*/,
                       const kwObjectLoadParameters* /*parameters*/) {
  // Counted before the file is opened, so a read that fails counts too.
  ++reads;
  bool ok = false;
  const std::string text = readWholeFile(path, &ok);
  if (!ok) return 1;
  directory->_sourceFileType = kAuto;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    // Both commands run the same code. An object is nameless because no word follows the command,
    // not because the command is "unnamed"; "object a b" gives name a in namespace b.
    if (command == "object" || command == "unnamed") {
      std::string name;
      std::string nameSpace;
      words >> name >> nameSpace;
      kwTestThing* thing = kwTestThing::instantiateFromPool(nullptr);
      if (thing == nullptr) return 1;
      directory->addObject(thing, nameSpace.empty() ? nullptr : nameSpace.c_str(), name.empty() ? nullptr : name.c_str());
      // Gives up the creation reference; the directory's own keeps the object alive.
      thing->release();
    } else if (command == "ref") {
      std::string holderName;
      std::string reference;
      words >> holderName >> reference;
      // The holder must already be in the directory, so its "object" line has to come before the
      // "ref" line.
      kwObject* holder = directory->getObjectByName(holderName.c_str());
      if (holder == nullptr) return 1;
      bool unresolved = false;
      kwObject* target = directory->findObjectByReference(reference.c_str(), false, &unresolved);
      if (target != nullptr) {
        kwTestThing::_targetMetaField->setValue(holder, &target);
      } else {
        // The reference is a local string that ends with this branch; the directory keeps its own
        // text for the pending record.
        directory->addUnresolvedExternal(holder, kwTestThing::_targetMetaField, 0, reference.c_str());
      }
    } else if (command == "depends") {
      std::string dependencyPath;
      words >> dependencyPath;
      // Loads with kBlocking whatever mode this read was given, and a dependency that fails to
      // load fails the whole read.
      kwObjectDirectory* dependency = kwObjectStreamManager::getInstance()->load(dependencyPath.c_str(), kBlocking, nullptr);
      if (dependency == nullptr) return 1;
      directory->addDependency(dependency);
      dependency->release();  // the caller's; the load's reference stays with the dependency list's own
    } else if (command == "async") {
      int steps = 0;
      words >> steps;
      kwTestThing* state = kwTestThing::instantiateFromPool(nullptr);
      state->_value = steps;
      // kwObjectReplaceRef adjusts the counts but does not store the pointer, hence the assignment
      // after it. Once state is released, the directory's reference is the one that updateRead
      // drops.
      kwObjectReplaceRef(directory->_loaderData, state);
      directory->_loaderData = state;
      state->release();
      kwObjectReplaceRef(directory->_loader, this);
      directory->_loader = this;
    } else if (command == "fail") {
      return 1;
    }
  }
  return 0;
}

// Here 0 means still running and 1 means finished, unlike read, where 0 is success.
int kwFakeLoader::updateRead(kwObjectDirectory* directory, kwBlockingType /*blocking*/) {
  kwTestThing* state = static_cast<kwTestThing*>(directory->_loaderData);
  // With "async 3" the count goes 2, 1, 0: two calls return 0 and the third finishes. A step count
  // of 0 or 1 finishes on the first call, as does a missing state.
  if (state != nullptr && --state->_value > 0) return 0;
  kwObjectRelease(directory->_loaderData);
  directory->_loaderData = nullptr;
  kwObjectRelease(directory->_loader);
  directory->_loader = nullptr;
  // The result is ignored, so references that stay pending do not hold up the end of the load.
  directory->resolveExternals();
  return 1;
}

namespace {

using LoaderRegistry = ObjectFileTest;

TEST_F(LoaderRegistry, LoadersAreInstalledByExtensionAndTheFirstOfAnExtensionKeepsIt) {
  kwObjectLoader* fake = static_cast<kwObjectLoaderMetaObject*>(kwFakeLoader::_classMeta)->getLoader();
  kwObjectLoader* other = static_cast<kwObjectLoaderMetaObject*>(kwOtherFakeLoader::_classMeta)->getLoader();
  ASSERT_NE(fake, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(kwObjectLoader::findLoaderByExtension("fak"), fake);
  // The largest probe of the installed loaders (the KWB loader's header is
  // longer than the fakes' probes).
  kwObjectLoader* kwb = kwObjectLoader::findLoaderByExtension("kwb");
  ASSERT_NE(kwb, nullptr);
  EXPECT_EQ(kwObjectLoader::_testFileMaxSize, std::max(8u, kwb->getTestFileMemorySize()));
  // The abstract base has no instance.
  EXPECT_EQ(kwObjectLoader::getLoaderOfClass(kwObjectLoader::_classMeta), nullptr);
  // A class that is no loader gives null as well, so any meta object may be passed.
  EXPECT_EQ(kwObjectLoader::getLoaderOfClass(kwTestThing::_classMeta), nullptr);
}

TEST_F(LoaderRegistry, SaversAreInstalledAndALaterSaverOfAnExtensionReplacesTheEarlier) {
  kwFakeSaver::getClassMetaSafe();
  EXPECT_EQ(kwObjectSaver::findSaverByExtension("fak"),
            static_cast<kwObjectSaverMetaObject*>(kwFakeSaver::_classMeta)->getSaver());
  // Must come after the first look-up: fetching this meta puts the later saver in place, and the
  // fake one would no longer be found.
  kwLaterFakeSaver::getClassMetaSafe();
  kwObjectSaver* later = static_cast<kwObjectSaverMetaObject*>(kwLaterFakeSaver::_classMeta)->getSaver();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(kwObjectSaver::findSaverByExtension("fak"), later);
}

TEST_F(LoaderRegistry, ChoiceByExtensionIgnoresCaseAndNeedsNoFile) {
  const int before = kwFakeLoader::reads;
  EXPECT_EQ(kwObjectLoader::chooseLoader("ram:/missing/LEVEL.FAK"), kwObjectLoader::findLoaderByExtension("fak"));
  EXPECT_EQ(kwFakeLoader::reads, before);
}

TEST_F(LoaderRegistry, ProbeChoosesByTheFirstBytesAndRemembersTheExtension) {
  addFile("ram:/data/level.dat", "FAK1\nobject a\n");
  addFile("ram:/data/short.bin", "FAK");
  addFile("ram:/data/other.xyz", "nothing we know");
  // Shows that the extension is unknown beforehand, so the look-up after chooseLoader can succeed
  // only through what the probe stored.
  EXPECT_EQ(kwObjectLoader::findLoaderByExtension("dat"), nullptr);
  kwObjectLoader* chosen = kwObjectLoader::chooseLoader("ram:/data/level.dat");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->getMeta(), kwFakeLoader::_classMeta);
  EXPECT_EQ(kwObjectLoader::findLoaderByExtension("dat"), chosen);
  // A file shorter than the probe size is never accepted.
  EXPECT_EQ(kwObjectLoader::chooseLoader("ram:/data/short.bin"), nullptr);
  EXPECT_EQ(kwObjectLoader::chooseLoader("ram:/data/other.xyz"), nullptr);
  EXPECT_EQ(kwObjectLoader::chooseLoader("ram:/data/not-there.xyz"), nullptr);
}

TEST_F(LoaderRegistry, FileTypeAndExplicitLoaderChooseTheLoader) {
  addFile("ram:/a.any", "FAK1\nobject a\n");
  kwObjectDirectory* directory = kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_NE(directory, nullptr);
  kwObjectLoadParameters parameters;
  // No KWX loader in this program: an explicit file type without its loader
  // fails, and so does an unknown type.
  parameters._fileType = kKWX;
  EXPECT_EQ(directory->load("ram:/a.any", kBlocking, &parameters), 1);
  parameters._fileType = static_cast<kwFileType>(9);
  EXPECT_EQ(directory->load("ram:/a.any", kBlocking, &parameters), 1);
  // An explicit loader wins over the file type.
  parameters._loader = static_cast<kwObjectLoaderMetaObject*>(kwFakeLoader::_classMeta)->getLoader();
  // The file type is still the unknown 9 that has just failed, so success here comes from the
  // explicit loader alone.
  EXPECT_EQ(directory->load("ram:/a.any", kBlocking, &parameters), 0);
  EXPECT_EQ(directory->getObjectCount(), 1);
  // Without a loader the load fails and the directory stays empty.
  addFile("ram:/b.any", "plain text");
  EXPECT_EQ(directory->load("ram:/b.any", kBlocking, nullptr), 1);
  // The load before left one object, so a count of 0 shows that the failed load cleared the
  // directory.
  EXPECT_EQ(directory->getObjectCount(), 0);
  directory->release();
}

TEST_F(LoaderRegistry, StartUpInstallsTheServicesAndTheSystemDirectory) {
  EXPECT_EQ(kwGetDirectoryServices(), kwGetObjectFileDirectoryServices());
  kwResource* resource = kwResource::getGlobal();
  ASSERT_NE(resource, nullptr);
  ASSERT_EQ(resource->getDirectoryCount(), 1);
  kwDirectory* system = resource->findDirectory("system");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->_loadedRefCount, 1);
  // Keeps the directory alive past the release so that its counts can still be read; the final
  // count of 1 is this reference.
  kwObjectAddRef(system);
  // Shut-down's first storage step drops that load: the directory leaves.
  kwReleaseResourceDirectories();
  EXPECT_EQ(system->_loadedRefCount, 0);
  EXPECT_EQ(resource->getDirectoryCount(), 0);
  EXPECT_EQ(system->getRefCount(), 1u);
  system->release();
}

// Start-up alone makes binary, text and platform object files save and
// load: no registration call of the caller's.
TEST_F(LoaderRegistry, StartUpMakesEveryObjectFileKindLoadThroughTheStreamManager) {
  for (const char* extension : {"kwb", "kwx", "kwz"}) {
    SCOPED_TRACE(extension);
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    ASSERT_NE(kwObjectLoader::findLoaderByExtension(extension), nullptr);
    const std::string path = std::string("ram:/answer.") + extension;
    kwObjectDirectory* out = kwObjectDirectory::instantiateFromPool(nullptr);
    kwTestThing* thing = kwTestThing::instantiateFromPool(nullptr);
    thing->_value = 41;
    out->addObject(thing, nullptr, "answer");
    thing->release();
    ASSERT_EQ(saver->write(out, path.c_str(), nullptr), 0);
    // Released before loading, so the 41 read back comes from the file.
    out->release();

    kwObjectDirectory* in = manager->load(path.c_str(), kBlocking, nullptr);
    ASSERT_NE(in, nullptr);
    auto* back = static_cast<kwTestThing*>(in->getObjectByName("answer"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_value, 41);
    // The load count and the caller's reference are separate, so both unload and release are
    // needed.
    manager->unload(in);
    in->release();
  }
}

TEST_F(LoaderRegistry, TheClassStaticsAreRegisteredStaticFields) {
  struct Row {
    kwMetaObject* meta;
    const char* name;
    void* variable;
  };
  const Row rows[] = {
      {kwObjectLoader::getClassMetaSafe(), "_loaders", &kwObjectLoader::_loaders},
      {kwObjectLoader::getClassMetaSafe(), "_testFileMaxSize", &kwObjectLoader::_testFileMaxSize},
      {kwObjectSaver::getClassMetaSafe(), "_savers", &kwObjectSaver::_savers},
      {kwObjectDirectory::getClassMetaSafe(), "_readFileWorkingParentDirectory",
       &kwObjectDirectory::_readFileWorkingParentDirectory},
      {kwObjectDirectory::getClassMetaSafe(), "_userSpecifiedPaths", &kwObjectDirectory::_userSpecifiedPaths},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The cast gives null for a missing field and for one of another kind, so the assertion below
    // covers both.
    auto* field = dynamic_cast<kwStaticMetaField*>(row.meta->getMetaFieldByName(row.name));
    ASSERT_NE(field, nullptr);
    // The field points at the C++ variable itself, not at a copy of its value.
    EXPECT_EQ(field->_staticPointer, row.variable);
    EXPECT_EQ(field->_owner, row.meta);
    EXPECT_FALSE(field->isPersistent());
    EXPECT_EQ(field->getTypeSize(), 0);
  }
  // Setting up the storage kept the tables the loaders and savers made.
  EXPECT_NE(kwObjectLoader::findLoaderByExtension("kwb"), nullptr);
  EXPECT_NE(kwObjectSaver::findSaverByExtension("kwb"), nullptr);
}

TEST_F(LoaderRegistry, ShutDownReleasesTheResourceCollectionAndTheServices) {
  // Without this check, the null after stopCore could just mean that the collection was never
  // created.
  ASSERT_NE(kwResource::getGlobal(), nullptr);
  stopCore();
  EXPECT_EQ(kwResource::getGlobal(), nullptr);
  EXPECT_EQ(kwGetDirectoryServices(), nullptr);
  EXPECT_EQ(kwObjectLoader::_loaders, nullptr);
}

}  // namespace
}  // namespace Core
