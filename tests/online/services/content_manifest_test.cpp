#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "online/content/content_manifest.h"
#include "online/services/tasks/network_task_manager.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

struct Row {
  std::string fileId, group, remote, cache;
  int64_t policy, size, filePriority, groupPriority;
};

std::string manifestOf(const std::string& groups, const std::string& platform = "ios=\"true\"",
                       const std::string& version = "1") {
  return "<?xml version=\"1.0\"?>\n<manifest formatVersion=\"" + version +
         "\" contentVersion=\"3\" name=\"m\">\n<platform " + platform + ">\n" + groups + "</platform>\n</manifest>\n";
}

class ManifestTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = open();
  }
  uint32_t parse(const std::string& text, const char* name = "m1") {
    uint32_t rows = 0;
    lfParseContentManifestBytes(*store, name, text.data(), text.size(), &rows);
    return rows;
  }
  // The table as a second connection reads it, in file-id order.
  std::vector<Row> rows() {
    std::vector<Row> out;
    sqlite3* db = nullptr;
    sqlite3_open(mainPath().c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FileID, ContentGroup, RemoteFileName, CacheFileName, DownloadPolicy, FileSize, "
                       "FileDownloadPriority, GroupDownloadPriority FROM ContentManifest ORDER BY FileID",
                       -1, &s, nullptr);
    auto text = [&](int i) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return std::string(t ? t : "");
    };
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      out.push_back(Row{text(0), text(1), text(2), text(3), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5),
                        sqlite3_column_int64(s, 6), sqlite3_column_int64(s, 7)});
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
  lfKeyValueStore* store = nullptr;
};

const char* kOneGroup =
    "<content_group download_policy=\"required\" name=\"base\" version=\"2\" group_priority=\"4\">"
    "<file name=\"a\" priority=\"12abc\" size=\"1000\">https://cdn.example.net/c/a.bin</file>"
    "</content_group>\n";

TEST_F(ManifestTest, AFileBecomesARowWithItsCachePathAndPriorities) {
  ASSERT_EQ(parse(manifestOf(kOneGroup)), 1u);
  std::vector<Row> table = rows();
  ASSERT_EQ(table.size(), 1u);
  const Row& r = table[0];
  EXPECT_EQ(r.fileId, "a");
  EXPECT_EQ(r.group, "base");
  EXPECT_EQ(r.remote, "https://cdn.example.net/c/a.bin");
  EXPECT_EQ(r.cache, documents() + "DownloadCache/c/a.bin");
  EXPECT_EQ(r.policy, 1);
  EXPECT_EQ(r.size, 1000);
  EXPECT_EQ(r.filePriority, 12);  // a decimal scan
  EXPECT_EQ(r.groupPriority, 4);
  // A second read of the same manifest replaces the row.
  EXPECT_EQ(parse(manifestOf(kOneGroup)), 1u);
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ManifestTest, VersionAndPlatformDecideWhetherFilesAreRead) {
  struct Case {
    const char* version;
    const char* platform;
    uint32_t rows;
  } cases[] = {
      {"1", "ios=\"true\"", 1},   {"1.0", "ios=\"true\"", 1}, {"2", "ios=\"true\"", 0},
      {"", "ios=\"true\"", 0},    {"one", "ios=\"true\"", 0}, {"1", "ios=\"YES\"", 1},
      {"1", "ios=\"1\"", 1},      {"1", "ios=\"TrUe\"", 1},   {"1", "ios=\"yep\"", 0},
      {"1", "ios=\"false\"", 0},  {"1", "", 0},
  };
  for (const Case& c : cases) {
    store->resetContentManifest();
    EXPECT_EQ(parse(manifestOf(kOneGroup, c.platform, c.version)), c.rows) << c.version << " " << c.platform;
    EXPECT_EQ(rows().size(), c.rows);
  }
}

TEST_F(ManifestTest, OnlyTheFirstPlatformIsLookedAt) {
  std::string text =
      "<manifest formatVersion=\"1\"><platform ios=\"false\"/><platform ios=\"true\">" + std::string(kOneGroup) +
      "</platform></manifest>";
  EXPECT_EQ(parse(text), 0u);
  EXPECT_TRUE(rows().empty());
}

TEST_F(ManifestTest, EveryGroupIsReadAndPoliciesMatchExactly) {
  std::string groups =
      "<content_group download_policy=\"on-demand\" name=\"g1\"><file name=\"f1\">x/1</file></content_group>"
      "<other/>"
      "<content_group download_policy=\"Required\" name=\"g2\"><file name=\"f2\">x/2</file></content_group>"
      "<content_group download_policy=\"lazy\" name=\"g3\"><note/><file name=\"f3\">x/3</file></content_group>"
      "<content_group download_policy=\"r\"><file name=\"f4\">x/4</file></content_group>";
  EXPECT_EQ(parse(manifestOf(groups)), 4u);
  std::vector<Row> table = rows();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].policy, 3);
  EXPECT_EQ(table[1].policy, 0);  // letter case matters
  EXPECT_EQ(table[2].policy, 2);
  EXPECT_EQ(table[3].policy, 0);
  EXPECT_EQ(table[3].group, "");
  EXPECT_EQ(table[0].groupPriority, 0);
}

TEST_F(ManifestTest, ANamelessFileEndsItsGroupKeepingEarlierRows) {
  std::string groups =
      "<content_group name=\"g\"><file name=\"f1\">x/1</file><file size=\"5\">x/2</file>"
      "<file name=\"f3\">x/3</file></content_group>"
      "<content_group name=\"h\"><file name=\"\">x/4</file><file name=\"f5\">x/5</file></content_group>"
      "<content_group name=\"i\"><file name=\"f6\">x/6</file></content_group>";
  EXPECT_EQ(parse(manifestOf(groups)), 2u);
  std::vector<Row> table = rows();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].fileId, "f1");
  EXPECT_EQ(table[1].fileId, "f6");
}

TEST_F(ManifestTest, SizesKeepSixtyFourBits) {
  struct Case {
    const char* size;
    uint64_t expected;
  } cases[] = {
      {"6442450944", 6442450944ull},  // above 32 bits
      {"", 0},
      {"abc", 0},
      {"18446744073709551615", UINT64_MAX},
      {"99999999999999999999999", UINT64_MAX},  // past 64 bits: the largest
  };
  for (const Case& c : cases) {
    store->resetContentManifest();
    std::string group = std::string("<content_group name=\"g\"><file name=\"f\" size=\"") + c.size +
                        "\">x/f</file></content_group>";
    ASSERT_EQ(parse(manifestOf(group)), 1u) << c.size;
    lfManifestEntry entry{};
    uint32_t count = 0;
    ASSERT_EQ(store->queryManifestEntries("m1", nullptr, nullptr, 0, 0, &entry, 1, &count, 0), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entry.fileSize, c.expected) << c.size;
  }
}

TEST_F(ManifestTest, DamagedManifestsGiveNoRowsAndTheirReport) {
  const std::string cases[] = {
      "",
      "<manifest formatVersion=\"1\"><platform ios=\"true\"><content_group>",  // cut short
      "not xml at all",
      "<manifest><platform ios=\"true\">" + std::string(kOneGroup) + "</platform></manifest>",  // no version
      "<root>" + manifestOf(kOneGroup).substr(22) + "</root>",  // the manifest is not the root
      std::string(5000, '<'),
      [] {  // nested far deeper than any manifest
        std::string deep;
        for (int i = 0; i < 100000; ++i) deep += "<a>";
        return deep;
      }(),
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(parse(text), 0u) << text.substr(0, 40);
  }
  EXPECT_TRUE(rows().empty());
}

TEST_F(ManifestTest, RemoteNamesLeavingTheCacheGetNoCachePath) {
  std::string groups =
      "<content_group name=\"g\"><file name=\"up\">../../etc/passwd</file>"
      "<file name=\"abs\">/etc/passwd</file><file name=\"empty\"></file>"
      "<file name=\"ok\">sub/ok.bin</file></content_group>";
  EXPECT_EQ(parse(manifestOf(groups)), 4u);
  for (const Row& r : rows()) {
    if (r.fileId == "ok") {
      EXPECT_EQ(r.cache, documents() + "DownloadCache/sub/ok.bin");
    } else {
      EXPECT_EQ(r.cache, "") << r.fileId;
    }
  }
}

TEST_F(ManifestTest, ThousandsOfRowsAreAllStored) {
  // Runs of rows in one folder, the folder changing between runs and
  // coming back; a link in a file's place in a folder already checked.
  std::string cache = documents() + "DownloadCache/";
  ASSERT_TRUE(lfCreateDirectory((cache + "d").c_str(), true));
  ASSERT_EQ(symlink("/tmp/escape", (cache + "d/7.bin").c_str()), 0);
  auto folderOf = [](int i) { return std::string((i / 500) % 2 ? "e/" : "d/"); };
  std::string groups = "<content_group name=\"g\" download_policy=\"lazy\">";
  for (int i = 0; i < 3000; ++i) {
    groups += "<file name=\"f" + std::to_string(i) + "\" size=\"" + std::to_string(i) + "\">" + folderOf(i) +
              std::to_string(i) + ".bin</file>";
  }
  groups += "</content_group>";
  EXPECT_EQ(parse(manifestOf(groups)), 3000u);
  std::vector<Row> table = rows();
  ASSERT_EQ(table.size(), 3000u);
  for (const Row& r : table) {
    int i = std::stoi(r.fileId.substr(1));
    std::string remote = folderOf(i) + std::to_string(i) + ".bin";
    EXPECT_EQ(r.remote, remote);
    EXPECT_EQ(r.cache, i == 7 ? "" : cache + remote) << r.fileId;
    EXPECT_EQ(r.group, "g");
    EXPECT_EQ(r.size, i);
  }
}

TEST_F(ManifestTest, PrioritiesReadAsADecimalScanReadsThem) {
  const char* texts[] = {"7",  " 12", "\t-3", "+5", "-", "x9", "0x1F", "3.9", "2147483647", "2147483648",
                         "-2147483649", "99999999999", "99999999999999999999", "", " "};
  std::string groups;
  for (size_t i = 0; i < std::size(texts); ++i) {
    groups += "<content_group name=\"g" + std::to_string(i) + "\" group_priority=\"" + texts[i] +
              "\"><file name=\"f" + std::to_string(i) + "\" priority=\"" + texts[i] + "\">x/" + std::to_string(i) +
              "</file></content_group>";
  }
  ASSERT_EQ(parse(manifestOf(groups)), std::size(texts));
  for (const Row& r : rows()) {
    const char* text = texts[std::stoul(r.fileId.substr(1))];
    int expected = 0;
    if (std::sscanf(text, "%d", &expected) != 1) expected = 0;
    EXPECT_EQ(r.filePriority, expected) << '"' << text << '"';
    EXPECT_EQ(r.groupPriority, expected) << '"' << text << '"';
  }
}

TEST_F(ManifestTest, TheTaskReadsTheCachedFileUpToTheSizeCap) {
  std::string path = documents() + "manifest_" + std::to_string(::getpid()) + ".xml";
  std::string text = manifestOf(kOneGroup);
  std::ofstream(path, std::ios::binary) << text;

  auto run = [&](const std::string& file) {
    nhReference<lfContentDeploymentTaskParseManifest> task = nhNew<lfContentDeploymentTaskParseManifest>();
    task->_manifestName = "m1";
    task->_manifestPath = file.c_str();
    lfNetworkTaskManager manager;
    manager.addTask(task.get());
    while (manager.update()) {
    }
    return task->getCompletedSuccessfully();
  };
  EXPECT_TRUE(run(path));
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_FALSE(run(path + ".missing"));

  store->resetContentManifest();
  lfContentManifestSettings small;
  small.maxManifestBytes = text.size() - 1;
  lfSetContentManifestSettings(small);
  EXPECT_FALSE(run(path));
  lfSetContentManifestSettings(lfContentManifestSettings{});
  EXPECT_TRUE(rows().empty());

  std::ofstream(path, std::ios::binary | std::ios::trunc);
  EXPECT_FALSE(run(path));  // an empty file
  std::remove(path.c_str());
}

}  // namespace
