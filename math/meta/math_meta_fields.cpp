/*
 * Gives the math field kinds their registration, byte swap, text conversion and layout rows. A
 * kind's getKindLayout returns its row, and the row carries the sizes together with the parse and
 * print functions, so text work goes through those pointers. The printers build on TextOut, which
 * cuts at the buffer's end, and the parsers are thin calls of kwParseNumberList with a count, an
 * element size and a float switch. Row, parser and printer must agree on the component count.
 */
#include "math/meta/math_meta_fields.h"

#include <cstdint>
#include <cstring>

#include "core/object/fields/value_text.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/number_list.h"

namespace Math {

using Core::kwDefault;
using Core::kwIntMetaField;
using Core::kwKindLayout;
using Core::kwPostRegistration;
using Core::kwRawForm;

// Scalar kinds add no fields of their own; array kinds add those of KW_FIELDS_kwArrayKind. The
// quaternion kind also passes kwQuaternionf::readSettings as a post-registration step.
KW_REGISTER_CLASS(kwMatrix44fMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwQuaternionfMetaField, KW_NO_FIELDS, kwPostRegistration{&kwQuaternionf::readSettings})
KW_REGISTER_CLASS(kwVec2fMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVec3fMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVec4fMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVec4iMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVec4ucMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMatrix44fArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwVec2fArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwVec4fArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwVec4iArrayMetaField, KW_FIELDS_kwArrayKind)
KW_REGISTER_CLASS(kwVec4ucArrayMetaField, KW_FIELDS_kwArrayKind)

void kwSwapWords(void* values, int words) {
  // Works byte by byte, so values needs no alignment. Bytes 11 22 33 44 become 44 33 22 11, and a
  // second pass restores them. With words 0, as kwVec4uc passes, nothing is touched.
  auto* bytes = static_cast<uint8_t*>(values);
  for (int i = 0; i < words; ++i, bytes += 4) {
    uint8_t t = bytes[0];
    bytes[0] = bytes[3];
    bytes[3] = t;
    t = bytes[1];
    bytes[1] = bytes[2];
    bytes[2] = t;
  }
}

namespace {

// A text being put together in the printer's buffer; stops at its end.
struct TextOut {
  char* buffer;
  // Counts the terminator too, unlike length, and must be at least 1, because put writes the
  // terminator even when no character fits.
  size_t capacity;
  size_t length = 0;

  void put(const char* text) {
    // Keeps one byte back for the terminator: with capacity 4, "0.5,1" is cut to "0.5".
    for (; *text != '\0' && length + 1 < capacity; ++text) buffer[length++] = *text;
    buffer[length] = '\0';
  }
  void putFixed(float value) {
    // Ample for a float: at most 39 integer digits, a sign, the point and 8 decimals.
    char number[400];
    Core::kwPrintFixed(number, sizeof(number), static_cast<double>(value), 8);
    put(number);
  }
  void putInteger(long long value) {
    char number[32];
    Core::kwPrintInteger(number, sizeof(number), value);
    put(number);
  }
};

// n floats "%.8f" joined by ","; a ", " after every rowLength-th one.
int printFloats(char* buffer, size_t capacity, const void* value, int n, int rowLength) {
  TextOut out{buffer, capacity};
  buffer[0] = '\0';
  const auto* bytes = static_cast<const uint8_t*>(value);
  for (int i = 0; i < n; ++i) {
    float f;
    // Copied rather than cast, since value may lie at an address not aligned for a float.
    std::memcpy(&f, bytes + 4 * i, 4);
    // For the matrix, i = 4, 8 and 12 start a new row and get ", ". The other callers pass a
    // rowLength equal to n, so they get plain commas.
    if (i > 0) out.put(i % rowLength == 0 ? ", " : ",");
    out.putFixed(f);
  }
  // The characters stored, which is less than the full text's length when the buffer was too
  // small.
  return static_cast<int>(out.length);
}

int printInts(char* buffer, size_t capacity, const void* value) {
  TextOut out{buffer, capacity};
  buffer[0] = '\0';
  const auto* bytes = static_cast<const uint8_t*>(value);
  for (int i = 0; i < 4; ++i) {
    int32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    if (i > 0) out.put(",");
    out.putInteger(v);
  }
  return static_cast<int>(out.length);
}

int printBytes(char* buffer, size_t capacity, const void* value) {
  TextOut out{buffer, capacity};
  buffer[0] = '\0';
  const auto* bytes = static_cast<const uint8_t*>(value);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.put(",");
    // The bytes are unsigned, so 0xFF prints as 255, not -1.
    out.putInteger(bytes[i]);
  }
  return static_cast<int>(out.length);
}

int printMatrix(char* b, size_t c, const void* v) { return printFloats(b, c, v, 16, 4); }
int printFour(char* b, size_t c, const void* v) { return printFloats(b, c, v, 4, 4); }
int printTwo(char* b, size_t c, const void* v) { return printFloats(b, c, v, 2, 2); }
int printThree(char* b, size_t c, const void* v) { return printFloats(b, c, v, 3, 3); }

// Blanks around a comma are skipped, so the ", " between printed rows reads back without special
// handling.
int parseMatrix(void* v, const char* t) { return kwParseNumberList(t, v, 16, 4, 1); }
int parseFourFloats(void* v, const char* t) { return kwParseNumberList(t, v, 4, 4, 1); }
int parseTwoFloats(void* v, const char* t) { return kwParseNumberList(t, v, 2, 4, 1); }
int parseThreeFloats(void* v, const char* t) { return kwParseNumberList(t, v, 3, 4, 1); }
int parseFourInts(void* v, const char* t) { return kwParseNumberList(t, v, 4, 4, 0); }
// Each number keeps its low byte: 300 is stored as 44 and -1 as 255.
int parseFourBytes(void* v, const char* t) { return kwParseNumberList(t, v, 4, 1, 0); }

// Matches what printMatrix gives for sixteen zeros, row separators included.
constexpr const char* kZeroMatrixText =
    "0.00000000,0.00000000,0.00000000,0.00000000, 0.00000000,0.00000000,0.00000000,0.00000000, "
    "0.00000000,0.00000000,0.00000000,0.00000000, 0.00000000,0.00000000,0.00000000,0.00000000";

}  // namespace

// The rows: host size, host alignment | platform bytes, pointer words,
// platform alignment | raw width, raw form | parser, printer, null text.
const kwKindLayout kwMatrix44fLayout{64, 16, 64, 0, 16, 64, kwRawForm::kBytes, &parseMatrix, &printMatrix, kZeroMatrixText};
// In each of these rows the host size, platform bytes and raw width are equal and the pointer
// words are 0, as the values hold no pointers.
const kwKindLayout kwQuaternionfLayout{16, 16, 16, 0, 16, 16, kwRawForm::kBytes, &parseFourFloats, &printFour,
                                       "0.0,0.0,0.0,0.0"};
const kwKindLayout kwVec2fLayout{8, 4, 8, 0, 4, 8, kwRawForm::kBytes, &parseTwoFloats, &printTwo, "0.0,0.0"};
const kwKindLayout kwVec3fLayout{12, 4, 12, 0, 4, 12, kwRawForm::kBytes, &parseThreeFloats, &printThree, "0.0,0.0,0.0"};
const kwKindLayout kwVec4fLayout{16, 16, 16, 0, 16, 16, kwRawForm::kBytes, &parseFourFloats, &printFour,
                                 "0.0,0.0,0.0,0.0"};
const kwKindLayout kwVec4iLayout{16, 4, 16, 0, 4, 16, kwRawForm::kBytes, &parseFourInts, &printInts, "0,0,0,0"};
const kwKindLayout kwVec4ucLayout{4, 1, 4, 0, 1, 4, kwRawForm::kBytes, &parseFourBytes, &printBytes, "0,0,0,0"};

// The rows spell sizes as literals, so a changed value type stops the build here instead of
// shifting field data. Alignments are not checked.
static_assert(sizeof(kwMatrix44f) == 64 && sizeof(kwQuaternionf) == 16 && sizeof(kwVec2f) == 8 &&
                  sizeof(kwVec3f) == 12 && sizeof(kwVec4f) == 16 && sizeof(kwVec4i) == 16 && sizeof(kwVec4uc) == 4,
              "the math kinds' rows give the host sizes of the value types");

}  // namespace Math
