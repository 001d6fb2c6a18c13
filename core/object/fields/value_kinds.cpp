/*
 * Registers the plain value kinds and supplies their text conversion, layout rows and the enum and
 * struct behaviour. Each layout row ties a value's sizes to one parser and one printer, and field
 * code reaches those functions through getKindLayout. Parsers return the number of characters
 * consumed, 0 meaning that no value was recognized, and printers return the length written without
 * the NUL. Enums bypass the row's text functions and look names up in their meta enum, while
 * structs have no row here and run optional callbacks on their storage.
 */
#include "core/object/fields/value_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/field_settings.h"

namespace Core {

// The five kinds marked kwBootstrapClass are those that are also built by plain constructors
// before the object system is active. The last entry is marked abstract because its saveKWZValue
// is pure virtual.
KW_REGISTER_CLASS(kwBoolMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwBoolArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwCharMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwCharArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwIntMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwIntArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwIntPtrMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwLongMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFloatMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFloatArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwEnumMetaField, KW_FIELDS_kwEnumMetaField)
KW_REGISTER_CLASS(kwEnumArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwShortMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwUnsignedShortMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwUnsignedCharMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStructMetaField, KW_FIELDS_kwStructMetaField, kwBootstrapClass{})
KW_REGISTER_CLASS(kwStructArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwShortArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwUnsignedShortArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwUnsignedCharArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwUnsignedIntArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwUnsignedLongMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntPtrMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSizeTypeMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwCustomKWZSaverMetaField, KW_NO_FIELDS, kwAbstract{})

// ---- Text forms of one value ----

namespace {

template <class T>
T load(const void* value) {
  // Copying bytes puts no alignment or aliasing demand on the address, so a value may sit anywhere
  // in a buffer.
  T v;
  std::memcpy(&v, value, sizeof(T));
  return v;
}
template <class T>
void store(void* value, T v) {
  std::memcpy(value, &v, sizeof(T));
}

// Bool: a number (any non-zero number is true, a fraction such as "0.5",
// the printed form of a float, and "nan" and "inf" included); else, after
// blanks, a name of the table at the start of the text (any case, prefix
// match); else an empty text is false and anything else leaves the value.
int parseBool(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  float real = 0.0f;
  const int m = kwScanFloat(text, &real);
  // Both scans start at the same place and the longer one wins. In "0.5" the integer scan stops
  // after "0" and would give false, while the float scan takes all three characters and gives
  // true. On a tie the integer result is used.
  if (m > n) {
    // More of the text reads as a float than as an integer.
    store<uint8_t>(value, real != 0.0f || std::isnan(real) ? 1 : 0);
    return m;
  }
  if (n > 0) {
    store<uint8_t>(value, number != 0 ? 1 : 0);
    return n;
  }
  int blanks = 0;
  while (text[blanks] == ' ') ++blanks;
  // The first match wins, so the full words must stay ahead of their one-letter forms. With "Y"
  // before "Yes", the text "yes" would consume 1 character instead of 3. Two blanks followed by
  // "yes" return 2 + 3 = 5.
  static const struct {
    const char* name;
    bool truth;
  } kNames[] = {{"True", true}, {"False", false}, {"Yes", true}, {"No", false}, {"Y", true}, {"N", false}};
  for (const auto& entry : kNames) {
    const size_t length = std::strlen(entry.name);
    if (strncasecmp(text + blanks, entry.name, length) == 0) {
      store<uint8_t>(value, entry.truth ? 1 : 0);
      return blanks + static_cast<int>(length);
    }
  }
  // Only a text with no characters stores false; one made of blanks alone keeps the old value.
  // Both return 0, so the result does not tell the caller which happened.
  if (text[0] == '\0') store<uint8_t>(value, 0);
  return 0;
}
int printBool(char* buffer, size_t capacity, const void* value) {
  // Only the lowest bit is tested, which relies on the byte being the 0 or 1 that parseBool and
  // readRawFieldMem store.
  const char* text = (load<uint8_t>(value) & 1u) != 0 ? "true" : "false";
  // Room is kept for the NUL, so capacity must be at least 1; with a capacity of 4, "false" is cut
  // to "fal".
  const size_t length = std::strlen(text) < capacity ? std::strlen(text) : capacity - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

// Char: the number's low 8 bits, 0 when nothing was read.
int parseChar(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // The store is unconditional, unlike in parseSigned, so unreadable text overwrites the old value
  // with 0. The number 200 becomes the byte 0xC8 and is held as -56.
  store<int8_t>(value, static_cast<int8_t>(static_cast<uint8_t>(n > 0 ? number : 0)));
  return n;
}
int printChar(char* b, size_t c, const void* value) { return kwPrintInteger(b, c, load<int8_t>(value)); }

// Integers: the value changes only when a number was read; a number beyond
// the type keeps its low bits, as the standard conversion stores it.
template <class T>
int parseSigned(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // For a 16-bit value, 70000 is stored as 70000 - 65536 = 4464.
  if (n > 0) store<T>(value, static_cast<T>(number));
  return n;
}
template <class T>
int printSigned(char* b, size_t c, const void* value) {
  return kwPrintInteger(b, c, static_cast<long long>(load<T>(value)));
}
// The pointer-sized integer reads as a 32-bit int, held in the host's
// pointer-sized value.
int parseIntPtr(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // Narrowing to 32 bits comes first and the sign is then extended, so 4294967295 is held as -1
  // even where pointers have 64 bits.
  if (n > 0) store<intptr_t>(value, static_cast<int32_t>(number));
  return n;
}
int parseUnsignedShort(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // A negative number wraps: -1 is stored as 65535.
  if (n > 0) store<uint16_t>(value, static_cast<uint16_t>(number));
  return n;
}
int printUnsignedShort(char* b, size_t c, const void* value) { return kwPrintInteger(b, c, load<uint16_t>(value)); }

// "%u" reads a signed number and keeps its low bits.
int parseUnsignedChar(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // As in parseChar, unreadable text stores 0. The number 256 also ends up as 0, and -1 as 255.
  store<uint8_t>(value, static_cast<uint8_t>(n > 0 ? number : 0));
  return n;
}
int printUnsignedChar(char* b, size_t c, const void* value) { return kwPrintInteger(b, c, load<uint8_t>(value)); }
int parseUnsignedInt(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  if (n > 0) store<uint32_t>(value, static_cast<uint32_t>(number));
  return n;
}
int printUnsignedInt(char* b, size_t c, const void* value) { return kwPrintInteger(b, c, load<uint32_t>(value)); }

// "%llu": optional sign and decimal digits (a minus negates modulo 2^64);
// a number beyond 64 bits saturates. The value changes only when a number
// was read.
int parseUnsignedLong(void* value, const char* text) {
  int i = kwSkipSpace(text);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // A sign without a digit after it counts as no number: nothing is consumed, not even the sign,
  // and the value stays.
  if (text[i] < '0' || text[i] > '9') return 0;
  uint64_t number = 0;
  bool overflow = false;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, since the product itself could wrap unnoticed. With number at
    // 1844674407370955161, a next digit of 5 still fits and gives the largest 64-bit value, while
    // 6 sets the flag. The loop then runs on so that the remaining digits are consumed too.
    if (number > (UINT64_MAX - digit) / 10) overflow = true;
    number = number * 10 + digit;
  }
  // Overflow takes precedence over the minus, so a negative number that is too long also gives the
  // maximum. A plain "-1" wraps to 18446744073709551615.
  if (overflow) number = UINT64_MAX;
  else if (negative) number = 0 - number;
  store<uint64_t>(value, number);
  return i;
}
int printUnsignedLong(char* b, size_t c, const void* value) {
  const int n = std::snprintf(b, c, "%llu", static_cast<unsigned long long>(load<uint64_t>(value)));
  // snprintf returns the length the full text would need, so a cut result is reported as c - 1,
  // the characters really in the buffer. A failure is reported as 0.
  return n < 0 ? 0 : (static_cast<size_t>(n) < c ? n : static_cast<int>(c) - 1);
}
// "%u" into a 32-bit temporary, widened into the host's pointer-sized value.
int parseUnsignedWord(void* value, const char* text) {
  long long number = 0;
  const int n = kwScanInteger(text, &number);
  // The 32-bit cast makes the widening fill with zeros: "-1" is held as 4294967295, not as a word
  // with all its bits set.
  if (n > 0) store<uintptr_t>(value, static_cast<uint32_t>(number));
  return n;
}
int printUnsignedWord(char* b, size_t c, const void* value) {
  uintptr_t word = load<uintptr_t>(value);
  return printUnsignedLong(b, c, &word) ;
}

int parseFloat(void* value, const char* text) {
  float number = 0.0f;
  const int n = kwScanFloat(text, &number);
  if (n > 0) store<float>(value, number);
  return n;
}
// "%.8f" of the value widened to double.
int printFloat(char* b, size_t c, const void* value) { return kwPrintFixed(b, c, static_cast<double>(load<float>(value)), 8); }

// Host size of the pointer-sized kinds. Their rows pair it with a raw width of 4, and the narrow
// raw forms stand for the conversion between the two.
constexpr uint8_t kHostPointer = static_cast<uint8_t>(sizeof(intptr_t));

}  // namespace

// The rows: host size, host alignment | platform bytes, pointer words,
// platform alignment | raw width, raw form | parser, printer, null text.
int kwBoolMetaField::readRawFieldMem(void* value, const void* source, kwDirectory* /*directory*/, int /*swap*/) {
  // The count is virtual, so this one loop also serves the array kind. Each element takes one raw
  // byte, which makes the returned count the number of bytes consumed as well.
  const int count = getArrayCount();
  // The source is read as bytes because loading a byte other than 0 or 1 through a bool pointer is
  // undefined behaviour.
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<bool*>(value);
  for (int i = 0; i < count; ++i) out[i] = in[i] != 0;
  return count;
}

const kwKindLayout kwBoolLayout{1, 1, 1, 0, 1, 1, kwRawForm::kBytes, &parseBool, &printBool, "false"};
const kwKindLayout kwCharLayout{1, 1, 1, 0, 1, 1, kwRawForm::kBytes, &parseChar, &printChar, "0"};
const kwKindLayout kwIntLayout{4, 4, 4, 0, 4, 4, kwRawForm::kBytes, &parseSigned<int32_t>, &printSigned<int32_t>, "0"};
const kwKindLayout kwIntPtrLayout{kHostPointer, alignof(intptr_t), 4, 1, 4, 4, kwRawForm::kNarrowInt, &parseIntPtr,
                                  &printSigned<intptr_t>, "0"};
const kwKindLayout kwLongLayout{8, alignof(int64_t), 8, 0, 4, 8, kwRawForm::kBytes, &parseSigned<int64_t>,
                                &printSigned<int64_t>, "0"};
const kwKindLayout kwFloatLayout{4, 4, 4, 0, 4, 4, kwRawForm::kBytes, &parseFloat, &printFloat, "0"};
// The enum kind parses and prints through its enum (the row's text form is
// not used).
const kwKindLayout kwEnumLayout{4, 4, 4, 0, 4, 4, kwRawForm::kBytes, nullptr, nullptr, nullptr};
const kwKindLayout kwShortLayout{2, 2, 2, 0, 2, 2, kwRawForm::kBytes, &parseSigned<int16_t>, &printSigned<int16_t>, "0"};
const kwKindLayout kwUnsignedShortLayout{2, 2, 2, 0, 2, 2, kwRawForm::kBytes, &parseUnsignedShort,
                                         &printUnsignedShort, "0"};

const kwKindLayout kwUnsignedCharLayout{1, 1, 1, 0, 1, 1, kwRawForm::kBytes, &parseUnsignedChar, &printUnsignedChar, "0"};
const kwKindLayout kwUnsignedIntLayout{4, 4, 4, 0, 4, 4, kwRawForm::kBytes, &parseUnsignedInt, &printUnsignedInt, "0"};

// The size kind shares parseUnsignedWord and printUnsignedWord with the pointer-sized kind. Those
// load and store a uintptr_t, so a size_t of another width would be partly filled or overrun.
static_assert(sizeof(uintptr_t) == sizeof(size_t), "the size value and the pointer-sized integer share a host width");
const kwKindLayout kwUnsignedLongLayout{8, alignof(uint64_t), 8, 0, 4, 8, kwRawForm::kBytes, &parseUnsignedLong,
                                        &printUnsignedLong, "0"};
const kwKindLayout kwUnsignedIntPtrLayout{kHostPointer, alignof(uintptr_t), 4, 1, 4, 4, kwRawForm::kNarrowUnsigned,
                                          &parseUnsignedWord, &printUnsignedWord, "0"};
const kwKindLayout kwSizeTypeLayout{kHostPointer, alignof(size_t), 4, 1, 4, 4, kwRawForm::kNarrowUnsigned,
                                    &parseUnsignedWord, &printUnsignedWord, "0"};

// ---- Enums ----

kwMetaEnum* kwEnumMetaField::getMetaEnum() { return _getMetaEnumFunction != nullptr ? _getMetaEnumFunction() : nullptr; }

int kwEnumMetaField::parseValue(void* value, const char* text, kwDirectory*) {
  if (text == nullptr) return 0;
  long long number = 0;
  // Numbers are tried first, so they work without a meta enum and are stored without checking that
  // an enumerator has that value.
  const int n = kwScanInteger(text, &number);
  if (n > 0) {
    store<int32_t>(value, static_cast<int32_t>(number));
    return n;
  }
  kwMetaEnum* metaEnum = getMetaEnum();
  if (metaEnum == nullptr) return 0;
  // The whole text (at most 255 characters), then its first word.
  char buffer[256];
  size_t length = 0;
  // One byte stays free for the NUL. A text of 300 characters is cut to its first 255, and that
  // part is still looked up.
  while (length < sizeof(buffer) - 1 && text[length] != '\0') {
    buffer[length] = text[length];
    ++length;
  }
  buffer[length] = '\0';
  int32_t found = 0;
  // A result of 0 means the name was found. The lookup fills a local, so a failed one leaves the
  // field's value alone.
  if (metaEnum->getValueForName(buffer, &found) == 0) {
    store<int32_t>(value, found);
    return static_cast<int>(length);
  }
  // The scan starts again from text and reuses the buffer, replacing the whole-text copy. The
  // count it returns lets the caller continue after the word.
  const int consumed = kwScanWord(text, buffer, sizeof(buffer));
  if (consumed > 0 && metaEnum->getValueForName(buffer, &found) == 0) {
    store<int32_t>(value, found);
    return consumed;
  }
  return 0;
}

void kwEnumMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory*) {
  kwMetaEnum* metaEnum = getMetaEnum();
  // Without a meta enum the output is cleared, and the number itself is not printed.
  if (metaEnum == nullptr) {
    out = kwStringRef();
    return;
  }
  metaEnum->getNameForValue(out, value != nullptr ? load<int32_t>(value) : 0);
}

// ---- Structs ----

void kwStructMetaField::instantiateValue(kwObject* obj) {
  // Without a constructor callback the storage keeps whatever bytes it already has.
  if (_cppConstructor != nullptr) _cppConstructor(valueIn(obj));
}

void kwStructMetaField::destructField(kwObject* obj) {
  if (_cppDestructor != nullptr) _cppDestructor(valueIn(obj));
}

void kwStructMetaField::constructField(kwObject* obj) {
  // With no constructor callback the base operation fills the value, and the destructor callback
  // is not run.
  if (_cppConstructor == nullptr) {
    kwMetaField::constructField(obj);
    return;
  }
  // The old value is torn down before the constructor runs over it, or anything it owned would be
  // lost. The storage must therefore already hold a constructed value, as it does after
  // instantiateValue; resetField takes this path too.
  if (_cppDestructor != nullptr) _cppDestructor(valueIn(obj));
  _cppConstructor(valueIn(obj));
}

void kwStructArrayMetaField::instantiateValue(kwObject* obj) {
  if (_cppConstructor == nullptr) return;
  // The step is _typeSize, one element, because getTypeSize gives the whole array here and keeps
  // only 16 bits. Three structs of 12 bytes are built at offsets 0, 12 and 24, while getTypeSize
  // returns 36.
  for (int i = 0; i < getArrayCount(); ++i) _cppConstructor(valueIn(obj) + static_cast<size_t>(i) * _typeSize);
}

void kwStructArrayMetaField::destructField(kwObject* obj) {
  if (_cppDestructor == nullptr) return;
  // Elements are destroyed from first to last, the reverse of the order C++ uses for its own
  // arrays, so a callback must not rely on earlier elements still being alive.
  for (int i = 0; i < getArrayCount(); ++i) _cppDestructor(valueIn(obj) + static_cast<size_t>(i) * _typeSize);
}

void kwStructArrayMetaField::constructField(kwObject* obj) {
  if (_cppConstructor == nullptr) {
    kwMetaField::constructField(obj);
    return;
  }
  // Each element is destroyed and rebuilt before the next one is touched, under the same
  // precondition as for a single struct: every element must already be constructed if there is a
  // destructor callback.
  for (int i = 0; i < getArrayCount(); ++i) {
    uint8_t* element = valueIn(obj) + static_cast<size_t>(i) * _typeSize;
    if (_cppDestructor != nullptr) _cppDestructor(element);
    _cppConstructor(element);
  }
}

}  // namespace Core
