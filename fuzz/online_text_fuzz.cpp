// The online layer's text functions on arbitrary text: the first byte picks
// the function and a buffer size, the rest is the text. Quoted URLs must
// survive an escape and unescape round trip, hex a decode and encode round
// trip, and every result must stay inside its buffer and be terminated.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_text.h"

using namespace loamfast;

namespace {

void checkTerminated(const std::vector<char>& buffer) {
  if (!buffer.empty() && std::memchr(buffer.data(), 0, buffer.size()) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  static bool started = (nhCore::init(true), true);
  (void)started;
  uint32_t choice = data[0] & 7;
  uint32_t bufferSize = data[0] >> 3;  // 0 to 31
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* c = text.c_str();  // up to the first zero byte
  size_t length = std::strlen(c);

  switch (choice) {
    case 0: {  // quoted URLs: escaping, then unescaping gives the text back
      nhString escaped = lfEscapeQuotedUrls(c);
      nhString back = lfUnescapeQuotedUrls(escaped);
      // Only quoted http(s) parts change, and unescaping undoes escaping
      // (unless the text already held a quoted escaped URL, which
      // unescaping decodes as well).
      bool alreadyEscaped = strcasestr(c, "\"http%3a") || strcasestr(c, "\"https%3a");
      if (!alreadyEscaped && std::strcmp(back, c) != 0) std::abort();
      break;
    }
    case 1: {  // unescaping arbitrary text, then using the result
      nhString out = lfUnescapeQuotedUrls(c);
      nhString decoded = lfUrlUnescape(out);
      if (decoded.getLength() > out.getLength()) std::abort();
      break;
    }
    case 2: {  // hex: decode, re-encode, compare ignoring case
      std::vector<uint8_t> bytes(bufferSize);
      if (lfHexDecode(c, uint32_t(length), bytes.data(), bufferSize) == 0) {
        std::vector<char> again(length + 1);
        if (lfHexEncode(bytes.data(), uint32_t(length / 2), again.data(), uint32_t(again.size())) != 0) std::abort();
        if (strncasecmp(again.data(), c, length) != 0) std::abort();
      }
      break;
    }
    case 3: {  // numbers
      bool ok = false;
      uint64_t value = lfStrToUInt64(c, bufferSize, &ok);
      if (!ok && value != 0) std::abort();
      if (ok) {
        std::string printed = std::to_string(value);
        if (text.find(printed) == std::string::npos && printed != "0") std::abort();
      }
      int32_t major, minor, patch;
      splitVersion(c, &major, &minor, &patch);
      if (major < 0 || minor < 0 || patch < 0) std::abort();
      break;
    }
    case 4: {  // tokens
      std::vector<char> token(length + 1);
      base64ToToken(c, token.data(), '-', '_');
      if (std::strlen(token.data()) > length || std::strchr(token.data(), '=')) std::abort();
      break;
    }
    case 5: {  // copies, appends and replacements into small buffers
      std::vector<char> buffer(bufferSize, 'x');
      lfStrCpy(c, buffer.data(), bufferSize);
      checkTerminated(buffer);
      lfStrCat(buffer.data(), c, bufferSize);
      checkTerminated(buffer);
      lfStrReplace(c, "%20", " ", buffer.data(), bufferSize);
      checkTerminated(buffer);
      lfSnprintf(buffer.data(), int32_t(bufferSize), "%s", c);
      checkTerminated(buffer);
      break;
    }
    default: {  // JSON of key-value pairs split at the first '='
      size_t equals = text.find('=');
      std::string key = text.substr(0, equals);
      std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
      const char* pairs[][2] = {{key.c_str(), value.c_str()}, {"second", nullptr}};
      nhString json = lfJsonFromKeyValuePairs(pairs, 2);
      if (json.getLength() < 2 || json.getBuffer()[0] != '{') std::abort();
      break;
    }
  }
  return 0;
}
