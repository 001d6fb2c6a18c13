#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plinth/tag/tag_key_text.h"
#include "tests/plinth/hex.h"
#include "tests/plinth/tag_image_builder.h"

// The toy commands of the built tool, on test-built tag images.

using namespace PlinthTest;

namespace {

class KwtoolToy : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kwtool_toy_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::string path(const char* name) const { return root + "/" + name; }
  void writeBytes(const char* name, const uint8_t* bytes, size_t length) {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  }
  std::vector<uint8_t> readBytes(const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The exit code; stdout lines in `lines`, stderr in `error`.
  int run(const std::string& arguments, bool withKey = true) {
    const std::string key = withKey ? std::string(" --key-text '") + kKeyText + "'" : std::string();
    const std::string command = std::string(KW_TOOL_PATH) + " toy " + arguments + key + " > " + path("stdout") +
                                " 2> " + path("stderr");
    const int status = std::system(command.c_str());
    lines.clear();
    std::ifstream out(path("stdout"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    std::ifstream err(path("stderr"));
    std::stringstream text;
    text << err.rdbuf();
    error = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string root;
  std::vector<std::string> lines;
  std::string error;
};

}  // namespace

TEST_F(KwtoolToy, ReadPrintsStatusCurrentCopiesAndData) {
  TagImageBuilder b;
  b.writeCopy(0, makeToyData(1), 2);
  b.writeCopy(1, makeToyData(2), 1);
  const TagImage image = b.image();
  writeBytes("tag.bin", image.data(), image.size());
  ASSERT_EQ(run("read " + path("tag.bin")), 0) << error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "status ok");
  EXPECT_EQ(lines[1], "current 0 0");
  const ToyData expected = b.readImage(0, 0);
  EXPECT_EQ(lines[2], "data " + toHex(expected.data(), expected.size()));
}

TEST_F(KwtoolToy, ReadNamesTheFailedCheck) {
  struct Case {
    const char* what;
    TagImageBuilder builder;
    std::vector<std::string> expected;
  };
  TagImageBuilder header;
  header.plain[0][3] ^= 1;
  TagImageBuilder gap;
  gap.writeCopy(0, makeToyData(1), 5);
  gap.writeCopy(1, makeToyData(1), 7);
  TagImageBuilder partB;
  partB.writeCopy(1, makeToyData(1), 1);
  partB.block(1, 8)[0] ^= 1;
  const Case cases[] = {
      {"header", header, {"status checksum-error header -1 -1", "current -1 -1"}},
      {"counters", gap, {"status checksum-error choose_copies 0 -1", "current -1 -1"}},
      {"part B", partB, {"status checksum-error part_b 0 1", "current 1 1"}},
  };
  for (const Case& c : cases) {
    const TagImage image = c.builder.image();
    writeBytes("tag.bin", image.data(), image.size());
    EXPECT_EQ(run("read " + path("tag.bin")), 0) << c.what << ": " << error;
    EXPECT_EQ(lines, c.expected) << c.what;
  }
  // Without the right key text the area headers do not decipher.
  TagImageBuilder good;
  good.writeCopy(0, makeToyData(1), 1);
  good.writeCopy(1, makeToyData(1), 2);
  const TagImage image = good.image();
  writeBytes("tag.bin", image.data(), image.size());
  EXPECT_EQ(run("read " + path("tag.bin"), false), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "status checksum-error choose_copies 0 -1");
}

TEST_F(KwtoolToy, SaveAndResetWriteTheImageTheReaderHolds) {
  const TagImage blank = TagImageBuilder().image();
  writeBytes("tag.bin", blank.data(), blank.size());
  const ToyData data = makeToyData(7);
  writeBytes("data.bin", data.data(), data.size());
  ASSERT_EQ(run("save " + path("tag.bin") + " " + path("data.bin") + " " + path("out.bin")), 0) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "result 0");
  EXPECT_EQ(lines[1], "writes 46 48 49 37 38 40 41 42 44 45 36");
  ASSERT_EQ(run("read " + path("out.bin")), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "current 1 1");
  // The data as saved, apart from the counters, checksums, mask and mark the save sets.
  const std::vector<uint8_t> read = fromHex(lines[2].substr(5));
  ASSERT_EQ(read.size(), 176u);
  for (size_t i = 128; i < 176; ++i) EXPECT_EQ(read[i], data[i]) << i;

  ASSERT_EQ(run("reset " + path("out.bin") + " " + path("blank.bin")), 0) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"result 0", "writes 17 45 8 36"}));
  ASSERT_EQ(run("read " + path("blank.bin")), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "data " + std::string(352, '0'));
}

TEST_F(KwtoolToy, SaveOfADamagedToyIsRefused) {
  TagImageBuilder gap;
  gap.writeCopy(0, makeToyData(1), 5);
  gap.writeCopy(1, makeToyData(1), 7);
  const TagImage image = gap.image();
  writeBytes("tag.bin", image.data(), image.size());
  const ToyData data = makeToyData(7);
  writeBytes("data.bin", data.data(), data.size());
  ASSERT_EQ(run("save " + path("tag.bin") + " " + path("data.bin") + " " + path("out.bin")), 0) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"result 8", "writes"}));
  EXPECT_EQ(readBytes("out.bin"), std::vector<uint8_t>(image.begin(), image.end()));
}

TEST_F(KwtoolToy, BadFilesAndArgumentsEndWithAReason) {
  const std::vector<uint8_t> shortImage(1023, 0);
  writeBytes("short.bin", shortImage.data(), shortImage.size());
  EXPECT_EQ(run("read " + path("short.bin")), 1);
  EXPECT_NE(error.find("not a 1,024-byte tag image"), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
  EXPECT_EQ(run("read " + path("missing.bin")), 1);
  const TagImage blank = TagImageBuilder().image();
  writeBytes("tag.bin", blank.data(), blank.size());
  writeBytes("data.bin", shortImage.data(), 100);
  EXPECT_EQ(run("save " + path("tag.bin") + " " + path("data.bin") + " " + path("out.bin")), 1);
  EXPECT_EQ(run("read " + path("tag.bin") + " --key-text short", false), 1);
  EXPECT_NE(error.find("53 bytes"), std::string::npos);
  EXPECT_EQ(error.find("short"), std::string::npos);  // the text itself is not shown
  EXPECT_EQ(run("frobnicate"), 2);
}

// The key text in hex reads as the plain text does; without any key text
// the placeholder reads on but refuses the reset and leaves the image.
TEST_F(KwtoolToy, KeyTextInHexAndThePlaceholderRefusingAReset) {
  TagImageBuilder b;
  b.writeCopy(0, makeToyData(1), 2);
  const TagImage image = b.image();
  writeBytes("tag.bin", image.data(), image.size());
  ASSERT_EQ(run("read " + path("tag.bin")), 0) << error;
  const std::vector<std::string> plain = lines;
  const std::string hex = toHex(reinterpret_cast<const uint8_t*>(kKeyText), 53);
  ASSERT_EQ(run("read " + path("tag.bin") + " --key-text-hex " + hex, false), 0) << error;
  EXPECT_EQ(lines, plain);
  EXPECT_EQ(run("read " + path("tag.bin") + " --key-text-hex " + hex.substr(0, 104), false), 1);
  EXPECT_NE(error.find("106 hexadecimal digits"), std::string::npos);

  const TagImage placeholder = TagImageBuilder(PlinthTagKeyText::defaultText()).image();
  writeBytes("blank.bin", placeholder.data(), placeholder.size());
  ASSERT_EQ(run("reset " + path("blank.bin") + " " + path("out.bin"), false), 0) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"result 7", "writes"}));
  EXPECT_NE(error.find("placeholder"), std::string::npos);
  EXPECT_EQ(readBytes("out.bin"), std::vector<uint8_t>(placeholder.begin(), placeholder.end()));
}
