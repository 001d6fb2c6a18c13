/*
 * Exercises a small per-user record store through its script natives and checks the files it
 * leaves behind. The fixture activates the shared database for each of its tests and wipes the
 * test users' folders afterwards. Its call helper reaches a native by index, while record reads
 * the file directly, past the database. A native answers 0 for success and 1 for failure, and a
 * failed read must leave the by-reference argument as it was.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/runtime/platform/statistics.h"
#include "core/utils/net/network_database.h"
#include "script/vm/dotnet_type.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {
namespace {

// The values are the natives' indices in the NetDatabase class, so the order here must follow
// theirs.
enum { kSetInt, kSetString, kGetInt, kGetString, kRemoveInt, kRemoveString };

// The bytes of a record file as written below "netdb:", or "<none>".
std::string record(const std::string& path) {
  std::ifstream in(folder() + "/tmp/" + path, std::ios::binary);
  if (!in) return "<none>";
  // Stream buffer iterators keep whitespace bytes, which a formatted read with >> would skip.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class NetDatabaseBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    database = Utils::kwNetworkDatabase::getInstance();
    ASSERT_NE(database, nullptr);
    database->setActive(true);
      }
  void TearDown() override {
    // The instance outlives the test, so its active state has to be undone here.
    database->setActive(false);
    std::error_code ignored;
    // The user "me" writes below "unknown", hence that folder. The error code overload keeps a
    // failed removal from throwing.
    for (const char* user : {"unknown", "ann", "bob"}) std::filesystem::remove_all(folder() + "/tmp/" + user, ignored);
  }
  int call(int native, std::vector<DotNet::DotNetData> arguments) {
    const DotNet::DotNetData result = callIndex("NetDatabase", native, std::move(arguments));
    EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeI4 | DotNet::kIsSimple);
    return result.getInt();
  }

  Utils::kwNetworkDatabase* database = nullptr;
};

TEST_F(NetDatabaseBindings, IntRecordsOfTheUserMeAreKeptAsUnknown) {
  EXPECT_EQ(call(kSetInt, {str("me"), str("coins"), i4(0x01020304)}), 0);
  // The file is the bare little-endian Int32: 0x01020304 is stored as 04 03 02 01.
  EXPECT_EQ(record("unknown/coins.int"), std::string("\x04\x03\x02\x01", 4));
  DotNet::DotNetData value = i4(-1);
  EXPECT_EQ(call(kGetInt, {str("me"), str("coins"), byRef(&value)}), 0);
  EXPECT_EQ(value.getInt(), 0x01020304);
  DotNet::DotNetData other = i4(77);
  EXPECT_EQ(call(kGetInt, {str("ann"), str("coins"), byRef(&other)}), 1);
  EXPECT_EQ(other.getInt(), 77) << "a failed read leaves the argument";
}

TEST_F(NetDatabaseBindings, StringRecordsAndRemovals) {
  EXPECT_EQ(call(kSetString, {str("ann"), str("tag"), str("abc")}), 0);
  EXPECT_EQ(record("ann/tag.string"), "abc") << "three bytes, no terminator";
  // The same user and key as the string: the .int and .string files are separate records, so
  // removing one must not touch the other.
  EXPECT_EQ(call(kSetInt, {str("ann"), str("tag"), i4(5)}), 0);
  DotNet::DotNetData text = str("old");
  EXPECT_EQ(call(kGetString, {str("ann"), str("tag"), byRef(&text)}), 0);
  EXPECT_EQ(textOf(text), "abc");

  EXPECT_EQ(call(kRemoveInt, {str("ann"), str("tag")}), 0);
  DotNet::DotNetData value = i4(9);
  EXPECT_EQ(call(kGetInt, {str("ann"), str("tag"), byRef(&value)}), 1);
  EXPECT_EQ(value.getInt(), 9);
  text = str("kept?");
  EXPECT_EQ(call(kGetString, {str("ann"), str("tag"), byRef(&text)}), 0) << "the string record stays";
  EXPECT_EQ(textOf(text), "abc");
  EXPECT_EQ(call(kRemoveString, {str("ann"), str("tag")}), 0);
  // Removing what is already gone is a failure, not a silent success.
  EXPECT_EQ(call(kRemoveString, {str("ann"), str("tag")}), 1);
  EXPECT_EQ(record("ann/tag.string"), "<none>");
}

// Users and keys come from scripts: one that would leave the store fails
// and writes nothing.
TEST_F(NetDatabaseBindings, KeysThatLeaveTheStoreFail) {
  // From bob's folder ../x would resolve to tmp/x.int, one level above it.
  EXPECT_EQ(call(kSetInt, {str("bob"), str("../x"), i4(1)}), 1);
  EXPECT_EQ(call(kSetString, {str(".."), str("x"), str("v")}), 1);
  EXPECT_EQ(call(kSetInt, {str(nullptr), str(nullptr), i4(1)}), 1);
  EXPECT_EQ(record("bob/../x.int"), "<none>");
  DotNet::DotNetData value = i4(3);
  EXPECT_EQ(call(kGetInt, {str("bob"), str("../x"), byRef(&value)}), 1);
  EXPECT_EQ(value.getInt(), 3);

  // From script: the library's reference binds by name.
  Program p("NetDbLib");
  p.addNative("NetDatabase");
  const Hgl::TypeTriple string = p.w.classType("System.String");
  const int set = p.addRef("NetDatabase", "set", {string, string, t(Hgl::kI4)}, t(Hgl::kI4));
  Hgl::IlBuilder body(true);
  body.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldarg1).ldcI4(7).call(Hgl::Op::Call, Hgl::Writer::refToken(set), 3, true).ret();
  const int store = p.addStatic("Store", {string, string}, t(Hgl::kI4), body);
  ASSERT_NE(p.load(), nullptr);
  EXPECT_EQ(p.run(store, {str("bob"), str("../x")}).getInt(), 1);
  EXPECT_EQ(p.run(store, {str("bob"), str("gold")}).getInt(), 0);
  // The length is given because the text would otherwise end at its first zero byte.
  EXPECT_EQ(record("bob/gold.int"), std::string("\x07\0\0\0", 4));
}

TEST_F(NetDatabaseBindings, AnInactiveDatabaseFailsEverythingAndKeepsArguments) {
  // Written while active, so that the refused calls have a record they could change; it is read
  // back from disk at the end.
  ASSERT_EQ(call(kSetString, {str("ann"), str("name"), str("Ann")}), 0);
  database->setActive(false);
  DotNet::DotNetData value = i4(12);
  DotNet::DotNetData text = str("mine");
  EXPECT_EQ(call(kSetInt, {str("ann"), str("n"), i4(1)}), 1);
  EXPECT_EQ(call(kSetString, {str("ann"), str("name"), str("Other")}), 1);
  EXPECT_EQ(call(kGetInt, {str("ann"), str("n"), byRef(&value)}), 1);
  EXPECT_EQ(call(kGetString, {str("ann"), str("name"), byRef(&text)}), 1);
  EXPECT_EQ(call(kRemoveInt, {str("ann"), str("n")}), 1);
  EXPECT_EQ(call(kRemoveString, {str("ann"), str("name")}), 1);
  EXPECT_EQ(value.getInt(), 12);
  EXPECT_EQ(textOf(text), "mine");
  EXPECT_EQ(record("ann/name.string"), "Ann");
}

// The statistics natives make sure the context exists and record nothing.
TEST(StatisticBindings, TheNativesTouchTheContextOnly) {
  for (const char* native : {"startTiming_Internal", "endTiming_Internal", "add_Internal", "set_Internal"}) {
    const DotNet::DotNetData result = callNative("kwDotNetStatistic", native, {str("frame"), r4(1.0f)});
    // A result with the flags of a default value shows that the native wrote none.
    EXPECT_EQ(result.getType()._flags, DotNet::DotNetData().getType()._flags) << native << " stores no result";
  }
  EXPECT_NE(Core::kwStatisticContext::getInstance(), nullptr);
}

}  // namespace
}  // namespace kwtest
