/*
 * Connects camera frames to a delegate that receives text. initCapture builds the session and
 * preview, startLiveDecoding opens the gate that captureOutput checks, and decodeImage passes a
 * frame through the decoder and the payload converter. All of it runs synchronously, so the
 * delegate is called before captureOutput returns.
 */
#include "platform/qr/qr_view.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/qr/qr_payload.h"

namespace PlatformQr {

QrView::QrView(const QrRect& frame) : _frame(frame), _qrReader(std::make_unique<QrDecoder>()) {}

void QrView::initCapture(int orientation, const std::string& machineName) {
  auto session = std::make_unique<QrCaptureSession>();
  session->alwaysDiscardsLateFrames = true;
  // The model name is compared with its terminating zero: "iPhone1,2" and
  // nothing longer.
  static const char kOldModel[] = "iPhone1,2";
  // sizeof counts the terminating zero, 10 for these 9 characters. The length test comes first so
  // that memcmp stays inside the string.
  const bool oldModel = machineName.size() + 1 == sizeof(kOldModel) &&
                        std::memcmp(machineName.c_str(), kOldModel, sizeof(kOldModel)) == 0;
  session->pixelFormat = oldModel ? kQrPixelFormat422 : kQrPixelFormat420;
  session->highQualityPreset = true;
  session->hasInput = true;
  session->hasOutput = true;
  // Any earlier session is replaced; the new one has `running` false until startLiveDecoding.
  _captureSession = std::move(session);

  auto layer = std::make_unique<QrPreviewLayer>();
  // The layer is placed in the view's own coordinates, hence the zero origin.
  layer->frame = QrRect{0.0f, 0.0f, _frame.width, _frame.height};
  layer->stretchToFill = true;
  layer->orientation = orientation;
  _prevLayer = std::move(layer);
}

void QrView::startLiveDecoding() {
  _isScanning = true;
  // The scanning flag is set even without a session, and it alone decides whether frames are
  // decoded.
  if (_captureSession != nullptr) _captureSession->running = true;
}

void QrView::stopCapture() {
  _isScanning = false;
  if (_captureSession != nullptr) _captureSession->running = false;
}

void QrView::setOrientation(int orientation) {
  // Counted even when there is no preview to turn.
  ++_animationTransactions;
  if (_prevLayer != nullptr) _prevLayer->orientation = orientation;
}

void QrView::captureOutput(const QrFrame& frame) {
  if (!_isScanning) return;
  decodeImage(frame);
}

// Does not look at the scanning flag, so a direct call decodes while stopped too.
void QrView::decodeImage(const QrFrame& frame) {
  std::vector<uint8_t> rawBytes;
  int modeFlags = 0;
  std::optional<std::vector<uint8_t>> payload = _qrReader->decode(frame, &modeFlags, &rawBytes);
  if (!payload) return;
  const std::string text = qrPayloadToText(payload->data(), payload->size(), modeFlags);
  if (_delegate != nullptr) _delegate->qrCodeFound(text);
}

}  // namespace PlatformQr
