/*
 * Checks how a path text is split into media, directory, file and extension, and how those parts
 * are joined again into an engine path and a native path. The device list takes part in this:
 * setting a path may move it to a virtual device that covers its folder, so results depend on the
 * devices registered at that moment. Failures show up as a status of 1, as isValid turning false,
 * or as an empty native path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/file_path.h"
#include "tests/core/io/storage_fixture.h"

namespace Core {
namespace {

// Works without the start-up virtual devices. Otherwise the device over the working folder could
// claim "host:" paths, and the expected media names would not hold.
class FilePathTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    removeStartUpVirtualDevices();
  }
};

// One text and the parts expected from it; an empty string means that the part is absent.
struct SplitCase {
  const char* text;
  const char* media;
  const char* directory;
  const char* file;
  const char* extension;
  const char* path;  // getPath()
};

TEST_F(FilePathTest, SplitsTextsIntoParts) {
  // The table covers the defaults as well: without a media name "host:" is used, a missing leading
  // separator is added, and backslashes become slashes. A ";" and what follows it are cut up to
  // the extension, so "a;1.kwz" gives file "a" and extension "kwz".
  const SplitCase cases[] = {
      {"host:/data/levels/Global.kwz", "host:", "/data/levels/", "Global", "kwz", "host:/data/levels/Global.kwz"},
      {"Global.kwz", "host:", "/", "Global", "kwz", "host:/Global.kwz"},
      {"host:Global.kwz", "host:", "/", "Global", "kwz", "host:/Global.kwz"},
      {"host:\\data\\x.kwz", "host:", "/data/", "x", "kwz", "host:/data/x.kwz"},
      {"mem:/saves/slot.a.b", "mem:", "/saves/", "slot", "a.b", "mem:/saves/slot.a.b"},
      {"ram:/.hidden", "ram:", "/", ".hidden", "", "ram:/.hidden"},
      {"ram:/..x.y", "ram:", "/", "..x", "y", "ram:/..x.y"},
      {"disc:/x.kwz;1", "disc:", "/", "x", "kwz", "disc:/x.kwz"},
      {"disc:/README;2", "disc:", "/", "README", "", "disc:/README"},
      {"disc:/a;1.kwz", "disc:", "/", "a", "kwz", "disc:/a.kwz"},
      // A name that begins with ';' keeps it when an extension follows:
      // no cut leaves an extension without its file name.
      {"disc:/;x.wz", "disc:", "/", ";x", "wz", "disc:/;x.wz"},
      {"disc:/d/;1.kwz", "disc:", "/d/", ";1", "kwz", "disc:/d/;1.kwz"},
      {"disc:/;2", "disc:", "/", "", "", "disc:/"},
      {"host:data/x", "host:", "/data/", "x", "", "host:/data/x"},
  };
  // One object takes all the texts in turn, so each set must replace every part. "README;2" comes
  // after "x.kwz;1" and would show "kwz" if the old extension survived.
  kwFilePath path;
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(path.set(c.text), 0);
    EXPECT_STREQ(path.getMedia(), c.media);
    EXPECT_STREQ(path.getDirectory(), c.directory);
    EXPECT_STREQ(path.getFile(), c.file);
    EXPECT_STREQ(path.getExtension(), c.extension);
    EXPECT_STREQ(path.getPath(), c.path);
  }
}

TEST_F(FilePathTest, VirtualDeviceOverAFolderTakesItsPaths) {
  ASSERT_EQ(context->addVirtualDevice("host:/data/levels", "levels"), 0);
  kwFilePath path;
  // The folder "host:/data/levels" is replaced by the device name, which leaves "/Global.kwz"
  // below "levels:".
  path.set("host:/data/levels/Global.kwz");
  EXPECT_STREQ(path.getMedia(), "levels:");
  EXPECT_STREQ(path.getDirectory(), "/");
  EXPECT_STREQ(path.getPath(), "levels:/Global.kwz");
  // The native path still names the folder of the parent device.
  EXPECT_STREQ(path.getNativePath(), "host:/data/levels/Global.kwz");
  // A path outside the folder stays on the parent.
  path.set("host:/data/other/x.kwz");
  EXPECT_STREQ(path.getMedia(), "host:");
  // A native text under the device's folder comes back as its engine path.
  path.set("host:/data/levels/sub/a.kwz");
  EXPECT_STREQ(path.getPath(), "levels:/sub/a.kwz");
}

TEST_F(FilePathTest, LaterDeviceWinsAmongEqualPriorities) {
  ASSERT_EQ(context->addVirtualDevice("host:/data", "first"), 0);
  ASSERT_EQ(context->addVirtualDevice("host:/data", "second"), 0);
  kwFilePath path;
  path.set("host:/data/x.kwz");
  EXPECT_STREQ(path.getMedia(), "second:");
  // The direct lookup agrees with the path, even though its text ends in a separator and the
  // device was added without one.
  EXPECT_STREQ(kwFileContext::findVirtualDevice("host:/data/", true)->getName(), "second:");
}

struct AppendCase {
  const char* base;
  const char* relative;
  const char* path;
};

// A file in the base is not replaced: "b.kwz" keeps its extension and becomes a folder above
// "c.kwz".
TEST_F(FilePathTest, AppendMakesTheFileADirectoryLevel) {
  const AppendCase cases[] = {
      {"host:/a/b.kwz", "c.kwz", "host:/a/b.kwz/c.kwz"},
      {"host:/a/b", "/c/d.txt", "host:/a/b/c/d.txt"},
      {"host:/a/", "c/d.txt", "host:/a/c/d.txt"},
      {"host:/a/b", "c\\d.txt", "host:/a/bc/d.txt"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
    kwFilePath path;
    path.set(c.base);
    EXPECT_EQ(path.append(c.relative), 0);
    EXPECT_STREQ(path.getPath(), c.path);
  }
  // With nothing to append to, the text is taken as a whole path, media included.
  kwFilePath empty;
  empty.append("host:/x/y.kwz");
  EXPECT_STREQ(empty.getPath(), "host:/x/y.kwz");
}

// Two dots in a row are passed over as a pair, and a dot at the start or end never splits. "a..b"
// stays whole, while in "a...b" the pair is skipped and the third dot splits it into "a.." and
// "b".
TEST_F(FilePathTest, FileNamesSplitAtTheFirstSingleDot) {
  const struct {
    const char* text;
    const char* file;
    const char* extension;
  } cases[] = {{"a..b.c", "a..b", "c"}, {"a..b", "a..b", ""}, {"a.b.c", "a", "b.c"}, {"plain", "plain", ""},
               {".b", ".b", ""}, {"a.", "a.", ""}, {".b.c", ".b", "c"}, {"a...b", "a..", "b"}};
  kwFilePath path;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    path.setFileAndExtension(c.text);
    EXPECT_STREQ(path.getFile(), c.file);
    EXPECT_STREQ(path.getExtension(), c.extension);
  }
  path.setFile("a");
  // A leading dot is accepted but not stored twice, so the joined name is "a.b" and not "a..b". An
  // empty extension brings no dot at all.
  path.setExtension(".b");
  EXPECT_STREQ(path.getFileAndExtension(), "a.b");
  path.setExtension("");
  EXPECT_STREQ(path.getFileAndExtension(), "a");
  path.setExtension("kwz");
  // The comparison ignores both letter case and a leading dot.
  EXPECT_TRUE(path.isExtensionEqual(".KWZ"));
  EXPECT_TRUE(path.isExtensionEqual("kwz"));
  EXPECT_FALSE(path.isExtensionEqual("kwx"));
}

// A name keeps every dot it has: in the engine path, in the native path
// and through append, so that opening "a..b" never opens "a.b".
TEST_F(FilePathTest, NamesKeepTheirDots) {
  // Setting a whole path splits differently from setFileAndExtension: the last dot of a run
  // counts, so "a..b" gives "a." and "b" here. Either way, joining the parts must give back the
  // same name.
  const struct {
    const char* name;
    const char* file;
    const char* extension;
  } cases[] = {
      {"a..b", "a.", "b"},     {"a...b", "a..", "b"},   {"a.", "a.", ""},     {"a..", "a..", ""},
      {"a..b.c", "a.", "b.c"}, {"..x..y", "..x.", "y"}, {"..", "..", ""},     {".", ".", ""},
      {"x.kwz", "x", "kwz"},   {".hidden", ".hidden", ""}, {"...", "...", ""},
  };
  kwFilePath path;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("host:/d/") + c.name;
    ASSERT_EQ(path.set(text.c_str()), 0);
    EXPECT_STREQ(path.getFile(), c.file);
    EXPECT_STREQ(path.getExtension(), c.extension);
    EXPECT_STREQ(path.getPath(), text.c_str());
    EXPECT_STREQ(path.getFileAndExtension(), c.name);
    // Copied because the path object is changed again further down.
    const std::string native = path.getNativePath();
    ASSERT_GE(native.size(), std::strlen(c.name));
    // Only the tail is compared, since what stands before the name depends on the device.
    EXPECT_EQ(native.substr(native.size() - std::strlen(c.name)), c.name);
    EXPECT_EQ(native[native.size() - std::strlen(c.name) - 1], '/');

    // The same names again by way of append, where "x" becomes the folder above them.
    ASSERT_EQ(path.set("host:/d/x"), 0);
    ASSERT_EQ(path.append((std::string("/") + c.name).c_str()), 0);
    EXPECT_EQ(std::string(path.getPath()), std::string("host:/d/x/") + c.name);
  }
}

TEST_F(FilePathTest, TooLongPathsFailInsteadOfNamingAnotherFile) {
  const std::string longName(kwFilePathCapacity + 1, 'a');
  // Together with the four characters of ".kwz" the name comes to exactly kwFilePathCapacity, the
  // longest one tried that must succeed.
  const std::string fits(kwFilePathCapacity - 4, 'b');
  kwFilePath path;
  EXPECT_EQ(path.set(("host:/" + fits + ".kwz").c_str()), 0);
  EXPECT_TRUE(path.isValid());

  EXPECT_EQ(path.set(("host:/" + longName + ".kwz").c_str()), 1);
  EXPECT_FALSE(path.isValid());
  // A name cut to the capacity could match a different, existing file, so the cut form must not be
  // left behind.
  EXPECT_STRNE(path.getFile(), longName.substr(0, kwFilePathCapacity).c_str());

  // Parts that fit alone but not together.
  const std::string half(kwFilePathCapacity / 2, 'c');
  // Succeeds because directory and file are held separately and each fits. The overflow appears
  // only when they are joined.
  EXPECT_EQ(path.set(("host:/" + half + "/" + half + ".kwz").c_str()), 0);
  // Called for its effect: building the native text is what finds the overflow and makes the path
  // invalid.
  path.getNativePath();
  EXPECT_FALSE(path.isValid());
  EXPECT_STREQ(path.getNativePath(), "");
  EXPECT_EQ(path.setFile(longName.c_str()), 1);

  // The file context never opens such a path.
  kwFileDescriptor* file = nullptr;
  // The caller still gets an item, with the overlong path reported as not found.
  kwFileWorkItem* item = context->open(("host:/" + longName + ".kwz").c_str(), kFileFlagRead, &file, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getStatus(), kFileStatusNotFound);
  item->release();
  kwObjectRelease(file);
}

}  // namespace
}  // namespace Core
