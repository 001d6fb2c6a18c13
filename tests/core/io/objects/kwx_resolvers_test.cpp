#include <gtest/gtest.h>

#include <string>

#include "core/io/file.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/reference_resolver.h"
#include "tests/core/io/objects/object_file_fixture.h"

// Text object files name objects of other files through the resolver sets:
// a reference the process-wide set resolves is read, and an object it
// names is written by that name.

namespace Core {
namespace {

class KwxResolvers : public ObjectFileTest {};

TEST_F(KwxResolvers, TheProcessWideSetNamesAndFindsObjects) {
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  ASSERT_NE(kwExternalReferenceSystem::findResolver("metaobject"), nullptr);
  addFile("ram:/named.kwx",
          "<kwx>\n"
          "<object refname=\"t\" type=\"kwTestThing\" root=\"true\"><var name=\"_target\" ref=\"metaobject.kwIntList\"/>"
          "</object>\n"
          "</kwx>\n");
  kwObjectDirectory* directory = kwObjectDirectory::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/named.kwx", kBlocking, nullptr), 0);
  ASSERT_EQ(directory->getObjectCount(), 1);
  auto* thing = static_cast<kwTestThing*>(directory->getObject(0));
  EXPECT_EQ(thing->_target, kwIntList::getClassMetaSafe());

  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension("kwx");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(directory, "ram:/written.kwx", nullptr), 0);
  kwFile file;
  ASSERT_EQ(file.open("ram:/written.kwx", kwFile::kModeRead), 0);
  std::string text(static_cast<size_t>(file.getSize()), '\0');
  ASSERT_EQ(file.read(text.data(), text.size()), text.size());
  file.close();
  EXPECT_NE(text.find("ref=\"metaobject.kwIntList\""), std::string::npos) << text;
  EXPECT_EQ(text.find("type=\"kwMetaObject\""), std::string::npos) << text;  // not copied into the file

  // The platform form names it the same way.
  kwObjectSaver* platform = kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(platform, nullptr);
  ASSERT_EQ(platform->write(directory, "ram:/named.kwz", nullptr), 0);
  kwObjectRelease(directory);
  directory = kwObjectDirectory::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/named.kwz", kBlocking, nullptr), 0);
  ASSERT_EQ(directory->getObjectCount(), 1);
  EXPECT_EQ(static_cast<kwTestThing*>(directory->getObject(0))->_target, kwIntList::getClassMetaSafe());
  kwObjectRelease(directory);
}

}  // namespace
}  // namespace Core
