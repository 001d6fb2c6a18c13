/*
 * Checks the record store by comparing what its calls return with the bytes left in the recording
 * medium's in-memory file map. The fixture switches the database on before each test and off
 * afterwards. Tests either write through the setters and inspect the map with stored, or plant
 * bytes in the map and read them with the getters. A result of 0 is success and 1 covers both
 * refusal and a missing record, in which case the output variable keeps its old value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/utils/net/network_database.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/test_memory_context.h"

namespace Utils {
namespace {

using namespace Core;

// Records on "netdb:", which the fixture serves from the recording medium
// (files kept in memory by native path).
class NetworkDatabaseTest : public StorageTest {
 protected:
  void SetUp() override {
    kwtest::ensureMemoryContext();
    StorageTest::SetUp();
    database = kwNetworkDatabase::getInstance();
    ASSERT_NE(database, nullptr);
    database->setActive(true);
  }
  void TearDown() override {
    database->setActive(false);
    StorageTest::TearDown();
  }
  std::string nativeOf(const char* path) {
    kwFilePath* object = context->takePath(path);
    const std::string native = object->getNativePath();
    // The native path has been copied into a std::string by now, so it outlives the path object.
    object->release();
    return native;
  }
  // The stored bytes of a record path, or "<none>".
  std::string stored(const char* path) {
    auto it = kwRecordingDevice::files().find(nativeOf(path));
    return it == kwRecordingDevice::files().end() ? "<none>" : std::string(it->second.begin(), it->second.end());
  }

  kwNetworkDatabase* database = nullptr;
};

TEST_F(NetworkDatabaseTest, IntAndStringRecordsLiveAtTheirPaths) {
  ASSERT_EQ(database->setInt("me", "coins", 0x01020304), 0);
  // Records of "me" lie under "unknown" here, and the integer is stored lowest byte first:
  // 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(stored("netdb:/unknown/coins.int"), std::string("\x04\x03\x02\x01", 4));
  ASSERT_EQ(database->setString("ann", "title", "Queen of hills"), 0);
  EXPECT_EQ(stored("netdb:/ann/title.string"), "Queen of hills");

  int32_t coins = 0;
  EXPECT_EQ(database->getInt("me", "coins", &coins), 0);
  EXPECT_EQ(coins, 0x01020304);
  kwStringRef title;
  EXPECT_EQ(database->getString("ann", "title", &title), 0);
  EXPECT_STREQ(title.c_str(), "Queen of hills");

  EXPECT_EQ(database->removeInt("me", "coins"), 0);
  EXPECT_EQ(stored("netdb:/unknown/coins.int"), "<none>");
  // 99 is a marker: a getter that cleared its output on a missing record would be caught below.
  coins = 99;
  EXPECT_EQ(database->getInt("me", "coins", &coins), 1);
  EXPECT_EQ(coins, 99);
  EXPECT_EQ(database->removeInt("me", "coins"), 1);
  // The int and string records of one key are different files.
  EXPECT_EQ(database->getInt("ann", "title", &coins), 1);
}

TEST_F(NetworkDatabaseTest, RecordSizesAgainstTheReadBuffers) {
  kwRecordingDevice::files()[nativeOf("netdb:/bob/short.int")] = {0x05, 0x01};
  // Starting from -1 matters: if only the two stored bytes were overwritten, the result would be
  // 0xFFFF0105 instead of 0x0105.
  int32_t value = -1;
  EXPECT_EQ(database->getInt("bob", "short", &value), 0);
  EXPECT_EQ(value, 0x0105);  // the missing bytes are 0

  // Five bytes are one more than the integer holds; the record is refused, not cut to its first
  // four.
  kwRecordingDevice::files()[nativeOf("netdb:/bob/long.int")] = {1, 2, 3, 4, 5};
  value = -1;
  EXPECT_EQ(database->getInt("bob", "long", &value), 1);
  EXPECT_EQ(value, -1);

  const std::string full(kwNetworkDatabase::kStringRecordLimit, 'q');
  ASSERT_EQ(database->setString("bob", "full", full.c_str()), 0);
  kwStringRef text;
  EXPECT_EQ(database->getString("bob", "full", &text), 0);
  EXPECT_EQ(std::string(text.c_str()), full);

  // One character over the limit is still stored with result 0; it is the read that refuses it.
  ASSERT_EQ(database->setString("bob", "over", (full + "q").c_str()), 0);
  text.assign("kept");
  EXPECT_EQ(database->getString("bob", "over", &text), 1);
  EXPECT_STREQ(text.c_str(), "kept");
}

TEST_F(NetworkDatabaseTest, NamesThatCouldChangeThePathAreRefused) {
  // This name alone has as many characters as the path capacity, before any directory or extension
  // is added.
  const std::string tooLong(Core::kwFilePathCapacity, 'k');
  const char* badNames[] = {"", "a/b", "a\\b", "..", "x..y", "tab\there", "line\nbreak", "\x7f", tooLong.c_str()};
  for (const char* bad : badNames) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(database->setInt(bad, "key", 1), 1);
    EXPECT_EQ(database->setInt("ann", bad, 1), 1);
    EXPECT_EQ(database->setString(bad, "key", "t"), 1);
    int32_t value = 0;
    EXPECT_EQ(database->getInt("ann", bad, &value), 1);
    EXPECT_EQ(database->removeString(bad, "key"), 1);
  }
  EXPECT_EQ(database->setInt(nullptr, "key", 1), 1);
  EXPECT_TRUE(kwRecordingDevice::files().empty());
}

TEST_F(NetworkDatabaseTest, AnInactiveDatabaseTouchesNoDevice) {
  database->setActive(false);
  int32_t value = 5;
  kwStringRef text;
  EXPECT_EQ(database->setInt("me", "coins", 1), 1);
  EXPECT_EQ(database->setString("me", "t", "x"), 1);
  EXPECT_EQ(database->getInt("me", "coins", &value), 1);
  EXPECT_EQ(database->getString("me", "t", &text), 1);
  EXPECT_EQ(database->removeInt("me", "coins"), 1);
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(kwRecordingDevice::files().empty());
  // The file map would not reveal an attempted read, so the transfer log is checked too.
  EXPECT_TRUE(kwRecordingDevice::transfers().empty());
}

}  // namespace
}  // namespace Utils
