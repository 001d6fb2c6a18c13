/*
 * Checks the script bindings of the engine's file path class by calling the natives by name on one
 * path object. Setters fill the path's parts and getters read them back, either part by part or
 * joined, so the tests show which forms are kept as given and which are tidied. The path is made
 * anew for each test but shared by the steps inside it, so the order of the calls matters within a
 * test. The last test covers null arguments, objects of the wrong class and a text longer than a
 * part can hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_path.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/values/file_path_bindings.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

const DotNet::NativeTable& ft() { return DotNet::kFilePathBindingsNatives; }

class FilePathBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asking for the class data first stops the test here if the bindings' class is not
    // registered.
    ASSERT_NE(kwFilePathBindings::getClassMetaSafe(), nullptr);
    path = Core::kwFilePath::instantiate(nullptr);
    ASSERT_NE(path, nullptr);
  }
  void TearDown() override { Core::kwObjectRelease(path); }

  // Calls a native on the path with a text argument (null: a string slot
  // without text) and answers its text result ("<null>" for none).
  std::string call(const char* native, const char* text = nullptr, bool withText = false) {
    ValueCall c;
    c.object(path);
    // The flag is needed because a null text has two meanings: a getter gets no text slot at all,
    // while a setter given null still gets a slot, only without text.
    if (withText) {
      c.slots.emplace_back();
      c.slots.back().setString(text);
    }
    c.run(ft(), native);
    const char* answer = c.result.getString();
    return answer != nullptr ? answer : "<null>";
  }
  void set(const char* native, const char* text) { call(native, text, true); }

  Core::kwFilePath* path = nullptr;
};

TEST_F(FilePathBindings, JoinsAndSplitsTable) {
  struct Case {
    const char* media;
    const char* directory;
    const char* file;
    const char* extension;
    const char* fileAndExtension;
    const char* enginePath;
  };
  const Case cases[] = {
      {"disc:", "data", "a", "b", "a.b", "disc:data/a.b"},
      {"disc:/", "data", "a", "b", "a.b", "disc:data/a.b"},
      {"disc:", "data/", "name", "txt", "name.txt", "disc:data/name.txt"},
      {"disc:", "", "name", ".txt", "name.txt", "disc:name.txt"},
      {"host:", "a\\b", "name", "", "name", "host:a/b/name"},
      {"", "", "", "kwz", ".kwz", "kwz"},
  };
  // All rows use the same path, so each one sets all four parts and nothing is left over from the
  // row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.media) + c.directory + "|" + c.file + "|" + c.extension);
    set("setMediaWrapped_Internal", c.media);
    set("setDirectoryWrapped_Internal", c.directory);
    set("setFileWrapped_Internal", c.file);
    set("setExtensionWrapped_Internal", c.extension);
    EXPECT_EQ(call("getDirectoryWrapped_Internal"), c.directory);  // stored unparsed
    EXPECT_EQ(call("getFileAndExtensionWrapped_Internal"), c.fileAndExtension);
    // Joining tidies the parts. "disc:/" loses its slash, "data/" does not give a double one,
    // ".txt" does not give a double dot, and "a\b" comes out as "a/b". With only the extension
    // set, the path is "kwz" without a dot, while the file with its extension reads ".kwz".
    EXPECT_EQ(call("getPathWrapped_Internal"), c.enginePath);
    // This getter only puts the two stored texts together, so "disc:/" and "data" give
    // "disc:/data" although the full path is "disc:data/a.b".
    EXPECT_EQ(call("getMediaAndDirectoryWrapped_Internal"), std::string(c.media) + c.directory);
  }

  const struct {
    const char* text;
    const char* file;
    const char* extension;
  } splits[] = {{"a.b.c", "a", "b.c"}, {"a..b.c", "a..b", "c"}, {"..x", "..x", ""}, {"plain", "plain", ""}};
  // The split is at the first dot that stands alone: "a.b.c" gives "a" and "b.c", while the double
  // dot in "a..b.c" is passed over and the text splits before "c". Without such a dot the whole
  // text is the file.
  for (const auto& s : splits) {
    set("setFileAndExtensionWrapped_Internal", s.text);
    EXPECT_EQ(call("getFileWrapped_Internal"), s.file) << s.text;
    EXPECT_EQ(call("getExtensionWrapped_Internal"), s.extension) << s.text;
  }

  // Appending to a directory a/ with no file.
  set("setWrapped_Internal", "disc:/a/");
  set("setMediaWrapped_Internal", "disc:");
  set("setDirectoryWrapped_Internal", "a/");
  set("setFileWrapped_Internal", "");
  set("setExtensionWrapped_Internal", "");
  set("appendWrapped_Internal", "c/d.txt");
  // The appended text is taken apart too: its directory joins the old one without a double slash,
  // and its last piece is split into file and extension.
  EXPECT_EQ(call("getDirectoryWrapped_Internal"), "a/c");
  EXPECT_EQ(call("getFileWrapped_Internal"), "d");
  EXPECT_EQ(call("getExtensionWrapped_Internal"), "txt");

  set("setExtensionWrapped_Internal", "PNG");
  ValueCall equal;
  equal.object(path);
  equal.slots.emplace_back();
  equal.slots.back().setString(".png");
  equal.run(ft(), "isExtensionEqualWrapped_Internal");
  // "PNG" equals ".png", so the comparison ignores both case and a leading dot.
  EXPECT_TRUE(equal.result.getBool());
}

TEST_F(FilePathBindings, StaticAnswersAndThePlatform) {
  const struct {
    int media;
    const char* name;
  } names[] = {{0, "host:"}, {1, "disc:"}, {4, "ram:"}, {5, ""}, {6, ""}, {-1, ""}};
  for (const auto& n : names) {
    ValueCall c;
    c.integer(n.media).run(ft(), "getMediaNameWrapped_Internal");
    // Numbers without a medium answer an empty text and not null, since EXPECT_STREQ would fail on
    // a null result here.
    EXPECT_STREQ(c.result.getString(), n.name) << n.media;
  }
  // 47 is '/', 92 is '\' and 58 is ':'. 47 + 256 counts as a separator too, because only the low
  // eight bits of the number are looked at.
  for (const auto& [c, expected] : std::vector<std::pair<int, bool>>{{47, true}, {92, true}, {47 + 256, true}, {58, false}}) {
    ValueCall s;
    s.integer(c).run(ft(), "isSeparatorWrapped_Internal");
    EXPECT_EQ(s.result.getBool(), expected) << c;
  }
  ValueCall separator;
  separator.run(ft(), "getStandardSeparatorWrapped_Internal");
  EXPECT_EQ(separator.result.getInt(), 47);

  ValueCall sensitive;
  sensitive.object(path).run(ft(), "getNativeCaseSensitiveWrapped_Internal");
  // The answer depends on the platform, so it is compared with the path's own and not with a fixed
  // value.
  EXPECT_EQ(sensitive.result.getBool(), path->getNativeCaseSensitive());
  ValueCall device;
  device.object(path).integer(4).run(ft(), "getNativeStorageDeviceTypeWrapped_Internal");
  // Device type 4 is checked only where the platform has one. The result is then a class
  // description and not a device.
  if (path->getNativeStorageDeviceType(4) != nullptr) {
    ASSERT_NE(device.result.getObject(), nullptr);
    EXPECT_NE(dynamic_cast<Core::kwMetaObject*>(device.result.getObject()), nullptr);
  }
  ValueCall none;
  none.object(path).integer(5).run(ft(), "getNativeStorageDeviceTypeWrapped_Internal");
  if (path->getNativeStorageDeviceType(5) == nullptr) {
    EXPECT_EQ(none.result.getObject(), nullptr);
  }
}

// Null strings read as the empty text; a null `this` answers nothing; a
// text too long for a part marks the path invalid instead of cutting it.
TEST_F(FilePathBindings, NullStringsNullPathsAndLongTexts) {
  set("setWrapped_Internal", "disc:/data/a.b");
  set("setDirectoryWrapped_Internal", nullptr);
  EXPECT_EQ(call("getDirectoryWrapped_Internal"), "");
  for (const char* native : {"setWrapped_Internal", "appendWrapped_Internal", "setFileAndExtensionWrapped_Internal",
                             "setMediaWrapped_Internal"}) {
    set(native, nullptr);
  }
  ValueCall equal;
  equal.object(path);
  equal.slots.emplace_back();
  equal.slots.back().setString(nullptr);
  equal.run(ft(), "isExtensionEqualWrapped_Internal");

  // Going through the table by index covers natives added later as well. Nothing is compared here:
  // the loop passes when each native returns from a call on null and from a call on an object of
  // another class.
  for (int i = 0; i < ft().count; ++i) {
    ValueCall c;
    c.object(nullptr).integer(1);
    c.run(ft(), ft().entries[i].name);
    ValueCall wrong;
    wrong.object(makeVector3(1, 2, 3)).integer(1);
    wrong.run(ft(), ft().entries[i].name);
    // The vector is not held by the fixture, so the reference from makeVector3 is given back here
    // through the slot it was put in.
    wrong.slots[0].getObject()->release();
  }

  const std::string longText(600, 'x');
  set("setFileWrapped_Internal", longText.c_str());
  // The part reads back with at most 256 of the 600 characters, and the path reports itself
  // invalid.
  EXPECT_LE(call("getFileWrapped_Internal").size(), 256u);
  EXPECT_FALSE(path->isValid());
  set("setWrapped_Internal", "disc:/ok.txt");
  // Setting a whole new path makes the object valid again, so one text that was too long does not
  // spoil it for good.
  EXPECT_TRUE(path->isValid());
  EXPECT_EQ(call("getFileAndExtensionWrapped_Internal"), "ok.txt");
}

}  // namespace
