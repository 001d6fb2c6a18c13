/*
 * Turns a QR payload into UTF-8 text by cutting it at its ECI designators and converting each
 * piece with iconv. qrPayloadToText drives the loop: qrFirstEciMarker finds the next cut,
 * qrDecodeSegment converts the bytes before it, and qrEncodingForEci picks the set for what
 * follows. Each change of set is logged through a process-wide sink, which has no lock of its own.
 */
#include "platform/qr/qr_payload.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace PlatformQr {

namespace {

struct EciEntry {
  int eci;
  QrEncoding encoding;
};

// Every ECI number with a character set; the others have none.
constexpr EciEntry kEciTable[] = {
    {0, QrEncoding::kLatin1},       {1, QrEncoding::kLatin1},       {2, QrEncoding::kLatin1},
    {3, QrEncoding::kLatin1},       {4, QrEncoding::kLatin2},       {5, QrEncoding::kLatin3},
    {6, QrEncoding::kLatin4},       {7, QrEncoding::kCyrillic},     {8, QrEncoding::kArabic},
    {9, QrEncoding::kGreek},        {10, QrEncoding::kHebrew},      {11, QrEncoding::kLatin5},
    {12, QrEncoding::kLatin6},      {13, QrEncoding::kThai},        {15, QrEncoding::kLatin7},
    {16, QrEncoding::kLatin8},      {17, QrEncoding::kLatin9},      {18, QrEncoding::kLatin10},
    {20, QrEncoding::kShiftJis},    {21, QrEncoding::kWindows1250}, {22, QrEncoding::kWindows1251},
    {23, QrEncoding::kWindows1252}, {24, QrEncoding::kWindows1256}, {25, QrEncoding::kUtf16Be},
    {26, QrEncoding::kUtf8},        {27, QrEncoding::kEucJp},       {28, QrEncoding::kBig5E},
    {29, QrEncoding::kGb2312},      {30, QrEncoding::kKorean949},   {899, QrEncoding::kUtf8},
};

// iconv names, in the order of QrEncoding.
constexpr const char* kEncodingNames[] = {
    nullptr,       "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3", "ISO-8859-4",  "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13", "ISO-8859-14",
    "ISO-8859-15", "ISO-8859-16", "SHIFT_JIS",   "CP1250",     "CP1251",      "CP1252",     "CP1256",
    "UTF-16BE",    "UTF-8",       "EUC-JP",      "BIG5-HKSCS", "GB2312",      "CP949",      "ASCII",
};
// qrEncodingName indexes the table by the enum's value, so both must grow together. This checks
// the length only; the order has to be kept by hand.
static_assert(sizeof(kEncodingNames) / sizeof(kEncodingNames[0]) == static_cast<size_t>(QrEncoding::kAscii) + 1);

// A function-local static is built on first use, so the sink is ready even for a call made during
// static initialisation.
std::function<void(const char*)>& logSink() {
  static std::function<void(const char*)> sink;
  return sink;
}

void logLine(const char* line) {
  if (logSink()) {
    logSink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// One conversion to UTF-8; false when the bytes are not valid in the set
// (or the set is unknown to the C library).
bool convert(const uint8_t* bytes, size_t length, const char* from, std::string* out) {
  // The descriptor must be closed on every path after this check.
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // UTF-8 needs at most 4 bytes for every input byte (a one-byte set gives
  // at most 3; UTF-16 at most 3 for every 2), plus the shift sequences'
  // flush.
  std::vector<char> buffer(length * 4 + 16);
  // iconv takes a non-const pointer by its signature but does not write to the input.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = length;
  char* outPtr = buffer.data();
  size_t outLeft = buffer.size();
  // An empty segment passes a null input, which only resets the state, so it succeeds and gives
  // empty text.
  bool ok = iconv(cd, length != 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  // The second call writes out whatever a stateful conversion still holds back.
  if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  // `out` is assigned only after full success, so a failed attempt leaves no partial text for the
  // next fallback.
  if (!ok || inLeft != 0) return false;
  out->assign(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
  return true;
}

}  // namespace

QrEncoding qrEncodingForEci(int eci) {
  for (const EciEntry& entry : kEciTable) {
    if (entry.eci == eci) return entry.encoding;
  }
  return QrEncoding::kNone;
}

const char* qrEncodingName(QrEncoding encoding) {
  const int index = static_cast<int>(encoding);
  // The range is checked before indexing, since a cast can put any integer in the enum.
  if (index < 0 || index > static_cast<int>(QrEncoding::kAscii)) return nullptr;
  return kEncodingNames[index];
}

uint32_t qrFirstEciMarker(const uint8_t* bytes, size_t length, size_t from, int* value) {
  // This also protects the unsigned `length - 6` below from wrapping round.
  if (bytes == nullptr || length <= 6) return kQrNoMarker;
  // The last start tried is length - 7, where the sixth digit is the final byte. With 7 bytes only
  // position 0 is tried.
  for (size_t p = from; p < length - 6; ++p) {
    if (bytes[p] != '\\') continue;
    int number = 0;
    bool digits = true;
    // The scan stops at the first byte that is not a digit; the number is then discarded. Six
    // digits give at most 999999, which fits an int.
    for (size_t i = 1; i <= 6 && digits; ++i) {
      digits = isDigit(bytes[p + i]);
      number = number * 10 + (bytes[p + i] - '0');
    }
    if (!digits) continue;
    if (value != nullptr) *value = number;
    return static_cast<uint32_t>(p);
  }
  return kQrNoMarker;
}

std::optional<std::string> qrDecodeSegment(const uint8_t* bytes, size_t length, QrEncoding encoding) {
  static constexpr QrEncoding kFallbacks[] = {QrEncoding::kShiftJis, QrEncoding::kUtf8, QrEncoding::kLatin1,
                                              QrEncoding::kAscii};
  std::string text;
  // kNone has no name, so it goes straight to the fallbacks.
  if (const char* name = qrEncodingName(encoding); name != nullptr && convert(bytes, length, name, &text)) {
    return text;
  }
  // The order decides the result: once the requested set has failed, bytes valid in both Shift JIS
  // and UTF-8 are read as Shift JIS.
  for (QrEncoding fallback : kFallbacks) {
    if (convert(bytes, length, qrEncodingName(fallback), &text)) return text;
  }
  return std::nullopt;
}

std::string qrPayloadToText(const uint8_t* payload, size_t length, int modeFlags) {
  static const uint8_t kEmpty[1] = {0};
  if (payload == nullptr) {
    payload = kEmpty;
    length = 0;
  }
  // A trailing zero byte is not part of the content.
  if (length != 0 && payload[length - 1] == 0) --length;
  std::string text;
  text.reserve(length);

  // Reads three bytes unconditionally, so each use below tests the length first.
  auto startsWith = [&](const char* prefix) { return std::memcmp(payload, prefix, 3) == 0; };
  size_t offset = 0;
  // A leading "]Q3" or "]Q4" is left out of the text; "]Q5" and "]Q6" take two further bytes with
  // them. The minimum lengths leave at least one byte of content.
  if (length >= 4 && (startsWith("]Q3") || startsWith("]Q4"))) {
    offset = 3;
  } else if (length >= 6 && (startsWith("]Q5") || startsWith("]Q6"))) {
    offset = 5;
  }

  // The mode flag sets only the starting character set; the first designator replaces it.
  QrEncoding encoding = (modeFlags & kQrModeKanji) != 0 ? QrEncoding::kShiftJis : QrEncoding::kUtf8;
  // For "ab\000020cd" the marker is at 2, so "ab" is read as UTF-8. ECI 20 selects Shift JIS, the
  // offset becomes 2 + 7 = 9, and "cd" is read up to the length, 11. The body runs at least once,
  // even for an empty payload.
  do {
    int eci = 0;
    const uint32_t marker = qrFirstEciMarker(payload, length, offset, &eci);
    const size_t end = marker == kQrNoMarker ? length : marker;
    if (end >= offset) {
      // A segment that no set can decode is left out, and the rest of the payload is still
      // converted.
      if (std::optional<std::string> segment = qrDecodeSegment(payload + offset, end - offset, encoding)) {
        text += *segment;
      }
    }
    if (marker == kQrNoMarker) break;
    encoding = qrEncodingForEci(eci);
    // A number without a character set falls back to that of ECI 0, ISO 8859-1.
    if (encoding == QrEncoding::kNone) encoding = qrEncodingForEci(0);
    // Seven bytes are the backslash and its six digits. A designator at the very end makes the
    // offset equal the length and ends the loop.
    offset = static_cast<size_t>(marker) + 7;
    char line[80];
    std::snprintf(line, sizeof(line), "eci: %d encoding: %d pos: %d", eci, static_cast<int>(encoding),
                  static_cast<int>(offset));
    logLine(line);
  } while (offset < length);
  return text;
}

// An empty function puts the log back on standard error.
void qrSetLogSink(std::function<void(const char*)> sink) { logSink() = std::move(sink); }

}  // namespace PlatformQr
