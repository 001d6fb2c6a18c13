#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qr/qr_frame.h"

// The QR-code decoder behind the reader's view: one operation, decode one
// frame. It stands on the system's bar-code library in binary mode, so the
// payload comes as the symbol's bytes, without any conversion to text.
//
// That library reports no mode of the symbol's segments, so the mode flags
// are always 0: a symbol written in the Kanji mode is not told apart, and
// its first segment is read as UTF-8 (then Shift JIS by the fallback).

namespace zbar {
struct zbar_image_scanner_s;
}

namespace PlatformQr {

class QrDecoder {
 public:
  QrDecoder();
  ~QrDecoder();
  QrDecoder(const QrDecoder&) = delete;
  QrDecoder& operator=(const QrDecoder&) = delete;

  // The payload of the first QR symbol found in the frame, or none. The
  // mode flags go to `modeFlags`; `rawBytes` is the caller's buffer for raw
  // bytes (left empty). A frame whose size does not match its bytes gives
  // none.
  std::optional<std::vector<uint8_t>> decode(const QrFrame& frame, int* modeFlags, std::vector<uint8_t>* rawBytes);

 private:
  zbar::zbar_image_scanner_s* _scanner = nullptr;
};

}  // namespace PlatformQr
