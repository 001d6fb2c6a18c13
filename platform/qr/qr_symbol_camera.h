#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/qr/qr_frame.h"

// A camera that films QR symbols: it renders the bytes it is given as a QR
// symbol (the system's QR encoder, 8-bit mode, error correction level M)
// on a white frame, black modules of `scale` pixels, with the standard
// quiet zone of four modules. Without a symbol it films a blank frame.

namespace PlatformQr {

class QrSymbolCamera {
 public:
  explicit QrSymbolCamera(int scale = 4) : _scale(scale > 0 ? scale : 1) { showNothing(); }

  // Puts a symbol holding these bytes in view; false when the encoder
  // refuses them (too long), leaving the view blank.
  bool showSymbol(const uint8_t* bytes, size_t length);
  // Takes the symbol out of view.
  void showNothing();

  // The frame the camera sees now.
  const QrFrame& frame() const { return _frame; }

 private:
  int _scale;
  QrFrame _frame;
};

}  // namespace PlatformQr
