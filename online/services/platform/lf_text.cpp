#include "online/services/platform/lf_text.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/sdk/nhMemory/nh_memory.h"

namespace loamfast {

uint32_t lfStrLen(const char* text) { return text ? uint32_t(std::strlen(text)) : 0; }

void lfStrCpy(const char* source, char* destination, uint32_t size) {
  if (!destination || size == 0) return;
  uint32_t length = source ? uint32_t(strnlen(source, size - 1)) : 0;
  if (length) std::memcpy(destination, source, length);
  std::memset(destination + length, 0, size - length);
}

void lfStrCat(char* destination, const char* source, uint32_t size) {
  if (!destination || size == 0) return;
  uint32_t length = uint32_t(strnlen(destination, size));
  if (length >= size) {
    destination[size - 1] = '\0';
    return;
  }
  if (!source) return;
  uint32_t room = size - 1 - length;
  uint32_t add = uint32_t(strnlen(source, room));
  std::memcpy(destination + length, source, add);
  destination[length + add] = '\0';
}

namespace {
int32_t sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }
}  // namespace

int32_t lfStrCmp(const char* a, const char* b) {
  if (a && b) return std::strcmp(a, b);
  return a ? 1 : b ? -1 : 0;
}

int32_t lfStrNCmp(const char* a, const char* b, uint32_t n) {
  if (a && b) return std::strncmp(a, b, n);
  return a ? 1 : b ? -1 : 0;
}

int32_t lfStrICmp(const char* a, const char* b) {
  if (a && b) return sign(strcasecmp(a, b));
  return a ? 1 : b ? -1 : 0;
}

int32_t lfStrNICmp(const char* a, const char* b, uint32_t n) {
  if (a && b) return sign(strncasecmp(a, b, n));
  return a ? 1 : b ? -1 : 0;
}

bool lfStrStartsWith(const char* text, const char* prefix) {
  return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool lfStrFits(const char* text, uint32_t size) { return size != 0 && text && strnlen(text, size) < size; }

const char* lfStrChr(const char* text, int character) { return text ? std::strchr(text, character) : nullptr; }
const char* lfStrRChr(const char* text, int character) { return text ? std::strrchr(text, character) : nullptr; }
const char* lfStrStr(const char* text, const char* pattern) {
  return text && pattern ? std::strstr(text, pattern) : nullptr;
}

void lfStrReplace(const char* text, const char* pattern, const char* replacement, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  if (!text) return;
  size_t patternLength = pattern ? std::strlen(pattern) : 0;
  size_t replacementLength = replacement ? std::strlen(replacement) : 0;
  uint32_t out = 0;
  auto put = [&](const char* from, size_t n) {
    size_t room = size - 1 - out;
    if (n > room) n = room;
    std::memcpy(buffer + out, from, n);
    out += uint32_t(n);
  };
  const char* p = text;
  while (*p && out < size - 1) {
    if (patternLength && std::strncmp(p, pattern, patternLength) == 0) {
      put(replacement ? replacement : "", replacementLength);
      p += patternLength;
    } else {
      put(p, 1);
      ++p;
    }
  }
  buffer[out] = '\0';
}

void lfStrToLower(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

double lfStrToDouble(const char* text, char** end) { return text ? std::strtod(text, end) : 0.0; }
unsigned long lfStrToULong(const char* text, char** end, int base) { return text ? std::strtoul(text, end, base) : 0; }

uint64_t lfStrToUInt64(const char* text, uint32_t offset, bool* success) {
  if (success) *success = false;
  if (!text) return 0;
  if (offset > std::strlen(text)) return 0;
  const char* p = text + offset;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    uint64_t digit = uint64_t(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
    ++p;
  }
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p) return 0;
  if (success) *success = true;
  return value;
}

int32_t lfVsnprintf(bool terminate, char* buffer, int32_t size, const char* format, va_list arguments) {
  (void)terminate;  // vsnprintf always terminates
  if (size < 0) return -1;
  if (size == 0 || !buffer || !format) return 0;
  return int32_t(std::vsnprintf(buffer, size_t(size), format, arguments));
}

int32_t lfSnprintf(char* buffer, int32_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t n = lfVsnprintf(true, buffer, size, format, arguments);
  va_end(arguments);
  return n;
}

uint32_t lfStrftime(char* buffer, uint32_t size, const char* format, const struct tm* time) {
  if (!buffer || size == 0 || !format || !time) return 0;
  return uint32_t(std::strftime(buffer, size, format, time));
}

void base64ToToken(const char* base64, char* output, char plusReplacement, char slashReplacement) {
  if (!output) return;
  uint32_t out = 0;
  for (const char* p = base64; p && *p && *p != '='; ++p) {
    output[out++] = *p == '+' ? plusReplacement : *p == '/' ? slashReplacement : *p;
  }
  output[out] = '\0';
}

int32_t lfHexEncode(const uint8_t* data, uint32_t length, char* buffer, uint32_t size) {
  if (!buffer || (!data && length) || uint64_t(size) < 2 * uint64_t(length) + 1) return 3;
  static const char* digits = "0123456789ABCDEF";
  for (uint32_t i = 0; i < length; ++i) {
    buffer[2 * i] = digits[data[i] >> 4];
    buffer[2 * i + 1] = digits[data[i] & 15];
  }
  buffer[2 * length] = '\0';
  return 0;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int32_t lfHexDecode(const char* text, uint32_t length, uint8_t* buffer, uint32_t size) {
  if (!text || !buffer || (length & 1) || size < length / 2) return 3;
  for (uint32_t i = 0; i < length; i += 2) {
    int high = hexValue(text[i]);
    int low = high < 0 ? -1 : hexValue(text[i + 1]);
    if (high < 0 || low < 0) return 3;
    buffer[i / 2] = uint8_t(high << 4 | low);
  }
  return 0;
}

bool lfIsHttpUrl(const char* text) {
  return text && (strncasecmp(text, "http:", 5) == 0 || strncasecmp(text, "https:", 6) == 0);
}

bool lfIsUrl(const char* text, bool plain) {
  if (plain) return lfIsHttpUrl(text);
  return text && (strncasecmp(text, "http%3A", 7) == 0 || strncasecmp(text, "https%3A", 8) == 0);
}

bool lfIsHttpSuccess(int32_t code) { return code >= 200 && code < 300; }

namespace {

// Percent-encoding or -decoding of n bytes through libcurl (no handle).
std::string curlCoded(const char* text, size_t n, bool escape) {
  if (n == 0) return "";
  if (n > size_t(INT32_MAX)) return "";
  std::string out;
  if (escape) {
    char* coded = curl_easy_escape(nullptr, text, int(n));
    if (coded) out = coded;
    curl_free(coded);
  } else {
    int length = 0;
    char* coded = curl_easy_unescape(nullptr, text, int(n), &length);
    if (coded) out.assign(coded, size_t(length));
    curl_free(coded);
  }
  return out;
}

nhString quotedUrls(const char* text, bool escape) {
  if (!text) return nhString();
  std::string out;
  size_t n = std::strlen(text);
  out.reserve(n + n / 2);
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '"' && strncasecmp(text + i + 1, "http", 4) == 0) {
      const char* start = text + i + 1;
      bool qualifies = escape ? lfIsUrl(start, true) : lfIsUrl(start, false);
      if (!qualifies) {
        out += c;
        ++i;
        continue;
      }
      const char* close = std::strchr(start, '"');
      if (!close) break;  // no closing quote: the rest stays as it is
      std::string coded = curlCoded(start, size_t(close - start), escape);
      // A decoded zero byte would end the text early: kept encoded instead.
      if (!escape && coded.find('\0') != std::string::npos) coded.assign(start, size_t(close - start));
      out += '"';
      out += coded;
      out += '"';
      i = size_t(close - text) + 1;
      continue;
    }
    out += c;
    ++i;
  }
  out.append(text + i, n - i);
  return nhString(out.c_str());
}

}  // namespace

nhString lfUrlUnescape(const char* text) {
  if (!text) return nhString();
  std::string decoded = curlCoded(text, std::strlen(text), false);
  return nhString(decoded.c_str());
}

nhString lfEscapeQuotedUrls(const char* text) { return quotedUrls(text, true); }
nhString lfUnescapeQuotedUrls(const char* text) { return quotedUrls(text, false); }

void lfDecodeSpaces(const char* text, char* buffer, uint32_t size) { lfStrReplace(text, "%20", " ", buffer, size); }

namespace {

void* jsonAllocate(size_t size) { return nhMemory::allocate(size); }
void jsonFree(void* pointer) { nhMemory::deallocate(pointer); }

}  // namespace

void lfJsonUseSdkMemory() {
  cJSON_Hooks hooks{jsonAllocate, jsonFree};
  cJSON_InitHooks(&hooks);
}

cJSON* lfJsonCreateString(const char* text) {
  lfJsonUseSdkMemory();
  return cJSON_CreateString(text ? text : "null");
}

void lfJsonDelete(cJSON* value) {
  lfJsonUseSdkMemory();
  cJSON_Delete(value);
}

cJSON* lfJsonParse(const char* text, uint32_t length) {
  if (!text || length == 0) return nullptr;
  lfJsonUseSdkMemory();
  return cJSON_ParseWithLength(text, length);
}

nhString lfJsonPrint(const cJSON* value) {
  lfJsonUseSdkMemory();
  char* printed = value ? cJSON_PrintUnformatted(value) : nullptr;
  if (!printed) return nhString("{}");
  nhString text(printed);
  cJSON_free(printed);
  return text;
}

nhString lfJsonFromKeyValuePairs(const char* const (*pairs)[2], uint32_t count) {
  if (!pairs || count == 0) return nhString("{}");
  lfJsonUseSdkMemory();
  cJSON* object = cJSON_CreateObject();
  if (!object) return nhString("{}");
  for (uint32_t i = 0; i < count; ++i) {
    const char* key = pairs[i][0] ? pairs[i][0] : "";
    cJSON_AddItemToObject(object, key, cJSON_CreateString(pairs[i][1] ? pairs[i][1] : "null"));
  }
  nhString text = lfJsonPrint(object);
  cJSON_Delete(object);
  return text;
}

std::string lfEscapeUnprintable(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool kept = (c >= 0x20 && c != 0x7F) || c == '\t' || (c == '\n' && keepLineFeeds);
      if (kept) {
        out.push_back(static_cast<char>(c));
      } else {
        escape(c);
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence (no overlong form, surrogate or C1
    // control) stays whole.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length != 0 && i + length <= text.size()) {
      uint32_t code = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
      for (size_t k = 1; k < length && length != 0; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) length = 0;
        code = (code << 6) | (next & 0x3Fu);
      }
      const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      if (length != 0 && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
          !(code >= 0x80 && code <= 0x9F)) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    escape(c);
    ++i;
  }
  return out;
}

}  // namespace loamfast
