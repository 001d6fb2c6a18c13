/*
 * Finds a QR symbol in an 8-bit luma frame with ZBar and returns its bytes unconverted. One
 * scanner is set up in the constructor, reused by every decode call and destroyed with the object.
 * If it could not be created, decode returns none.
 */
#include "platform/qr/qr_decoder.h"

#include <zbar.h>

using namespace zbar;

namespace PlatformQr {

QrDecoder::QrDecoder() : _scanner(zbar_image_scanner_create()) {
  if (_scanner == nullptr) return;
  // ZBAR_NONE addresses every symbology, so this must come before QR is enabled, or it would
  // switch QR off again.
  zbar_image_scanner_set_config(_scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(_scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(_scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
}

QrDecoder::~QrDecoder() {
  if (_scanner != nullptr) zbar_image_scanner_destroy(_scanner);
}

std::optional<std::vector<uint8_t>> QrDecoder::decode(const QrFrame& frame, int* modeFlags,
                                                      std::vector<uint8_t>* rawBytes) {
  // Both outputs are reset before the early returns, so they hold 0 and empty on failure too.
  if (modeFlags != nullptr) *modeFlags = 0;
  if (rawBytes != nullptr) rawBytes->clear();
  if (_scanner == nullptr || frame.width <= 0 || frame.height <= 0) return std::nullopt;
  // The image borrows these bytes, so a short buffer would be read past its end. The casts keep
  // the product from overflowing int.
  if (frame.luma.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) return std::nullopt;

  zbar_image_t* image = zbar_image_create();
  if (image == nullptr) return std::nullopt;
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height));
  // The frame outlives the image: no copy, and no cleanup of the bytes.
  zbar_image_set_data(image, frame.luma.data(), frame.luma.size(), nullptr);

  std::optional<std::vector<uint8_t>> payload;
  if (zbar_scan_image(_scanner, image) > 0) {
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
         symbol = zbar_symbol_next(symbol)) {
      if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
      const auto* data = reinterpret_cast<const uint8_t*>(zbar_symbol_get_data(symbol));
      const unsigned length = zbar_symbol_get_data_length(symbol);
      // The symbol's data belongs to the image, so it is copied out before the image is destroyed.
      payload.emplace(data, data + length);
      break;
    }
  }
  zbar_image_destroy(image);
  return payload;
}

}  // namespace PlatformQr
