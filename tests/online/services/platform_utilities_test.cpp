/*
 * Exercises the platform helpers for files, text, hex, hashes, device facts, localized strings,
 * stored secrets and a cipher, with real files and fixed expected values. Tests that touch the
 * disk build on a fixture that moves the base folders into a scratch directory, so a relative name
 * lands below its Documents folder. Input files are written and results read back through standard
 * streams or system calls, which keeps a helper's own errors from hiding in the check. Overrides
 * of the folders, hardware model, bundle and secret store are static state outside the fixtures,
 * so the code that sets one also clears it with nullptr.
 */
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "online/services/platform/lf_cypher_des.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_text.h"
#include "platform/bundle/strings_table.h"
#include "platform/directories/directories.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/device_facts.h"
#include "platform/shell/url_schemes.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

class UtilitiesTest : public OnlineTest {
 protected:
  // The order matters: the SDK core starts first, and the base override has to be in place before
  // setUpDirectories works out the folders, or they would not lie below the scratch path.
  void SetUp() override {
    OnlineTest::SetUp();
    PlatformDirectories::Directories::setBaseOverride(_scratch.path().c_str());
    setUpDirectories();
  }
  // Undoes SetUp in reverse. OnlineTest::TearDown quits the core and expects a byte count of 0, so
  // whatever the directories still held from the SDK allocator would fail the test if they were
  // released after it.
  void TearDown() override {
    releaseDirectories();
    PlatformDirectories::Directories::setBaseOverride(nullptr);
    OnlineTest::TearDown();
  }
  // The result ends in a slash, so callers append a relative name to it directly.
  std::string documents() const { return getDocumentsDirectory(); }
  void writeFile(const std::string& relative, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next call looks at it. An existing file is replaced. The parent folder must exist
    // already, since a stream creates none.
    std::ofstream(documents() + relative, std::ios::binary) << bytes;
  }
  // Being a member, it is constructed before SetUp and destroyed after TearDown, so the folder
  // outlasts the directories set up in it.
  ScratchDirectory _scratch;
};

// A file that cannot be opened gives an empty string, the same as an empty file; where absence
// matters, tests ask lfFileExists instead.
std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST_F(UtilitiesTest, BaseFoldersComeFromTheDirectoryStandIn) {
  EXPECT_EQ(documents(), _scratch.path() + "/Documents/");
  EXPECT_EQ(std::string(getCachesDirectory()), _scratch.path() + "/Caches/");
  EXPECT_EQ(std::string(getTemporaryDirectory()), _scratch.path() + "/tmp/");
  struct stat info;
  ASSERT_EQ(stat((_scratch.path() + "/Documents").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: access
  // for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(lfGetPathSeparator(), '/');
  EXPECT_GT(lfGetFreeDiskSpace(), 0u);
}

// Handles are slot numbers 0 to 15, and the lowest free slot is given out first. 16 is thus both
// the size of the table and the value that reports a failed open.
TEST_F(UtilitiesTest, FileTableHoldsSixteenHandles) {
  int32_t handles[16];
  for (int i = 0; i < 16; ++i) {
    char name[8];
    std::snprintf(name, sizeof(name), "f%d", i);
    handles[i] = lfFileOpen(name, LF_FILE_WRITE);
    ASSERT_EQ(handles[i], i);
  }
  EXPECT_EQ(lfFileOpen("f16", LF_FILE_WRITE), 16);
  lfFileClose(handles[3]);
  lfFileClose(99);  // ignored
  // Slot 3 is the one free slot after the close above, so the new file gets its number.
  EXPECT_EQ(lfFileOpen("again", LF_FILE_WRITE), 3);
  // The failure value 16 and a negative handle give 0, so a caller that missed a failed open reads
  // nothing.
  EXPECT_EQ(lfFileRead(16, 4, handles), 0u);
  EXPECT_EQ(lfFileGetSize(-1), 0u);
}

TEST_F(UtilitiesTest, OpenModes) {
  EXPECT_EQ(lfFileOpen("missing", LF_FILE_READ), 16);
  int32_t handle = lfFileOpen("made", LF_FILE_WRITE);
  ASSERT_NE(handle, 16);
  EXPECT_EQ(lfFileGetSize(handle), 0u);
  EXPECT_EQ(lfFileWrite(handle, 5, "hello"), 5u);
  lfFileClose(handle);
  // Append keeps the five bytes written before and puts the new one behind them, which makes the 6
  // bytes read back below.
  handle = lfFileOpen("made", LF_FILE_READ | LF_FILE_WRITE | LF_FILE_APPEND);
  EXPECT_EQ(lfFileWrite(handle, 1, "!"), 1u);
  lfFileClose(handle);
  // With LF_FILE_ABSOLUTE the name is taken as a whole path; without it, the name is looked up
  // below Documents.
  handle = lfFileOpen((documents() + "made").c_str(), LF_FILE_READ | LF_FILE_ABSOLUTE);
  // Zeroed and larger than the file: the 6 bytes read are followed by a zero, which EXPECT_STREQ
  // needs as the end of the string.
  char buffer[16] = {};
  EXPECT_EQ(lfFileRead(handle, sizeof(buffer), buffer), 6u);
  EXPECT_STREQ(buffer, "hello!");
  EXPECT_GT(lfFileGetModificationTime(handle), 0);
  lfFileClose(handle);
  EXPECT_EQ(lfFileGetSizeByName("made", false), 6u);
  EXPECT_EQ(lfFileGetSizeByName("missing", false), 0u);
}

TEST_F(UtilitiesTest, PathsThatDoNotFitAreRefusedNotCut) {
  // Folders of 200 characters (a name may have 255) down to a path of
  // exactly the longest length: cut by one, the path one longer would name
  // the file "x...x" below.
  const std::string folder = documents();
  std::string deep;
  // Each round adds 201 characters, 200 letters and a slash. It stops when at most 221 characters
  // are left, so the file name that fills the rest stays under the limit of 255 for one name.
  while (folder.size() + deep.size() + 201 + 20 < kLfMaxPathLength) {
    // deep.size() / 201 is the number of folders so far, so the first is named with a's (0 / 201 =
    // 0), the second with b's (201 / 201 = 1), and after 26 the letters repeat.
    deep += std::string(200, char('a' + deep.size() / 201 % 26)) + "/";
    ASSERT_TRUE(lfCreateDirectory(deep.c_str(), false)) << deep.size();
  }
  const std::string fitting = deep + std::string(kLfMaxPathLength - folder.size() - deep.size(), 'x');
  ASSERT_EQ((folder + fitting).size(), kLfMaxPathLength);
  writeFile(fitting, "other file");
  EXPECT_EQ(lfFileGetSizeByName(fitting.c_str(), false), 10u) << "the longest path is taken";
  std::string tooLong = fitting + "y";
  EXPECT_EQ(lfFileOpen(tooLong.c_str(), LF_FILE_READ), 16);
  // Truncating is the costly case: with the path cut by one, this open would empty the existing
  // file. Its content is therefore read again below, and its existence is checked after the
  // delete.
  EXPECT_EQ(lfFileOpen(tooLong.c_str(), LF_FILE_WRITE | LF_FILE_TRUNCATE), 16);
  EXPECT_EQ(readAll(folder + fitting), "other file");
  EXPECT_FALSE(lfFileDelete(tooLong.c_str(), false));
  EXPECT_TRUE(lfFileExists((folder + fitting).c_str()));

  // lfFindFiles skips entries whose path does not fit, and gives long ones
  // whole.
  std::string longName(kLfMaxPathLength - (folder + deep).size() + 1, 'n');
  // This path is one character over the limit, so the search below must count the file of x's
  // alone.
  writeFile(deep + longName, "x");
  char(*outputs)[kLfPathCapacity] = new char[4][kLfPathCapacity];
  // Starts at a value the search cannot return with 4 outputs, so a count left unwritten fails the
  // check.
  uint32_t count = 9;
  EXPECT_TRUE(lfFindFiles(deep.c_str(), nullptr, outputs, 4, &count, 0, LF_FIND_FILES));
  ASSERT_EQ(count, 1u);
  // The folder was given relative to Documents, yet the entry comes back as a full path.
  EXPECT_EQ(std::string(outputs[0]), folder + fitting);
  delete[] outputs;
}

TEST_F(UtilitiesTest, AppendWithLimitStartsOver) {
  writeFile("log", "123456");
  // 6 bytes present plus 5 new ones make 11, over the limit of 10, so the old content is dropped
  // and the file starts again with the new bytes. The next append makes 5 + 2 = 7 and is simply
  // added.
  EXPECT_TRUE(lfFileAppend("log", "abcde", 5, 10, false));
  EXPECT_EQ(readAll(documents() + "log"), "abcde");
  EXPECT_TRUE(lfFileAppend("log", "fg", 2, 10, false));
  EXPECT_EQ(readAll(documents() + "log"), "abcdefg");
  // A limit of 0 does not refuse the byte, and the missing file is created. Refused are an append
  // of no bytes and a null name.
  EXPECT_TRUE(lfFileAppend("new", "z", 1, 0, false));
  EXPECT_FALSE(lfFileAppend("new", "z", 0, 0, false));
  EXPECT_FALSE(lfFileAppend(nullptr, "z", 1, 0, false));
}

// A full disk (here a file size limit, in a child process) cuts an append
// short: the file is left as it was before, and one made for it goes.
TEST_F(UtilitiesTest, AnAppendCutShortLeavesTheFileAsItWas) {
  writeFile("queue", "first,");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writing past the size limit raises SIGXFSZ, which would end the process. Ignored, it lets
    // the write fail with an error that lfFileAppend can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Twelve bytes cut both appends partway: "queue" has 6 bytes and room for 6 of the 13 new
    // ones, "fresh" has room for 12 of 13. The limit is set in the child, so the parent's own
    // files are not affected.
    rlimit limit{12, 12};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool grown = lfFileAppend("queue", "second entry,", 13, 0, false);
    const bool made = lfFileAppend("fresh", "a whole entry", 13, 0, false);
    // _exit leaves without running TearDown or destructors. Returning from the test here would let
    // the child's copy of _scratch delete the folder that the parent still has to inspect.
    _exit(!grown && !made ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit status means something only if the child ended by itself and was not killed by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "both appends report their failure";
  EXPECT_EQ(readAll(documents() + "queue"), "first,");
  EXPECT_FALSE(lfFileExists((documents() + "fresh").c_str()));
}

TEST_F(UtilitiesTest, ReadAllRenameDeleteAndDirectories) {
  writeFile("a", "abc");
  char buffer[8];
  uint64_t got = 99;
  // A buffer smaller than the file is no failure: the first 2 of the 3 bytes are delivered and
  // counted.
  EXPECT_TRUE(lfFileReadAll("a", buffer, 2, &got, false));
  EXPECT_EQ(got, 2u);
  // A missing file also succeeds, with a size of 0, so the result does not tell it from an empty
  // one. A buffer size of 0 is what fails.
  EXPECT_TRUE(lfFileReadAll("missing", buffer, 8, &got, false));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(lfFileReadAll("a", buffer, 0, &got, false));

  writeFile("b", "b");
  EXPECT_FALSE(lfFileRename("a", "b", false)) << "the target exists";
  EXPECT_FALSE(lfFileRename("none", "c", false));
  EXPECT_TRUE(lfFileRename("a", "c", false));
  EXPECT_TRUE(lfFileDelete("c", false));
  EXPECT_FALSE(lfFileDelete("c", false));

  EXPECT_TRUE(lfCreateDirectory("x/y/z", false));
  // Missing parents are created along the way, and a folder that exists already counts as success.
  EXPECT_TRUE(lfCreateDirectory("x/y/z", false));
  writeFile("x/file", "1");
  uint32_t count = 0;
  char** names = nullptr;
  // The last argument restricts the list to folders, which leaves out "file". Entries are bare
  // names, not paths, and the list goes back through lfFreeDirectoryList with its count.
  ASSERT_TRUE(lfListDirectory("x", &count, &names, true));
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(names[0], "y");
  lfFreeDirectoryList(names, count);
  ASSERT_TRUE(lfListDirectory("x", &count, &names, false));
  EXPECT_EQ(count, 2u);
  lfFreeDirectoryList(names, count);
  EXPECT_FALSE(lfListDirectory("nowhere", &count, &names, false));
}

TEST_F(UtilitiesTest, FindFilesByPatternRecursionAndOffset) {
  ASSERT_TRUE(lfCreateDirectory("c/sub", false));
  for (const char* name : {"c/a.bin", "c/b.bin", "c/readme", "c/sub/d.bin"}) writeFile(name, "x");
  char outputs[8][kLfPathCapacity];
  uint32_t count = 0;
  // Without the recursive flag c/sub is not entered: a.bin and b.bin match, readme does not.
  // Recursion below adds d.bin, which makes 3.
  lfFindFiles("c", "*.bin", outputs, 8, &count, 0, LF_FIND_FILES);
  EXPECT_EQ(count, 2u);
  lfFindFiles("c", "?.bin", outputs, 8, &count, 0, LF_FIND_FILES | LF_FIND_RECURSIVE);
  EXPECT_EQ(count, 3u);
  lfFindFiles("c", nullptr, outputs, 8, &count, 2, LF_FIND_FILES | LF_FIND_RECURSIVE);
  EXPECT_EQ(count, 2u) << "4 files, the first 2 skipped";
  // The count tells how many entries were stored, not how many exist: with room for one, the 4
  // files give 1.
  lfFindFiles("c", nullptr, outputs, 1, &count, 0, LF_FIND_FILES | LF_FIND_RECURSIVE);
  EXPECT_EQ(count, 1u);
  lfFindFiles((documents() + "c").c_str(), nullptr, outputs, 8, &count, 0, LF_FIND_DIRECTORIES | LF_FIND_ABSOLUTE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::string(outputs[0]), documents() + "c/sub");
}

TEST(OnlineText, CopyCatCompare) {
  char small[4];
  // The size includes the terminator, so 4 bytes hold three characters.
  lfStrCpy("abcdefghij", small, sizeof(small));
  EXPECT_STREQ(small, "abc");
  char buffer[8] = "abc";
  lfStrCat(buffer, "defghij", sizeof(buffer));
  EXPECT_STREQ(buffer, "abcdefg");
  // No terminator within the array: lfStrCat must stop looking for the end at the given size, and
  // then makes room for a terminator by giving up the last character.
  char full[4] = {'a', 'b', 'c', 'd'};
  lfStrCat(full, "x", sizeof(full));
  EXPECT_STREQ(full, "abc") << "a destination already too long is cut";
  struct Case {
    const char* a;
    const char* b;
    int32_t cmp;
    int32_t icmp;
  };
  // Null sorts before a string, and two nulls are equal.
  for (Case c : {Case{"a", "a", 0, 0}, Case{"a", nullptr, 1, 1}, Case{nullptr, "a", -1, -1},
                 Case{nullptr, nullptr, 0, 0}, Case{"ABC", "abd", -1, -1}, Case{"b", "A", 1, 1}}) {
    int32_t cmp = lfStrCmp(c.a, c.b);
    // lfStrCmp promises just the sign, so its result is reduced to -1, 0 or 1 first; lfStrICmp
    // must return exactly those values.
    EXPECT_EQ(cmp < 0 ? -1 : cmp > 0 ? 1 : 0, c.cmp);
    EXPECT_EQ(lfStrICmp(c.a, c.b), c.icmp);
  }
  EXPECT_EQ(lfStrNICmp("HELLO", "help", 3), 0);
  EXPECT_TRUE(lfStrStartsWith("https://x", "https:"));
  EXPECT_FALSE(lfStrStartsWith(nullptr, "a"));
  EXPECT_TRUE(lfStrFits("abc", 4));
  EXPECT_FALSE(lfStrFits("abcd", 4));
  EXPECT_FALSE(lfStrFits("", 0));
  char replaced[12];
  // The whole result "a + b + c + d" has 13 characters. The 12 bytes hold 11 and the terminator,
  // so the cut falls inside the last replacement.
  lfStrReplace("a%20b%20c%20d", "%20", " + ", replaced, sizeof(replaced));
  EXPECT_STREQ(replaced, "a + b + c +");
  lfDecodeSpaces("a%20b", replaced, sizeof(replaced));
  EXPECT_STREQ(replaced, "a b");
}

TEST(OnlineText, FormattingAndNumbers) {
  char buffer[8] = "zzzzzzz";
  // Size 0 writes nothing and returns 0, and a negative size returns -1. When the text is cut, the
  // result is the full length, here 6 for a buffer holding 3 digits, so a result not below the
  // size reveals a cut.
  EXPECT_EQ(lfSnprintf(buffer, 0, "%d", 12345), 0);
  EXPECT_STREQ(buffer, "zzzzzzz");
  EXPECT_EQ(lfSnprintf(buffer, -1, "%d", 1), -1);
  EXPECT_EQ(lfSnprintf(buffer, 4, "%d", 123456), 6);
  EXPECT_STREQ(buffer, "123");
  struct Case {
    const char* text;
    uint32_t offset;
    bool ok;
    uint64_t value;
  };
  // Spaces around the number are accepted; trailing letters, a sign, an empty text and an offset
  // beyond the end are not. The largest 64-bit value passes, while one more overflows and gives
  // false with 0.
  for (Case c : {Case{" 42 ", 0, true, 42}, Case{"id=18446744073709551615", 3, true, UINT64_MAX},
                 Case{"18446744073709551616", 0, false, 0}, Case{"12abc", 0, false, 0}, Case{"", 0, false, 0},
                 Case{"-1", 0, false, 0}, Case{"7", 5, false, 0}}) {
    // Starts as the opposite of the expected flag, so a call that leaves it untouched fails.
    bool ok = !c.ok;
    EXPECT_EQ(lfStrToUInt64(c.text, c.offset, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  char token[16];
  // Besides swapping '+' and '/' for the given characters, it drops the '=' padding.
  base64ToToken("ab+/cd==", token, '-', '_');
  EXPECT_STREQ(token, "ab-_cd");
}

TEST(OnlineText, HexTable) {
  char text[5];
  const uint8_t bytes[] = {0x0A, 0xFF};
  // Two bytes need four digits and a terminator, so 5 is the smallest size that works and 4 is
  // refused with 3.
  EXPECT_EQ(lfHexEncode(bytes, 2, text, 5), 0);
  EXPECT_STREQ(text, "0AFF");
  EXPECT_EQ(lfHexEncode(bytes, 2, text, 4), 3);
  uint8_t out[4];
  struct Case {
    const char* text;
    uint32_t size;
    int32_t result;
  };
  // Decoding takes both letter cases. An odd number of digits, an output too small for the bytes
  // and a character that is no hex digit all give 3; an empty text is valid and needs no room.
  for (Case c : {Case{"0aFf", 2, 0}, Case{"0AF", 4, 3}, Case{"0AFF", 1, 3}, Case{"0G", 4, 3}, Case{"", 0, 0}}) {
    EXPECT_EQ(lfHexDecode(c.text, uint32_t(std::strlen(c.text)), out, c.size), c.result) << c.text;
  }
  // Decoded anew, because the later rows above share the same output buffer.
  lfHexDecode("0aFf", 4, out, 2);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
}

TEST_F(OnlineTest, QuotedUrlsAndJson) {
  EXPECT_TRUE(lfIsHttpUrl("HTTPS://x"));
  EXPECT_FALSE(lfIsHttpUrl("ftp://x"));
  EXPECT_TRUE(lfIsUrl("http%3A//x", false));
  EXPECT_TRUE(lfIsHttpSuccess(204));
  EXPECT_FALSE(lfIsHttpSuccess(300));
  EXPECT_EQ(lfUrlUnescape("a%20b%2F"), "a b/");

  // Text is escaped where a quoted part begins with a full http URL: "httpx" lacks the "://" and
  // ftp is another scheme, so both stay as they are.
  nhString escaped = lfEscapeQuotedUrls("go \"http://a.b/c d\" or \"httpx\" \"ftp://q\"");
  EXPECT_EQ(escaped, "go \"http%3A%2F%2Fa.b%2Fc%20d\" or \"httpx\" \"ftp://q\"");
  EXPECT_EQ(lfUnescapeQuotedUrls(escaped), "go \"http://a.b/c d\" or \"httpx\" \"ftp://q\"");
  const char* open = "see \"http%3A%2F%2Fa";
  EXPECT_EQ(lfUnescapeQuotedUrls(open), open) << "an unterminated quote keeps the text";

  // Null text becomes the JSON string "null", whereas printing a null value gives an empty object.
  cJSON* value = lfJsonCreateString(nullptr);
  EXPECT_EQ(lfJsonPrint(value), "\"null\"");
  lfJsonDelete(value);
  EXPECT_EQ(lfJsonPrint(nullptr), "{}");
  const char* pairs[][2] = {{"name", "a\"b"}, {"none", nullptr}};
  EXPECT_EQ(lfJsonFromKeyValuePairs(pairs, 2), "{\"name\":\"a\\\"b\",\"none\":\"null\"}");
  EXPECT_EQ(lfJsonFromKeyValuePairs(nullptr, 3), "{}");
}

TEST_F(OnlineTest, HardwareClassTable) {
  struct Case {
    const char* machine;
    int32_t index;
    int32_t hardwareClass;
  };
  // A name not in the table, such as "Pixel", gets index 22, one past the last known entry tested,
  // and that index still has a class.
  for (Case c : {Case{"iPhone1,1", 0, 0}, Case{"iPhone2,1", 2, 1}, Case{"iPhone5,1", 6, 3}, Case{"iPod3,1", 9, 1},
                 Case{"iPad1,1", 12, 2}, Case{"iPad2,1", 13, 3}, Case{"i386", 20, 3}, Case{"x86_64", 21, 3},
                 Case{"Pixel", 22, 3}}) {
    EXPECT_EQ(getDeviceModelIndexOf(c.machine), c.index) << c.machine;
    EXPECT_EQ(getHardwareClassOfIndex(c.index), c.hardwareClass) << c.machine;
  }
  PlatformShell::DeviceFacts::setHardwareModelOverride("iPhone2,1");
  EXPECT_EQ(getDeviceModelIndex(), 2);
  EXPECT_EQ(getHardwareClass(), 1);
  PlatformShell::DeviceFacts::setHardwareModelOverride("x86_64");
  nhString machine;
  getMachineName(machine);
  EXPECT_EQ(machine, "x86_64");
  EXPECT_EQ(getDeviceModelIndex(), 21);
  PlatformShell::DeviceFacts::setHardwareModelOverride(nullptr);

  int32_t major = -1, minor = -1, patch = -1;
  splitVersion("6.1", &major, &minor, &patch);
  // A missing patch number must be set to 0: 6 * 100 + 1 * 10 + 0 = 610. Left at its starting -1
  // it would give 609.
  EXPECT_EQ(major * 100 + minor * 10 + patch, 610);
  splitVersion("5.10.3-rc", &major, &minor, &patch);
  // Parts are read as whole numbers, so 10 is not cut to 1, and the patch stops at the first
  // character that is no digit.
  EXPECT_EQ(minor, 10);
  EXPECT_EQ(patch, 3);
  EXPECT_FLOAT_EQ(getMinimumOsVersion(), 5.1f);
  EXPECT_EQ(getMinimumOsVersionString(), "5.1");
}

TEST(OnlineDevice, InstalledApplicationsAndHashes) {
  PlatformShell::UrlSchemes::clear();
  EXPECT_FALSE(isApplicationInstalled(LF_APPLICATION_FRAYMARCH));
  PlatformShell::UrlSchemes::registerScheme("wyldmoorfraymarch://");
  EXPECT_TRUE(lfIsApplicationInstalled(LF_APPLICATION_FRAYMARCH));
  EXPECT_STREQ(getApplicationUrlScheme(8), "wyldmoorfraymarch://");
  // One scheme is registered at this point, so these numbers must be refused because of their own
  // entries and not because the registry is empty.
  for (int32_t none : {0, 7, 9, 10, 11, -1}) EXPECT_FALSE(isApplicationInstalled(none)) << none;
  PlatformShell::UrlSchemes::clear();

  // One-at-a-time of "a": worked by hand from the algorithm.
  uint32_t h = 'a';
  // The first two steps are the mix done per byte, the last three run once at the end. The hash
  // starts at 0, so the single byte makes it 'a', and with no bytes each step leaves 0.
  h += h << 10;
  h ^= h >> 6;
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  EXPECT_EQ(hashBytes("a", 1), h);
  EXPECT_EQ(hashBytes(nullptr, 0), 0u);
}

TEST_F(UtilitiesTest, HashFileAgainstOpenSsl) {
  writeFile("data", "some bytes");
  uint8_t expected[20];
  SHA1(reinterpret_cast<const uint8_t*>("some bytes"), 10, expected);
  uint8_t digest[20];
  // The size goes in as the room available and comes back as the size needed: 19 is refused with 5
  // but set to 20, which lets the same variable serve the next call.
  uint32_t size = 19;
  EXPECT_EQ(hashFile("sha1", (documents() + "data").c_str(), digest, &size), 5);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(hashFile("sha1", (documents() + "data").c_str(), digest, &size), 0);
  EXPECT_EQ(std::memcmp(digest, expected, 20), 0);
  EXPECT_EQ(hashFile("sha1", (documents() + "none").c_str(), digest, &size), 6);
  EXPECT_EQ(hashFile("nohash", (documents() + "data").c_str(), digest, &size), 6);
  EXPECT_EQ(hashFile("sha1", documents().c_str(), digest, &size), 6);  // a folder

  // Files read in many blocks, the last one short or whole (a byte more or
  // less than four blocks), and an empty file.
  for (size_t length : {size_t(0), size_t(64 << 10), size_t((200 << 10) + 7), size_t((256 << 10) - 1),
                        size_t(256 << 10), size_t((256 << 10) + 1), size_t((1 << 20) + 7)}) {
    std::string bytes(length, '\0');
    // Takes bits 24 to 31 of the product, giving 0x00, 0x9E, 0x3C and so on. Bytes vary with their
    // position, so a block skipped, repeated or read out of order changes the digest.
    for (size_t i = 0; i < length; ++i) bytes[i] = char(i * 2654435761u >> 24);
    writeFile("big", bytes);
    SHA1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected);
    size = 20;
    ASSERT_EQ(hashFile("sha1", (documents() + "big").c_str(), digest, &size), 0) << length;
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(std::memcmp(digest, expected, 20), 0) << length;
  }
}

TEST_F(UtilitiesTest, HashFileSeesEachFileAsItIsAtTheCall) {
  struct Kind {
    const char* name;
    const EVP_MD* md;
  } kinds[] = {{"sha1", EVP_sha1()}, {"md5", EVP_md5()}, {"sha256", EVP_sha256()}};
  std::string path = documents() + "f";
  // Compares hashFile with OpenSSL's digest of the bytes the file should hold, for each of the
  // three kinds. It captures path by reference, so assigning path later redirects the check to
  // another file.
  auto check = [&](const std::string& bytes, const std::string& what) {
    for (const Kind& kind : kinds) {
      uint8_t expected[EVP_MAX_MD_SIZE];
      unsigned expectedSize = 0;
      EVP_Digest(bytes.data(), bytes.size(), expected, &expectedSize, kind.md, nullptr);
      uint8_t digest[64];
      uint32_t size = sizeof(digest);
      ASSERT_EQ(hashFile(kind.name, path.c_str(), digest, &size), 0) << kind.name << " " << what;
      ASSERT_EQ(size, expectedSize);
      EXPECT_EQ(std::memcmp(digest, expected, size), 0) << kind.name << " " << what;
    }
  };
  // The seed shifts the sequence, so two seeds give different bytes at the same length.
  auto pattern = [](size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = char((i + seed) * 2654435761u >> 24);
    return bytes;
  };
  // Sizes off the hash's 64-byte block and off a page.
  for (size_t length : {1, 55, 56, 63, 65, 127, 4095, 4097, 100003}) {
    writeFile("f", pattern(length, 0));
    check(pattern(length, 0), std::to_string(length) + " bytes");
  }
  // The same file changed between calls: rewritten in place with other
  // bytes of the same size, grown, then cut short.
  writeFile("f", pattern(70001, 0));
  check(pattern(70001, 0), "before it changes");
  std::string bytes = pattern(70001, 1);
  {
    // Opening for both reading and writing keeps the file and its size, where a plain output
    // stream would empty it first. A digest remembered by path and size would show here as a wrong
    // result.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
  }
  check(bytes, "rewritten in place");
  bytes += pattern(5000, 2);
  std::ofstream(path, std::ios::binary | std::ios::app) << pattern(5000, 2);
  check(bytes, "grown");
  ASSERT_EQ(truncate(path.c_str(), 33), 0);
  check(bytes.substr(0, 33), "cut short");
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  check("", "emptied");
  // A file that is not a regular one is read.
  path = "/dev/null";
  check("", "a device");
}

TEST_F(UtilitiesTest, LocalizedStringsFromTheLoamfastTable) {
  std::string bundle = _scratch.path() + "/bundle";
  ASSERT_TRUE(lfCreateDirectory((bundle + "/Res").c_str(), true));
  // loc_Hello is in the main table alone. loc_Same maps to itself there, so the text expected
  // below can only come from the table in Res. A key found in neither table is returned as it is.
  std::ofstream(bundle + "/Loamfast.strings") << "# texts\nloc_Hello = Hello %s!\nloc_Same = loc_Same\n";
  std::ofstream(bundle + "/Res/Loamfast.strings") << "loc_Same = From the resources\n";
  PlatformBundle::StringsTable::setMainBundleOverride(bundle.c_str());
  // A name of 256 characters is refused with 3.
  EXPECT_EQ(setResourceDirectory(std::string(256, 'r').c_str()), 3);
  EXPECT_EQ(setResourceDirectory("Res"), 0);
  EXPECT_EQ(getLocalizedString("loc_Hello", "you"), "Hello you!");
  EXPECT_EQ(getLocalizedString("loc_Same"), "From the resources");
  EXPECT_EQ(getLocalizedString("loc_Missing"), "loc_Missing");
  setResourceDirectory("Loamfast.framework/Resources");
  PlatformBundle::StringsTable::setMainBundleOverride(nullptr);
}

TEST_F(UtilitiesTest, SecretStoreKeepsItemsEnciphered) {
  std::string folder = _scratch.path() + "/keychain";
  PlatformKeychain::SecretStore::setFolderOverride(folder.c_str());
  std::string account, value;
  EXPECT_FALSE(PlatformKeychain::SecretStore::read("YRMCache", "", &account, &value));
  // The write also creates the folder, which the test never makes itself; both modes are checked
  // below, 0600 for the item and 0700 for the folder.
  ASSERT_TRUE(PlatformKeychain::SecretStore::write("YRMCache", "", "player", "secret-password"));
  ASSERT_TRUE(PlatformKeychain::SecretStore::read("YRMCache", "", &account, &value));
  EXPECT_EQ(account, "player");
  EXPECT_EQ(value, "secret-password");
  // The group is part of an item's identity: the same name under another group is not found.
  EXPECT_FALSE(PlatformKeychain::SecretStore::read("YRMCache", "group", &account, &value));

  std::string path = PlatformKeychain::SecretStore::itemPath("YRMCache", "");
  std::string bytes = readAll(path);
  EXPECT_EQ(bytes.find("secret-password"), std::string::npos) << "never stored in the clear";
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A changed byte or an item copied under another name reads as absent.
  bytes[bytes.size() / 2] ^= 1;
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_FALSE(PlatformKeychain::SecretStore::read("YRMCache", "", &account, &value));
  ASSERT_TRUE(PlatformKeychain::SecretStore::write("Other", "", "a", "b"));
  // The copied bytes are a valid item under "Other", so this read must fail because the item is
  // tied to its name, not because it is damaged.
  std::ofstream(path, std::ios::binary) << readAll(PlatformKeychain::SecretStore::itemPath("Other", ""));
  EXPECT_FALSE(PlatformKeychain::SecretStore::read("YRMCache", "", &account, &value));
  EXPECT_TRUE(PlatformKeychain::SecretStore::remove("YRMCache", ""));
  // Removing an item that is already gone still succeeds.
  EXPECT_TRUE(PlatformKeychain::SecretStore::remove("YRMCache", ""));
  PlatformKeychain::SecretStore::setFolderOverride(nullptr);
}

TEST(OnlineCipher, DesValueCipherAgreesWithItself) {
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t iv[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // Fifteen characters and the terminator fill 16 bytes, two DES blocks of 8. No padding is added,
  // so coded and plain have the same size, and a length of 7, not a whole block, is refused below.
  uint8_t plain[16] = "fifteen bytes!!";
  uint8_t coded[16];
  uint8_t back[16];
  ASSERT_TRUE(encryptValue(key, iv, plain, coded, 16));
  EXPECT_NE(std::memcmp(coded, plain, 16), 0);
  ASSERT_TRUE(decryptValue(key, iv, coded, back, 16));
  EXPECT_EQ(std::memcmp(back, plain, 16), 0);
  EXPECT_FALSE(encryptValue(key, iv, plain, coded, 7));
}

// Reports quote data with what would not print escaped: control bytes
// (tab and line feed kept), DEL, C1 controls and bytes that are no UTF-8;
// well-formed UTF-8 stays.
TEST(EscapeUnprintable, ControlAndBrokenBytesAreEscapedUtf8Stays) {
  // The NUL case passes its length, as the literal alone would end at the first zero. The CSI
  // literal is split because a hex escape would take the following '2' as another digit. That
  // sequence is well-formed UTF-8, yet both its bytes are escaped since it decodes to a control
  // character.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text, 100%", "plain text, 100%"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {"tab\tline\n", "tab\tline\n"},
      {"USE\xAD)", "USE\\xAD)"},                        // a lone continuation byte
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},                  // the C1 control CSI
      {"\xC0\xAF", "\\xC0\\xAF"},                         // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                // a surrogate
      {"cut \xE2\x82", "cut \\xE2\\x82"},                 // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(lfEscapeUnprintable(c.in), c.out) << c.out;
  // With false as the second argument the line feed is escaped too, which keeps the result on one
  // line.
  EXPECT_EQ(lfEscapeUnprintable("two\nlines", false), "two\\x0Alines");
}
