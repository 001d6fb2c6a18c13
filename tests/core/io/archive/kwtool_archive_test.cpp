/*
 * Runs the built command-line tool as a separate process and judges it by exit code, standard
 * output and the files it leaves. The fixture lays out an input folder under a fresh temporary
 * root; archives and extracted files go beside that folder, never into it, so a later build does
 * not pack them. The tests pack the folder, list it and extract from it, then repeat the extract
 * on a damaged archive and try bad arguments. Exit code 1 stands for a failed operation and 2 for
 * an unknown compression name.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/core/io/archive/archive_fixture.h"

// The archive commands of the built tool on a temporary folder.

namespace {

namespace fs = std::filesystem;

class KwtoolArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/kwtool-archive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Made before the first write(), since ofstream does not create folders.
    fs::create_directories(root + "/in/levels");
    write("in/levels/global.kwz", std::string(70000, 'g'));
    const std::vector<uint8_t> noise = Core::kwRandomBytes(5000, 3);
    write("in/noise.bin", std::string(noise.begin(), noise.end()));
    write("in/empty.txt", "");
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const std::string& relative, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a command is run on it.
    std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so where absence matters the tests ask fs::exists
  // instead.
  std::string read(const std::string& relative) {
    std::ifstream in(root + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs kwtool with the arguments; its exit code, stdout in `out`.
  int run(const std::string& arguments, std::string* out = nullptr) {
    // The command goes through the shell, which splits at spaces; arguments are therefore passed
    // without quotes and must not contain any.
    const std::string command = std::string(KW_TOOL_PATH) + " " + arguments + " > " + root + "/stdout 2>/dev/null";
    const int status = std::system(command.c_str());
    if (out != nullptr) *out = read("stdout");
    // A tool that was ended by a signal gives -1, which matches none of the expected exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string root;
};

TEST_F(KwtoolArchive, BuildListAndExtractForEachCompression) {
  for (const char* compression : {"raw", "deflate", "lzma"}) {
    SCOPED_TRACE(compression);
    const std::string archive = root + "/out-" + compression + ".kwa";
    ASSERT_EQ(run("archive build " + archive + " " + root + "/in --compression " + compression), 0);
    std::string listing;
    ASSERT_EQ(run("archive list " + archive, &listing), 0);
    std::istringstream lines(listing);
    std::map<std::string, std::string> sizes;
    std::string path, size;
    while (lines >> path >> size) sizes[path] = size;
    // Comparing maps leaves the order of the listing open but catches missing, extra or wrongly
    // sized members.
    EXPECT_EQ(sizes, (std::map<std::string, std::string>{
                         {"empty.txt", "0"}, {"levels/global.kwz", "70000"}, {"noise.bin", "5000"}}));
    ASSERT_EQ(run("archive extract " + archive + " levels/global.kwz " + root + "/global.out"), 0);
    EXPECT_EQ(read("global.out"), read("in/levels/global.kwz"));
    ASSERT_EQ(run("archive extract " + archive + " noise.bin " + root + "/noise.out"), 0);
    EXPECT_EQ(read("noise.out"), read("in/noise.bin"));
    ASSERT_EQ(run("archive extract " + archive + " empty.txt " + root + "/empty.out"), 0);
    // Comparing contents would prove nothing here, as read() returns the same empty string for a
    // file that was never made.
    EXPECT_TRUE(fs::exists(root + "/empty.out"));
    EXPECT_EQ(run("archive extract " + archive + " missing.txt " + root + "/missing.out"), 1);
  }
}

// A member whose size word claims almost 4 GiB: extract streams the member
// (no block of the claimed size), fails and leaves no output.
TEST_F(KwtoolArchive, ExtractOfADamagedMemberFailsAndWritesNothing) {
  for (const char* compression : {"raw", "deflate"}) {
    SCOPED_TRACE(compression);
    const std::string archive = std::string("out-") + compression + ".kwa";
    ASSERT_EQ(run("archive build " + root + "/" + archive + " " + root + "/in --compression " + compression), 0);
    std::string bytes = read(archive);
    const uint32_t size = 5000;
    // Looks for the noise member's size, 5000, as four bytes in host order (88 13 00 00 on a
    // little-endian host).
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&size), 4));
    // A hit this close to the start lies in the archive's tables and not in member data. A search
    // without a hit returns npos and fails here too.
    ASSERT_LT(at, 200u);
    const uint32_t claimed = 0xF0000000u;
    bytes.replace(at, 4, reinterpret_cast<const char*>(&claimed), 4);
    write(archive, bytes);
    EXPECT_EQ(run("archive extract " + root + "/" + archive + " noise.bin " + root + "/noise.out"), 1);
    EXPECT_FALSE(fs::exists(root + "/noise.out"));
  }
}

TEST_F(KwtoolArchive, ListingWithoutNamesShowsHashesAndBadInputFails) {
  const std::string archive = root + "/plain.kwa";
  ASSERT_EQ(run("archive build " + archive + " " + root + "/in --no-names"), 0);
  std::string listing;
  ASSERT_EQ(run("archive list " + archive, &listing), 0);
  Core::kwArchiveBuilder builder;
  char expected[32];
  // Without names the listing shows the path hash as eight hex digits. The expected hash comes
  // from a builder with default options, so the tool's build has to hash paths the same way.
  std::snprintf(expected, sizeof expected, "%08x 70000", builder.hashPath("levels/global.kwz"));
  EXPECT_NE(listing.find(expected), std::string::npos) << listing;

  EXPECT_EQ(run("archive list " + root + "/in/noise.bin"), 1);
  EXPECT_EQ(run("archive build " + archive + " " + root + "/in --compression zip"), 2);
  EXPECT_EQ(run("archive build " + archive + " " + root + "/missing"), 1);
}

}  // namespace
