/*
 * Runs the built tool as a child process and judges it by what a caller sees: exit status,
 * standard output, standard error and the files it leaves. A test writes PNG bytes into a
 * temporary directory, hands the paths to run(), then looks at `lines` and `error`. Both fields
 * hold the latest run only, so a result has to be checked before the next call. The directory is
 * made anew for each test and removed after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gfx/image/png_fixtures.h"

// The image commands of the built tool, on PNG files libpng writes here.

namespace Gfx {
namespace {

class KwtoolImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kwtool_image_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::string path(const char* name) const { return root + "/" + name; }
  void writeBytes(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> readBytes(const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The exit code; stdout lines in `lines`, stderr in `error`.
  int run(const std::string& arguments) {
    const std::string command =
        std::string(KW_TOOL_PATH) + " image " + arguments + " > " + path("stdout") + " 2> " + path("stderr");
    const int status = std::system(command.c_str());
    lines.clear();
    std::ifstream out(path("stdout"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    std::ifstream err(path("stderr"));
    std::stringstream text;
    text << err.rdbuf();
    error = text.str();
    // std::system gives a wait status, not the exit code itself. A shell that did not exit
    // normally becomes -1, a value no test here expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static PngSpec palette(int width, int height) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 4;
    spec.interlaced = true;
    spec.colors(16);
    spec.paletteAlphas = {0, 99};
    spec.noise(11);
    return spec;
  }

  std::string root;
  std::vector<std::string> lines;
  std::string error;
};

TEST_F(KwtoolImage, InfoPrintsSizeFormatAndLevels) {
  writeBytes("p.png", writePngFile(palette(7, 5)));
  ASSERT_EQ(run("info " + path("p.png")), 0) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "7 5 p4_r8g8b8a8 1");
}

TEST_F(KwtoolImage, RawWritesRgbaRowsTopFirst) {
  const std::vector<uint8_t> file = writePngFile(palette(7, 5));
  writeBytes("p.png", file);
  ASSERT_EQ(run("raw " + path("p.png") + " " + path("p.raw")), 0) << error;
  ASSERT_EQ(lines, std::vector<std::string>{"7 5"});
  // The file holds bare pixels without a header, 7 * 5 * 4 = 140 bytes; the size is only on
  // stdout.
  EXPECT_EQ(readBytes("p.raw"), simplifiedRgba(file));
}

TEST_F(KwtoolImage, ConvertSavesThroughTheGraph) {
  PngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  spec.noise(5);
  writeBytes("in.png", writePngFile(spec));
  ASSERT_EQ(run("convert " + path("in.png") + " " + path("out.png") + " r5g6b5"), 0) << error;
  ASSERT_EQ(run("info " + path("out.png")), 0) << error;
  EXPECT_EQ(lines, std::vector<std::string>{"3 2 r8g8b8a8 1"});  // 565 is saved as RGBA
  // Quantised to 565, opaque.
  const std::vector<uint8_t> out = simplifiedRgba(readBytes("out.png"));
  ASSERT_EQ(out.size(), 24u);
  // 565 stores no alpha, so the noise in the input's alpha channel is lost and reads back as 255.
  for (size_t i = 0; i < out.size(); i += 4) EXPECT_EQ(out[i + 3], 255);

  // l8 is a registered format that RGBA has no converter for, and no_such_format is not registered
  // at all. Both end in status 1, so only the message tells them apart.
  ASSERT_EQ(run("convert " + path("in.png") + " " + path("gray.png") + " l8"), 1);
  EXPECT_NE(error.find("cannot be converted to 'l8'"), std::string::npos) << error;
  ASSERT_EQ(run("convert " + path("in.png") + " " + path("x.png") + " no_such_format"), 1);
  EXPECT_NE(error.find("not a registered pixel format"), std::string::npos) << error;
}

TEST_F(KwtoolImage, UnreadableFilesGiveOneLineAndStatusOne) {
  std::vector<uint8_t> broken = writePngFile(palette(8, 8));
  // Cuts the 12-byte IEND chunk and 8 bytes before it. Signature and header stay intact, so this
  // file fails later in reading than text.png does.
  broken.resize(broken.size() - 20);
  writeBytes("broken.png", broken);
  writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'});
  for (const char* name : {"broken.png", "text.png", "missing.png"}) {
    EXPECT_EQ(run("info " + path(name)), 1) << name;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(lines.empty());
  }
  EXPECT_EQ(run("info"), 2);
  // Status 2 is for a wrong command line. The output path is missing here, and that counts before
  // the broken file is noticed, which would give 1.
  EXPECT_EQ(run("raw " + path("broken.png")), 2);
}

TEST_F(KwtoolImage, LargeImagesGetPoolsOfTheirSizeUpToTheLimit) {
  // 2048 x 2048 RGBA: 16 MiB of pixels, more than the Core's Default pool
  // alone holds.
  PngSpec big;
  big.width = 2048;
  big.height = 2048;
  big.rows.resize(big.rowBytes() * big.height);
  for (size_t i = 0; i < big.rows.size(); ++i) big.rows[i] = static_cast<uint8_t>((i / 4096) ^ (i % 7));
  writeBytes("big.png", writePngFile(big));
  ASSERT_EQ(run("info " + path("big.png")), 0) << error;
  EXPECT_EQ(lines, std::vector<std::string>{"2048 2048 r8g8b8a8 1"});
  ASSERT_EQ(run("convert " + path("big.png") + " " + path("small.png") + " r5g6b5"), 0) << error;
  ASSERT_EQ(run("raw " + path("big.png") + " " + path("big.raw")), 0) << error;
  EXPECT_EQ(readBytes("big.raw").size(), 2048u * 2048u * 4u);
  // Beyond the limit the tool says why.
  ASSERT_EQ(run("--memory-limit 64 info " + path("big.png")), 1);
  EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
  // Running out of memory while reading must not be reported as a bad file.
  EXPECT_EQ(error.find("is not a PNG image"), std::string::npos) << error;
  EXPECT_EQ(run("--memory-limit x info " + path("big.png")), 2);
}

}  // namespace
}  // namespace Gfx
