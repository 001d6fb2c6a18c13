#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/program/frame_capture.h"

// The capture's writer thread against a presenting thread and the main
// thread handing frames over as the program does: every kept frame reaches
// its own file with its own pixels, in the present's number, and a frame
// that cannot be written fails the capture without losing the others.

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 10;

// A frame as the present reads it back (rows bottom first), its bytes
// made from the present's number and the byte's place.
std::vector<uint8_t> frameOf(long long number) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(number * 31 + static_cast<long long>(i) * 7 + (i >> 5));
  return pixels;
}

// The same frame as a decoded file holds it: rows top first.
std::vector<uint8_t> topFirst(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out;
  const size_t pitch = size_t(kWidth) * 4;
  for (int y = kHeight - 1; y >= 0; --y) out.insert(out.end(), frame.begin() + long(pitch * y), frame.begin() + long(pitch * (y + 1)));
  return out;
}

std::vector<uint8_t> decoded(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  if (image.width != unsigned(kWidth) || image.height != unsigned(kHeight)) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  return pixels;
}

std::string nameOf(long long number) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%05lld.png", number);
  return name;
}

class FrameCaptureThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (std::filesystem::temp_directory_path() / ("frame_capture_threads_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  std::string folder;
};

TEST_F(FrameCaptureThreads, EveryKeptFrameIsWrittenWhileTheNextArePresented) {
  constexpr long long kPresents = 61;
  constexpr long long kEvery = 3;
  constexpr auto kLimit = static_cast<long long>(GameProgram::FrameCapture::kQueueLimit);
  GameProgram::FrameCapture capture(folder, kEvery);
  std::atomic<bool> presented{false};
  std::thread presenter([&] {
    for (long long n = 1; n <= kPresents; ++n) {
      // An empty read-back counts as a present but keeps nothing.
      capture.keep(kWidth, kHeight, n == 9 ? std::vector<uint8_t>() : frameOf(n));
      if (n == 30) std::this_thread::yield();
    }
    presented.store(true, std::memory_order_release);
  });
  // The main thread hands over what is kept, once a frame, reading the
  // count as the summary does.
  long long seen = 0;
  while (!presented.load(std::memory_order_acquire)) {
    EXPECT_TRUE(capture.writePending());
    const long long now = capture.written();
    EXPECT_GE(now, seen);
    seen = now;
  }
  presenter.join();
  // More than the queue holds, handed over at once: the hand-over waits
  // for the writer instead of dropping frames.
  for (long long n = kPresents + 1; n <= kPresents + kLimit * 3 * kEvery; ++n) {
    capture.keep(kWidth, kHeight, frameOf(n));
  }
  ASSERT_TRUE(capture.finish());
  const long long last = kPresents + kLimit * 3 * kEvery;

  std::set<std::string> expected;
  for (long long n = kEvery; n <= last; n += kEvery) {
    if (n == 9) continue;
    expected.insert(nameOf(n));
    EXPECT_EQ(decoded(folder + "/" + nameOf(n)), topFirst(frameOf(n))) << nameOf(n);
  }
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(capture.written(), static_cast<long long>(expected.size()));

  // A later hand-over starts the writer again (the presents count on).
  long long again = 0;
  for (long long n = last + 1; n <= last + kEvery; ++n) {
    capture.keep(kWidth, kHeight, frameOf(n));
    if (n % kEvery == 0) again = n;
  }
  ASSERT_TRUE(capture.writePending());
  ASSERT_TRUE(capture.finish());
  EXPECT_EQ(decoded(folder + "/" + nameOf(again)), topFirst(frameOf(again)));
  EXPECT_EQ(capture.written(), static_cast<long long>(expected.size()) + 1);
}

TEST_F(FrameCaptureThreads, AFrameThatCannotBeWrittenFailsTheCaptureAndTheOthersAreWritten) {
  // A folder where frame 4's file would go: that file cannot be made.
  std::filesystem::create_directories(folder + "/" + nameOf(4));
  GameProgram::FrameCapture capture(folder, 1);
  std::thread presenter([&] {
    for (long long n = 1; n <= 12; ++n) capture.keep(kWidth, kHeight, frameOf(n));
  });
  for (int i = 0; i < 50; ++i) capture.writePending();
  presenter.join();
  EXPECT_FALSE(capture.finish());
  // The failure is reported by the hand-over that follows it or by finish;
  // either way it is not lost, and every other frame is there.
  EXPECT_EQ(capture.written(), 11);
  for (long long n = 1; n <= 12; ++n) {
    if (n == 4) continue;
    EXPECT_EQ(decoded(folder + "/" + nameOf(n)), topFirst(frameOf(n))) << nameOf(n);
  }
  // What stood where frame 4 would go is left as it was.
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + nameOf(4)));
}

}  // namespace
