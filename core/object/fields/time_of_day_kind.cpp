/*
 * Converts a six-int time value to and from text and reverses its bytes; the layout row passes the
 * parse and print functions to the code that handles fields.
 */
#include "core/object/fields/time_of_day_kind.h"

#include <cstring>
#include <utility>

namespace Core {

KW_REGISTER_CLASS(kwTimeOfDayMetaField, KW_NO_FIELDS)

namespace {

int parseTime(void* value, const char* text) {
  kwTimeOfDay time;
  // Loaded before parsing so that ints the text does not supply are written back unchanged.
  std::memcpy(&time, value, sizeof(time));
  const int consumed = time.parse(text);
  std::memcpy(value, &time, sizeof(time));
  return consumed;
}

int printTime(char* buffer, size_t capacity, const void* value) {
  kwTimeOfDay time;
  std::memcpy(&time, value, sizeof(time));
  // Formatted in a 128-character buffer, as the text form is defined.
  char text[kwTimeOfDayTextCapacity];
  const size_t length = kwTimeOfDay::print(&time, text, sizeof(text));
  // Keeps one byte for the NUL, so capacity must be at least 1.
  const size_t n = length < capacity ? length : capacity - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

const kwKindLayout kwTimeOfDayLayout{24, 4, 24, 0, 4, 24, kwRawForm::kBytes, &parseTime, &printTime,
                                     "--- 00 00:00:00 0000"};

void kwTimeOfDayMetaField::swapEndian(void* values, int count) {
  auto* bytes = static_cast<uint8_t*>(values);
  // Two values make 12 swaps over 48 bytes.
  for (int i = 0; i < count * 6; ++i, bytes += 4) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
  }
}

}  // namespace Core
