/*
 * Drives the view with frames from a symbol camera and watches what reaches the delegate. A frame
 * goes through the decoder to bytes and through the payload conversion to text, but only between
 * startLiveDecoding and stopCapture; initCapture comes first and sets up the session and the
 * preview layer. The last test calls the decoder alone, mainly with frames it cannot read.
 */
#include "platform/qr/qr_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qr/qr_symbol_camera.h"

namespace PlatformQr {
namespace {

// Keeps the texts in order of arrival, so the size tells how many reports were made.
struct RecordingDelegate : QrViewDelegate {
  std::vector<std::string> texts;
  void qrCodeFound(const std::string& text) override { texts.push_back(text); }
};

TEST(QrView, ASymbolInViewIsReportedOnEveryFrameWhileScanning) {
  QrView view(QrRect{10, 20, 200, 100});
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.initCapture(1, "iPhone4,1");
  EXPECT_FALSE(view.captureSession()->running);

  QrSymbolCamera camera;
  // A real symbol: the decoder gives its bytes, the conversion reads the
  // designator.
  const std::string payload = "caf\xE9\\000026 caf\xC3\xA9";
  ASSERT_TRUE(camera.showSymbol(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  view.captureOutput(camera.frame());  // not scanning yet: dropped
  EXPECT_TRUE(delegate.texts.empty());

  view.startLiveDecoding();
  EXPECT_TRUE(view.captureSession()->running);
  view.captureOutput(camera.frame());
  view.captureOutput(camera.frame());
  // Reports come before captureOutput returns, and a symbol seen twice is not merged into one
  // report.
  ASSERT_EQ(delegate.texts.size(), 2u);
  EXPECT_EQ(delegate.texts[0], "caf\xC3\xA9 caf\xC3\xA9");

  camera.showNothing();
  view.captureOutput(camera.frame());
  EXPECT_EQ(delegate.texts.size(), 2u);

  view.stopCapture();
  EXPECT_FALSE(view.isScanning());
  EXPECT_FALSE(view.captureSession()->running);
  // A readable symbol is in view again, so the unchanged count comes from the stop and not from an
  // empty picture.
  ASSERT_TRUE(camera.showSymbol(reinterpret_cast<const uint8_t*>("x"), 1));
  view.captureOutput(camera.frame());
  EXPECT_EQ(delegate.texts.size(), 2u);
}

TEST(QrView, SessionAndPreviewFollowTheDevice) {
  struct Case {
    const char* machine;
    uint32_t format;
  };
  // Only the exact string iPhone1,2 gives the 422 format: one character more or less already gives
  // 420.
  const Case cases[] = {
      {"iPhone1,2", kQrPixelFormat422}, {"iPhone1,2x", kQrPixelFormat420},
      {"iPhone1,", kQrPixelFormat420},  {"", kQrPixelFormat420},
  };
  for (const Case& c : cases) {
    QrView view(QrRect{0, 0, 320, 240});
    view.initCapture(3, c.machine);
    EXPECT_EQ(view.captureSession()->pixelFormat, c.format) << c.machine;
    EXPECT_TRUE(view.captureSession()->alwaysDiscardsLateFrames);
    EXPECT_TRUE(view.prevLayer()->stretchToFill);
    EXPECT_EQ(view.prevLayer()->frame.width, 320.0f);
    EXPECT_EQ(view.prevLayer()->orientation, 3);
    view.setOrientation(4);
    EXPECT_EQ(view.prevLayer()->orientation, 4);
    EXPECT_EQ(view.animationTransactions(), 1);
  }
}

TEST(QrView, DamagedFramesDecodeToNothing) {
  QrDecoder decoder;
  // The start values, -1 here and three bytes in raw, show that a failed decode still resets both
  // outputs.
  int mode = -1;
  std::vector<uint8_t> raw{1, 2, 3};
  QrFrame frame;
  EXPECT_FALSE(decoder.decode(frame, &mode, &raw).has_value());
  EXPECT_EQ(mode, 0);
  EXPECT_TRUE(raw.empty());
  frame.width = 100;
  frame.height = 100;
  frame.luma.assign(50, 0);  // fewer bytes than the size says
  EXPECT_FALSE(decoder.decode(frame, &mode, &raw).has_value());
  // Noise decodes to nothing, and the same decoder still reads a symbol.
  frame.luma.assign(100 * 100, 0);
  // Takes bits 24 to 31 of the product, so the noise is the same on each run: pixel 0 is 0, pixel
  // 1 is 158 and pixel 2 is 60.
  for (size_t i = 0; i < frame.luma.size(); ++i) frame.luma[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  EXPECT_FALSE(decoder.decode(frame, &mode, &raw).has_value());
  QrSymbolCamera camera(3);
  ASSERT_TRUE(camera.showSymbol(reinterpret_cast<const uint8_t*>("\x00\xFF\x80"), 3));
  const auto payload = decoder.decode(camera.frame(), &mode, &raw);
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(*payload, (std::vector<uint8_t>{0x00, 0xFF, 0x80}));
}

}  // namespace
}  // namespace PlatformQr
