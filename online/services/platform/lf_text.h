#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "online/sdk/nhContainers/nh_string.h"

struct cJSON;

namespace loamfast {

// Null-safe text functions with the online layer's buffer conventions: a
// size is the whole buffer, terminator included; nothing is written beyond
// it and a non-empty buffer is always terminated. Number texts use the C
// locale.

uint32_t lfStrLen(const char* text);
void lfStrCpy(const char* source, char* destination, uint32_t size);
void lfStrCat(char* destination, const char* source, uint32_t size);
int32_t lfStrCmp(const char* a, const char* b);
int32_t lfStrNCmp(const char* a, const char* b, uint32_t n);
int32_t lfStrICmp(const char* a, const char* b);
int32_t lfStrNICmp(const char* a, const char* b, uint32_t n);
bool lfStrStartsWith(const char* text, const char* prefix);
bool lfStrFits(const char* text, uint32_t size);
const char* lfStrChr(const char* text, int character);
const char* lfStrRChr(const char* text, int character);
const char* lfStrStr(const char* text, const char* pattern);
void lfStrReplace(const char* text, const char* pattern, const char* replacement, char* buffer, uint32_t size);
void lfStrToLower(char* text);
double lfStrToDouble(const char* text, char** end);
unsigned long lfStrToULong(const char* text, char** end, int base);
// One unsigned decimal number, white space around it allowed, nothing else:
// 0 and success false otherwise (also on overflow).
uint64_t lfStrToUInt64(const char* text, uint32_t offset, bool* success);
int32_t lfSnprintf(char* buffer, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t lfVsnprintf(bool terminate, char* buffer, int32_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 4, 0)));
uint32_t lfStrftime(char* buffer, uint32_t size, const char* format, const struct tm* time);
// Copies a Base64 text replacing '+' and '/'; the output ends at the first
// '='. The output needs room for the text.
void base64ToToken(const char* base64, char* output, char plusReplacement, char slashReplacement);

// 3 when size < 2 x length + 1, else 0 with upper-case digits.
int32_t lfHexEncode(const uint8_t* data, uint32_t length, char* buffer, uint32_t size);
// 3 for an odd length, a buffer under length / 2 or a non-hex character.
int32_t lfHexDecode(const char* text, uint32_t length, uint8_t* buffer, uint32_t size);

bool lfIsHttpUrl(const char* text);
bool lfIsUrl(const char* text, bool plain);
bool lfIsHttpSuccess(int32_t code);
nhString lfUrlUnescape(const char* text);
// Percent-encodes (or decodes) every quoted http(s) URL of the text.
nhString lfEscapeQuotedUrls(const char* text);
nhString lfUnescapeQuotedUrls(const char* text);
void lfDecodeSpaces(const char* text, char* buffer, uint32_t size);
// The text with its unprintable bytes written as \xHH, for reports that
// quote data (of files, servers or the user): control bytes but tab and
// line feed (keepLineFeeds), DEL, the C1 controls and bytes that are not
// UTF-8. Printable ASCII and well-formed UTF-8 stay as they are.
std::string lfEscapeUnprintable(std::string_view text, bool keepLineFeeds = true);

// JSON through cJSON on the SDK's allocation hooks.
// Points cJSON's allocation at the SDK's memory hooks; every caller of
// cJSON makes it first.
void lfJsonUseSdkMemory();
cJSON* lfJsonCreateString(const char* text);
nhString lfJsonPrint(const cJSON* value);
nhString lfJsonFromKeyValuePairs(const char* const (*pairs)[2], uint32_t count);
void lfJsonDelete(cJSON* value);
// Parses exactly length bytes (no terminator needed); null when they are
// not JSON.
cJSON* lfJsonParse(const char* text, uint32_t length);

}  // namespace loamfast
