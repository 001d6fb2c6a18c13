/*
 * Runs the built command-line tool as a child process and judges it by its exit code and by the
 * files it leaves on disk. The tests exist only where KW_TOOL_PATH is defined. Inputs are saved
 * through the in-memory fixture or written as text, then placed in a temporary directory made for
 * the test. Converted output comes back as bytes and, in the round trip, is loaded through the
 * fixture again to check the objects.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/object/meta/named_object.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"

namespace Core {
namespace {

#ifdef KW_TOOL_PATH

// "kwtool convert" over a file of engine classes: a list holding a named
// object and an int list, written here, converted by the tool, read back.
class KwtoolConvert : public KWBFileTest {
 public:
  void SetUp() override {
    KWBFileTest::SetUp();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/kwtool-convert-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  // Runs even when an ASSERT ends the test early. rmdir removes only an empty directory, so a test
  // that makes files other than these two has to delete them itself.
  void TearDown() override {
    std::remove((root + "/in.kwb").c_str());
    std::remove((root + "/out.kwb").c_str());
    rmdir(root.c_str());
    KWBFileTest::TearDown();
  }
  static bool writeHost(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too; it also flushes, so a
    // late write error shows up here.
    return std::fclose(f) == 0 && ok;
  }
  // A file that can't be opened gives an empty vector, the same as an empty file.
  static std::vector<uint8_t> readHost(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // An int keeps EOF apart from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  // The shell splits the arguments at spaces, so paths must not contain any. A tool killed by a
  // signal yields -1 or a shell code above 128, never the 0, 1 or 2 that the tests expect.
  int run(const std::string& arguments) {
    const std::string command = std::string(KW_TOOL_PATH) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string root;
};

TEST_F(KwtoolConvert, KwbToKwbKeepsTheGraph) {
  kwObjectDirectory* out = newDirectory();
  auto* list = make<kwObjectList>();
  auto* named = make<kwNamedObject>();
  named->setName("alpha");
  auto* numbers = make<kwIntList>();
  for (int v : {4, 5, 6}) numbers->append(1, &v);
  list->append(named);
  list->append(numbers);
  // The list keeps its members alive from here on; these calls give up only the creation
  // references.
  kwObjectRelease(named);
  kwObjectRelease(numbers);
  out->addObject(list, nullptr, "list");
  kwObjectRelease(list);
  ASSERT_EQ(save(out, "host:/in.kwb", {true, true}), 0);  // the opposite byte order
  kwObjectRelease(out);
  // The tool is another process and can't see the fixture's "host:" files, so the bytes are copied
  // to a real path.
  ASSERT_TRUE(writeHost(root + "/in.kwb", file("host:/in.kwb")));

  ASSERT_EQ(run("convert " + root + "/in.kwb " + root + "/out.kwb"), 0);
  EXPECT_EQ(run("convert " + root + "/in.kwb " + root + "/out.txt"), 2);
  EXPECT_EQ(run("convert " + root + "/missing.kwb " + root + "/out2.kwb"), 1);

  // The reverse copy: load() finds the result under its "host:" name.
  file("host:/out.kwb") = readHost(root + "/out.kwb");
  ASSERT_FALSE(file("host:/out.kwb").empty());
  kwObjectDirectory* in = load("host:/out.kwb");
  ASSERT_NE(in, nullptr);
  // Only the list was added to the directory; its two members are reached through it and don't
  // count here.
  ASSERT_EQ(in->getObjectCount(), 1);
  ASSERT_TRUE(in->getObject(0)->isOfType(kwObjectList::getClassMetaSafe()));
  auto* back = static_cast<kwObjectList*>(in->getObject(0));
  ASSERT_EQ(back->_count, 2);
  ASSERT_TRUE(back->getAt(0)->isOfType(kwNamedObject::getClassMetaSafe()));
  EXPECT_STREQ(static_cast<kwNamedObject*>(back->getAt(0))->_name.c_str(), "alpha");
  ASSERT_TRUE(back->getAt(1)->isOfType(kwIntList::getClassMetaSafe()));
  auto* ints = static_cast<kwIntList*>(back->getAt(1));
  ASSERT_EQ(ints->_count, 3);
  EXPECT_EQ((*ints)[2], 6);
  kwObjectRelease(in);
}

// Hostile and damaged inputs: nothing is lost silently, nothing crashes.
TEST_F(KwtoolConvert, LostObjectsAndDeepDocumentsFailTheConversion) {
  auto put = [&](const char* name, const std::string& text) {
    return writeHost(root + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  };
  // An unknown class, a refused one and an unknown field.
  ASSERT_TRUE(put("lost.kwx",
                  "<kwx>\n"
                  "<object refname=\"a\" type=\"kwNoSuchClass\" root=\"true\"/>\n"
                  "<object refname=\"m\" type=\"kwObjectStreamManager\" root=\"true\"/>\n"
                  "</kwx>\n"));
  ASSERT_TRUE(put("field.kwx",
                  "<kwx>\n"
                  "<object refname=\"b\" type=\"kwArchiveBlock\" root=\"true\"><var name=\"_gone\" value=\"1\"/></object>\n"
                  "</kwx>\n"));
  // 100000 open elements inside each other, about 700 KB of text, which a reader recursing once
  // per level could not hold on its stack.
  std::string deep = "<kwx>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</kwx>";
  ASSERT_TRUE(put("deep.kwx", deep));

  EXPECT_EQ(run("convert " + root + "/lost.kwx " + root + "/lost.kwb"), 1);
  // Holds whether the failed conversion left no file or an empty one.
  EXPECT_TRUE(readHost(root + "/lost.kwb").empty());
  EXPECT_EQ(run("dump " + root + "/lost.kwx"), 1);
  EXPECT_EQ(run("convert " + root + "/field.kwx " + root + "/field.kwb"), 0);  // a warning only
  EXPECT_EQ(run("convert " + root + "/deep.kwx " + root + "/deep.kwb"), 1);
  EXPECT_EQ(run("dump " + root + "/deep.kwx"), 1);
  // field.kwb is here because that conversion succeeds and writes it.
  for (const char* name : {"lost.kwx", "field.kwx", "field.kwb", "deep.kwx"}) std::remove((root + "/" + name).c_str());
}

// The tool lists the engine utilities' classes and names what it links.
TEST_F(KwtoolConvert, ClassesListTheUtilities) {
  const std::string listing = root + "/classes.txt";
  // run() discards standard output, which is the very thing checked here, so the command is built
  // by hand.
  const std::string command = std::string(KW_TOOL_PATH) + " classes > " + listing + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<uint8_t> bytes = readHost(listing);
  const std::string text(bytes.begin(), bytes.end());
  for (const char* line : {"kwFrameTime kwObject\n", "kwVoxelSpace kwObject\n", "kwFaultHandler kwSingleton\n",
                           "kwSocketStorageDevice kwPhysicalStorageDevice\n", "kwVariantMetaField kwMetaField\n",
                           "kwNetworkDatabase kwSingleton\n", "kwDataBindingManager kwSingleton\n"}) {
    // The newline in each expected line pins the end of the second name: "kwObject\n" does not
    // match a longer name such as kwObjectList.
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  std::remove(listing.c_str());
}

#endif

}  // namespace
}  // namespace Core
