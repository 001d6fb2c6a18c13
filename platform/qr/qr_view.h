#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qr/qr_decoder.h"
#include "platform/qr/qr_frame.h"

// The QR reader's camera view, standing in for the platform's: a view in a
// rectangle of the screen that runs a capture session, shows its preview,
// hands every camera frame to the decoder while scanning and turns each
// decoded payload into text for its delegate.
//
// Frames arrive on the main thread, one at a time: `captureOutput` decodes
// and converts synchronously, so a code that stays in view is reported once
// for every frame in which it decodes, until `stopCapture`.

namespace PlatformQr {

struct QrRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// Pixel formats the session asks of the camera.
constexpr uint32_t kQrPixelFormat422 = 0x32767579u;  // '2vuy', 8-bit 4:2:2 Y'CbCr
constexpr uint32_t kQrPixelFormat420 = 0x34323076u;  // '420v', bi-planar 4:2:0 Y'CbCr, video range

// Receives the text of every decoded symbol.
class QrViewDelegate {
 public:
  virtual ~QrViewDelegate() = default;
  virtual void qrCodeFound(const std::string& text) = 0;
};

// The camera session of a view: what it asked of the camera and whether it
// runs. The camera itself is whoever calls the view's captureOutput.
struct QrCaptureSession {
  uint32_t pixelFormat = 0;
  bool highQualityPreset = false;
  bool alwaysDiscardsLateFrames = false;
  bool hasInput = false;
  bool hasOutput = false;
  bool running = false;
};

// The preview of a session: placed over the view's bounds, stretched to fill.
struct QrPreviewLayer {
  QrRect frame;
  bool stretchToFill = false;
  int orientation = 0;  // the interface orientation number, unchanged
};

class QrView {
 public:
  explicit QrView(const QrRect& frame);

  // Builds the session and the preview for the interface orientation; the
  // pixel format follows the hardware model name (exactly "iPhone1,2": the
  // 4:2:2 format; any other: 4:2:0). The session is not started.
  void initCapture(int orientation, const std::string& machineName);
  // Scanning on, then the session runs; scanning off, then it stops.
  void startLiveDecoding();
  void stopCapture();
  // The preview takes the new orientation (one animation transaction).
  void setOrientation(int orientation);

  // The camera's per-frame delivery: dropped while not scanning.
  void captureOutput(const QrFrame& frame);
  // Decodes one frame; a payload goes to the delegate as text (also when
  // the text is empty).
  void decodeImage(const QrFrame& frame);

  void setDelegate(QrViewDelegate* delegate) { _delegate = delegate; }
  QrViewDelegate* delegate() const { return _delegate; }
  const QrRect& frame() const { return _frame; }
  const QrCaptureSession* captureSession() const { return _captureSession.get(); }
  const QrPreviewLayer* prevLayer() const { return _prevLayer.get(); }
  bool isScanning() const { return _isScanning; }
  // Transactions the preview's orientation changes ran in.
  int animationTransactions() const { return _animationTransactions; }

 private:
  QrRect _frame;
  QrViewDelegate* _delegate = nullptr;  // not retained
  std::unique_ptr<QrCaptureSession> _captureSession;
  std::unique_ptr<QrPreviewLayer> _prevLayer;
  std::unique_ptr<QrDecoder> _qrReader;
  bool _isScanning = false;
  int _animationTransactions = 0;
};

}  // namespace PlatformQr
