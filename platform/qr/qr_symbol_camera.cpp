/*
 * Draws bytes as a QR symbol into a square luma frame, with libqrencode choosing the modules. Each
 * call replaces the whole frame, starting from a blank one, so a failed call does not leave the
 * previous symbol in view.
 */
#include "platform/qr/qr_symbol_camera.h"

#include <qrencode.h>

namespace PlatformQr {

namespace {
constexpr int kQuietModules = 4;
constexpr int kBlankSize = 64;
}  // namespace

bool QrSymbolCamera::showSymbol(const uint8_t* bytes, size_t length) {
  showNothing();
  if (bytes == nullptr || length == 0 || length > 2953) return false;
  // Version 0 lets the library choose the symbol's size. It returns null when it cannot encode the
  // bytes.
  QRcode* code = QRcode_encodeData(static_cast<int>(length), bytes, 0, QR_ECLEVEL_M);
  if (code == nullptr) return false;
  const int modules = code->width;
  // The quiet zone counts on both sides: 21 modules at scale 4 give (21 + 8) * 4 = 116 pixels.
  const int side = (modules + 2 * kQuietModules) * _scale;
  _frame.width = side;
  _frame.height = side;
  _frame.luma.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 255);
  for (int my = 0; my < modules; ++my) {
    for (int mx = 0; mx < modules; ++mx) {
      // Bit 0 of each module byte: dark.
      if ((code->data[my * modules + mx] & 1) == 0) continue;
      const int x0 = (mx + kQuietModules) * _scale;
      const int y0 = (my + kQuietModules) * _scale;
      for (int y = y0; y < y0 + _scale; ++y) {
        for (int x = x0; x < x0 + _scale; ++x) _frame.luma[static_cast<size_t>(y) * side + x] = 0;
      }
    }
  }
  // The symbol belongs to this function once encoded, and it has been fully copied into the frame
  // by now.
  QRcode_free(code);
  return true;
}

void QrSymbolCamera::showNothing() {
  _frame.width = kBlankSize;
  _frame.height = kBlankSize;
  _frame.luma.assign(static_cast<size_t>(kBlankSize) * kBlankSize, 255);
}

}  // namespace PlatformQr
