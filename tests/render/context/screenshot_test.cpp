/*
 * Checks that a screenshot is named from the clock, written as a PNG with the right pixels, and
 * announced or reported as expected. The fixture redirects the output folder, the clock and the
 * show hook, so each capture lands in a temporary folder under a predictable name. The tests then
 * read the file back, look at the names the hook collected, or search the captured reports for
 * text.
 */
#include "render/context/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/image/image2.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/gfx/image/png_fixtures.h"

namespace Render {
namespace {

bool mentions(const Core::kwReportCapture& capture, const char* text) {
  for (const auto& r : capture.reports()) {
    if (r.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// 2012-03-04 05:06:07 UTC.
time_t fixedClock() { return 1330837567; }

// At namespace scope because the hook is a plain function and cannot reach the fixture; SetUp
// empties it so names don't carry over between tests.
std::vector<std::string> shown;
void recordShow(const char* name, Gfx::kwImage2* image) {
  shown.push_back(name);
  EXPECT_NE(image, nullptr);
}

class Screenshot : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    // File names use local time, so the zone is pinned and tzset() makes it take effect; otherwise
    // the expected 05-06-07 would shift with the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    // The process id keeps test processes running at the same time out of each other's folders.
    folder = std::filesystem::temp_directory_path() / ("screenshot_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    GfxTest::SetUp();
    kwSetScreenshotFolder(folder.c_str());
    kwSetScreenshotClock(&fixedClock);
    kwSetScreenshotShowHook(&recordShow);
    shown.clear();
  }
  void TearDown() override {
    kwSetScreenshotClock(nullptr);
    kwSetScreenshotShowHook(nullptr);
    kwSetScreenshotFolder(nullptr);
    GfxTest::TearDown();
    // Recursive, since one test leaves a directory inside this folder.
    std::filesystem::remove_all(folder);
  }
  // A file that cannot be opened gives an empty vector, not an error.
  std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path folder;
};

TEST_F(Screenshot, NamesComeFromTheLocalClock) {
  EXPECT_STREQ(kwMakeTimestampedFileName("Screenshot", "png").c_str(), "Screenshot_2012-03-04_05-06-07.png");
  EXPECT_STREQ(kwMakeTimestampedFileName("Shot", "jpg").c_str(), "Shot_2012-03-04_05-06-07.jpg");
}

TEST_F(Screenshot, TheSavedFileHoldsThePresentedPixelsAndShowsOnlyWhenAsked) {
  // 3 x 2 pixels as presented (rows bottom first), alpha not kept.
  const std::vector<uint8_t> presented = {10, 20, 30, 0,  40, 50, 60, 128, 70, 80, 90, 255,
                                          1,  2,  3,  4,  5,  6,  7,  8,   9,  10, 11, 12};
  Core::kwStringRef name;
  ASSERT_TRUE(kwCaptureScreenshot(presented.data(), 3, 2, false, &name));
  EXPECT_STREQ(name.c_str(), "Screenshot_2012-03-04_05-06-07.png");
  EXPECT_TRUE(shown.empty()) << "no widgets without show";
  int width = 0, height = 0;
  const std::vector<uint8_t> saved = Gfx::simplifiedRgba(readFile(name.c_str()), &width, &height);
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  ASSERT_EQ(saved.size(), presented.size());
  // The file's rows are top first: the picture stands upright.
  for (size_t i = 0; i < saved.size(); ++i) {
    // A row is 3 pixels of 4 bytes, so 12 bytes.
    const size_t row = i / 12, column = i % 12;
    if (i % 4 == 3) {
      EXPECT_EQ(saved[i], 255) << "opaque";
    } else {
      // Flips the rows: i = 13 is row 1, column 1, and compares with presented[1], which is 20.
      EXPECT_EQ(saved[i], presented[(1 - row) * 12 + column]) << i;
    }
  }
  // The clock stands still, so this capture reuses the first one's name and must succeed although
  // that file exists.
  ASSERT_TRUE(kwCaptureScreenshot(presented.data(), 3, 2, true, nullptr));
  EXPECT_EQ(shown, (std::vector<std::string>{"Screenshot_2012-03-04_05-06-07.png"}));
}

TEST_F(Screenshot, FailuresAreReportedWithTheFileName) {
  Core::kwStringRef name;
  {
    Core::kwReportCapture reports;
    // Show is requested here, so the empty list below proves that a failed capture never calls the
    // hook.
    EXPECT_FALSE(kwCaptureScreenshot(nullptr, 0, 0, true, &name));
    EXPECT_TRUE(mentions(reports, "Screenshot_2012-03-04_05-06-07.png"));
  }
  EXPECT_TRUE(shown.empty());
  // A folder in the file's place: the save fails.
  std::filesystem::create_directories(folder / "Screenshot_2012-03-04_05-06-07.png");
  const uint8_t pixel[4] = {1, 2, 3, 4};
  Core::kwReportCapture reports;
  EXPECT_FALSE(kwCaptureScreenshot(pixel, 1, 1, false, &name));
  EXPECT_TRUE(mentions(reports, "could not be saved"));
  EXPECT_FALSE(kwTakeScreenshot(nullptr, false, nullptr));
}

}  // namespace
}  // namespace Render
