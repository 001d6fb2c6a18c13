#include "script/system/string_text.h"

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"
#include "script/system/number_text.h"
#include "script/system/object_text.h"
#include "script/vm/dotnet_data.h"

namespace DotNet {

namespace {

// The byte position after count characters from position (stops at the
// terminator).
int stepCharacters(const char* text, int position, int count) {
  for (int i = 0; i < count && text[position] != 0; ++i) position = Core::kwUtf8NextCharacter(text, position);
  return position;
}

// Skips to after the next '}' (or to the end of the text).
int skipPastClose(const char* format, int position) {
  while (format[position] != 0 && format[position] != '}') ++position;
  return format[position] == '}' ? position + 1 : position;
}

int skipBlanks(const char* format, int position) {
  while (format[position] == ' ') ++position;
  return position;
}

constexpr int kSpecifierBuffer = 32;
constexpr int kNumberBuffer = 32;

// The text of one argument, appended to out through a small buffer for
// numbers (no interning on the common paths).
void appendArgument(Core::kwStringBuf& out, DotNetThread* thread, const DotNetData& value, const char* specifier) {
  char number[kNumberBuffer];
  number[0] = 0;
  const uint32_t element = value.getElementType();
  if (specifier != nullptr) {
    switch (element) {
      case kElementTypeBoolean:
        writeFormattedInteger(number, sizeof(number), value.getBool() ? 1 : 0, specifier);
        break;
      case kElementTypeI1:
      case kElementTypeI2:
      case kElementTypeI4:
      case kElementTypeI:
        writeFormattedInteger(number, sizeof(number), value.getInt(), specifier);
        break;
      case kElementTypeChar:
      case kElementTypeU1:
      case kElementTypeU2:
      case kElementTypeU4:
      case kElementTypeU:
        writeFormattedUnsigned(number, sizeof(number), value.getUInt(), specifier);
        break;
      case kElementTypeR4:
        writeFormattedSingle(number, sizeof(number), value.getFloat(), specifier);
        break;
      default:
        break;
    }
    out.append(number);
    return;
  }
  switch (element) {
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
    case kElementTypeI: {
      out.appendBytes(number, writeInteger(number, sizeof(number), value.getInt()));
      return;
    }
    case kElementTypeChar:
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeU:
      out.appendBytes(number, writeUnsigned(number, sizeof(number), value.getUInt()));
      return;
    case kElementTypeR4:
      writeSingle(number, 16, value.getFloat());
      out.append(number);
      return;
    case kElementTypeString:
      out.append(value.getString());
      return;
    default:
      out.append(valueToText(thread, value).get());
      return;
  }
}

// One placeholder from the byte after its "{"; the position to go on
// from, or -1 when the format ends inside the placeholder.
int expandPlaceholder(Core::kwStringBuf& out, DotNetThread* thread, const char* format, int position,
                      const DotNetData* arguments, int count) {
  if (!isDecimalDigit(format[position])) {
    const int next = skipPastClose(format, position);
    return format[next - 1] == '}' ? next : -1;
  }
  const int index = readBoundedNumber(format, &position);
  position = skipBlanks(format, position);
  int width = 0;
  bool leftAligned = false;
  if (format[position] == ',') {
    ++position;
    if (format[position] == '-') {
      leftAligned = true;
      ++position;
    }
    if (!isDecimalDigit(format[position])) {
      const int next = skipPastClose(format, position);
      return next > 0 && format[next - 1] == '}' ? next : -1;
    }
    width = readBoundedNumber(format, &position);
    position = skipBlanks(format, position);
  }
  char specifier[kSpecifierBuffer];
  bool hasSpecifier = false;
  if (format[position] == ':') {
    ++position;
    int length = 0;
    while (format[position] != 0 && format[position] != '}') {
      if (length < kSpecifierBuffer - 1) specifier[length++] = format[position];
      ++position;
    }
    specifier[length] = 0;
    hasSpecifier = true;
  }
  if (format[position] == 0) return -1;
  if (format[position] != '}') return position;
  ++position;
  if (index >= count || arguments == nullptr) return position;
  if (width <= 0) {
    appendArgument(out, thread, arguments[index], hasSpecifier ? specifier : nullptr);
    return position;
  }
  const int start = out.length();
  appendArgument(out, thread, arguments[index], hasSpecifier ? specifier : nullptr);
  const int length = out.length() - start;
  if (width > length) {
    const int padding = width - length;
    if (leftAligned) {
      out.resize(out.length() + padding, ' ');
    } else {
      char blanks[64];
      std::memset(blanks, ' ', sizeof(blanks));
      // Insert the blanks in front of the text just appended.
      for (int left = padding; left > 0;) {
        const int n = left < static_cast<int>(sizeof(blanks)) - 1 ? left : static_cast<int>(sizeof(blanks)) - 1;
        blanks[n] = 0;
        out.insert(start, blanks);
        blanks[n] = ' ';
        left -= n;
      }
    }
  }
  return position;
}

}  // namespace

Core::kwStringRef concatTexts(int count, const char* const* texts) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (texts[i] != nullptr) total += std::strlen(texts[i]);
  }
  if (total == 0) return Core::kwStringRef("");
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdTemporary);
  char stackBuffer[512];
  char* buffer = stackBuffer;
  if (total >= sizeof(stackBuffer)) {
    buffer = static_cast<char*>(pool != nullptr ? pool->allocate(total + 1) : nullptr);
    if (buffer == nullptr) return Core::kwStringRef("");
  }
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (texts[i] == nullptr) continue;
    const size_t n = std::strlen(texts[i]);
    std::memcpy(buffer + at, texts[i], n);
    at += n;
  }
  buffer[at] = 0;
  Core::kwStringRef joined(buffer);
  if (buffer != stackBuffer) pool->free(buffer);
  return joined;
}

Core::kwStringRef substringFrom(const char* text, int start) {
  if (text == nullptr || start < 0) return Core::kwStringRef();
  int position = 0;
  for (int i = 0; i < start; ++i) {
    if (text[position] == 0) return Core::kwStringRef();
    position = Core::kwUtf8NextCharacter(text, position);
  }
  return Core::kwStringRef(text + position);
}

Core::kwStringRef substringRange(const char* text, int start, int length) {
  if (text == nullptr || start < 0 || length < 0) return Core::kwStringRef();
  const int begin = stepCharacters(text, 0, start);
  const int end = stepCharacters(text, begin, length);
  Core::kwStackStringBuf<kStringWorkBuffer> buffer;
  if (end - begin < kStringWorkBuffer) {
    buffer.appendBytes(text + begin, end - begin);
    return Core::kwStringRef(buffer.c_str());
  }
  Core::kwStringBuf large(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), end - begin + 1);
  large.appendBytes(text + begin, end - begin);
  return Core::kwStringRef(large.c_str());
}

int characterIndexOf(const char* text, const char* needle) {
  if (text == nullptr || needle == nullptr || text[0] == 0) return -1;
  const int found = Core::kwStringFind(text, needle);
  if (found < 0) return -1;
  int characters = 0;
  for (int position = 0; position < found; position = Core::kwUtf8NextCharacter(text, position)) ++characters;
  return characters;
}

void expandFormatInto(Core::kwStringBuf& out, DotNetThread* thread, const char* format, const DotNetData* arguments,
                      int count) {
  if (format == nullptr) return;
  int position = 0;
  while (format[position] != 0) {
    const char c = format[position];
    if (c == '{') {
      if (format[position + 1] == '{') {
        out.appendChar('{');
        position += 2;
        continue;
      }
      position = expandPlaceholder(out, thread, format, position + 1, arguments, count);
      if (position < 0) return;
      continue;
    }
    if (c == '}') {
      if (format[position + 1] == '}') {
        out.appendChar('}');
        position += 2;
      } else {
        ++position;
      }
      continue;
    }
    // Copy the run of ordinary bytes at once.
    int end = position + 1;
    while (format[end] != 0 && format[end] != '{' && format[end] != '}') ++end;
    out.appendBytes(format + position, end - position);
    position = end;
  }
}

Core::kwStringRef expandFormat(DotNetThread* thread, const char* format, const DotNetData* arguments, int count) {
  Core::kwStackStringBuf<kStringWorkBuffer> out;
  expandFormatInto(out, thread, format, arguments, count);
  return Core::kwStringRef(out.c_str());
}

}  // namespace DotNet
