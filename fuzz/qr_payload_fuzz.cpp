// QR payloads through the text conversion: any bytes and mode flags give a
// text, never a crash or a read outside the payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/qr/qr_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PlatformQr::qrSetLogSink([](const char*) {}), true);
  (void)quiet;
  if (size == 0) return 0;
  const int mode = data[0] & 0x0F;
  const std::string text = PlatformQr::qrPayloadToText(data + 1, size - 1, mode);
  // Walk what came back.
  volatile size_t sum = 0;
  for (char c : text) sum = sum + static_cast<unsigned char>(c);
  return 0;
}
