/*
 * Gives the field system the layouts, text forms and byte swaps of the effect value kinds. The
 * three ranged kinds are runs of floats, described by a layout table that names their parse and
 * print functions; text carries low and high values, while memory carries low and range, and the
 * conversion happens in those functions. The curve kind overrides raw reading, writing, comparison
 * and text, and leaves the details to kwVfxRangedCurve. The keyframe kind is assembled from member
 * fields when it is instantiated. Values arrive as untyped memory, so the code copies them to and
 * from typed locals.
 */
#include "effects/vfx/vfx_value_kinds.h"

#include <cstddef>
#include <cstring>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/runtime/text/report.h"
#include "math/meta/math_meta_fields.h"
#include "math/meta/number_list.h"

namespace Vfx {

KW_REGISTER_CLASS(kwRangedFloatMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRangedVectorMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRangedQuadraticMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxRangedCurveMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxCurveKeyframeMetaField, KW_NO_FIELDS)

namespace {

// The numbers of a ranged text; those the text lacks are 0. The result is
// the count of the form, whatever the text held.
template <int N>
int readNumbers(const char* text, float (&out)[N]) {
  // Cleared first, because the parser may find fewer than N numbers and the callers use all N.
  for (float& v : out) v = 0.0f;
  if (text != nullptr) Math::kwParseNumberList(text, out, N, sizeof(float), 1);
  return N;
}

int printNumbers(char* buffer, size_t capacity, const float* values, int count) {
  size_t length = 0;
  buffer[0] = '\0';
  for (int i = 0; i < count && length + 1 < capacity; ++i) {
    // The loop test has left room for the comma and its terminator.
    if (i > 0) {
      buffer[length++] = ',';
      buffer[length] = '\0';
    }
    length += static_cast<size_t>(Core::kwPrintFixed(buffer + length, capacity - length, values[i], 8));
  }
  return static_cast<int>(length);
}

int parseRangedFloat(void* value, const char* text) {
  float n[2];
  const int count = readNumbers(text, n);
  kwRangedFloat v;
  v._low = n[0];
  // The text 0.5,2 gives low 0.5 and range 1.5. The order is not checked: 0.5 alone reads the high
  // value as 0 and gives a range of -0.5.
  v._range = n[1] - n[0];
  std::memcpy(value, &v, sizeof v);
  return count;
}
int printRangedFloat(char* buffer, size_t capacity, const void* value) {
  kwRangedFloat v;
  std::memcpy(&v, value, sizeof v);
  // Adding the range back can differ from the high value first read in the last digits, through
  // float rounding.
  const float n[2] = {v._low, v._low + v._range};
  return printNumbers(buffer, capacity, n, 2);
}

int parseRangedVector(void* value, const char* text) {
  float n[6];
  const int count = readNumbers(text, n);
  kwRangedVector v;
  v._low = Math::kwVec3f(n[0], n[1], n[2]);
  // The text 1,2,3,4,6,8 gives low (1, 2, 3) and range (3, 4, 5).
  v._range = Math::kwVec3f(n[3] - n[0], n[4] - n[1], n[5] - n[2]);
  std::memcpy(value, &v, sizeof v);
  return count;
}
int printRangedVector(char* buffer, size_t capacity, const void* value) {
  kwRangedVector v;
  std::memcpy(&v, value, sizeof v);
  const float n[6] = {v._low.x, v._low.y, v._low.z, v._low.x + v._range.x, v._low.y + v._range.y, v._low.z + v._range.z};
  return printNumbers(buffer, capacity, n, 6);
}

int parseRangedQuadratic(void* value, const char* text) {
  float n[8];
  const int count = readNumbers(text, n);
  kwRangedQuadratic v;
  v._a = n[0];
  v._b = n[1];
  v._c = n[2];
  // Only the three coefficients become ranges; min and max are stored as read. The text
  // 1,2,3,2,4,6,-5,5 gives ranges 1, 2 and 3 with limits -5 and 5. A text of six numbers leaves
  // both limits at 0, not at the wide limits of the layout's default text.
  v._aRange = n[3] - n[0];
  v._bRange = n[4] - n[1];
  v._cRange = n[5] - n[2];
  v._min = n[6];
  v._max = n[7];
  std::memcpy(value, &v, sizeof v);
  return count;
}
int printRangedQuadratic(char* buffer, size_t capacity, const void* value) {
  kwRangedQuadratic v;
  std::memcpy(&v, value, sizeof v);
  const float n[8] = {v._a, v._b, v._c, v._a + v._aRange, v._b + v._bRange, v._c + v._cRange, v._min, v._max};
  return printNumbers(buffer, capacity, n, 8);
}

int parseCurve(void* value, const char* text) {
  kwVfxRangedCurve curve;
  // Unlike the ranged kinds, which report a fixed count, the result here is whatever readText
  // returns.
  const int read = curve.readText(text);
  std::memcpy(value, &curve, sizeof curve);
  return read;
}

// host size, alignment | platform bytes, pointers, alignment | raw width, form | text
const Core::kwKindLayout kRangedFloatLayout{8, 4, 8, 0, 4, 8, Core::kwRawForm::kBytes, &parseRangedFloat,
                                            &printRangedFloat, "0.0,0.0"};
const Core::kwKindLayout kRangedVectorLayout{24, 4, 24, 0, 4, 24, Core::kwRawForm::kBytes, &parseRangedVector,
                                             &printRangedVector, "0.0,0.0,0.0,0.0,0.0,0.0"};
const Core::kwKindLayout kRangedQuadraticLayout{32, 4, 32, 0, 4, 32, Core::kwRawForm::kBytes, &parseRangedQuadratic,
                                                &printRangedQuadratic,
                                                "0.0,0.0,0.0,0.0,0.0,0.0,-10000.0,10000.0"};
constexpr const char* kCurveZeroText = "0:0.00000000,0.00000000,0.00000000,0.00000000,0.00000000,0.00000000";
// The print slot is null because valueToString below writes the curve's text itself.
const Core::kwKindLayout kCurveLayout{kwVfxRangedCurve::kImageSize, 4, kwVfxRangedCurve::kImageSize, 0, 4,
                                      kwVfxRangedCurve::kImageSize, Core::kwRawForm::kBytes, &parseCurve, nullptr,
                                      kCurveZeroText};

}  // namespace

const Core::kwKindLayout* kwRangedFloatMetaField::getKindLayout() const { return &kRangedFloatLayout; }
// The count is in values and the swap works on 4-byte words, so each kind multiplies by its number
// of floats: three ranged floats are 6 words.
void kwRangedFloatMetaField::swapEndian(void* values, int count) { Math::kwSwapWords(values, count * 2); }

const Core::kwKindLayout* kwRangedVectorMetaField::getKindLayout() const { return &kRangedVectorLayout; }
void kwRangedVectorMetaField::swapEndian(void* values, int count) { Math::kwSwapWords(values, count * 6); }

const Core::kwKindLayout* kwRangedQuadraticMetaField::getKindLayout() const { return &kRangedQuadraticLayout; }
void kwRangedQuadraticMetaField::swapEndian(void* values, int count) { Math::kwSwapWords(values, count * 8); }

// ---- The curve kind ----

const Core::kwKindLayout* kwVfxRangedCurveMetaField::getKindLayout() const { return &kCurveLayout; }

void kwVfxRangedCurveMetaField::normalizeElementBytes(void* element) const {
  kwVfxRangedCurve::normalizeImage(static_cast<uint8_t*>(element));
}

int kwVfxRangedCurveMetaField::readRawFieldMem(void* value, const void* source, Core::kwDirectory*, int swap) {
  kwVfxRangedCurve curve;
  // A false result means a key count or noise period was clamped. The curve is still usable and is
  // stored below; the failure only leads to a report.
  if (!curve.readImage(static_cast<const uint8_t*>(source), swap == 1)) {
    int32_t keys = 0;
    int32_t period = 0;
    // The curve already holds the clamped numbers, so the originals are fetched again from their
    // places in the image for the message.
    std::memcpy(&keys, static_cast<const uint8_t*>(source) + 120, 4);
    std::memcpy(&period, static_cast<const uint8_t*>(source) + 136, 4);
    if (swap == 1) {
      // Without the swap the message would show nonsense for a file of the other byte order: the
      // bytes 00 00 00 05 read as 83886080 on a little-endian host, and as 5 after it.
      keys = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(keys)));
      period = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(period)));
    }
    KW_REPORT_BREAK(Core::kwReportError(
        "Vfx: curve %s holds %d keys and a noise period of %d; read as %d keys and a period of %d.",
        _fieldName.c_str(), keys, period, curve._keyCount, curve._noisePeriod));
  }
  std::memcpy(value, &curve, sizeof curve);
  return kwVfxRangedCurve::kImageSize;
}

int kwVfxRangedCurveMetaField::writeRawFieldMem(const void* value, void* destination, Core::kwDirectory*, int swap) {
  kwVfxRangedCurve curve;
  std::memcpy(&curve, value, sizeof curve);
  curve.writeImage(static_cast<uint8_t*>(destination), swap == 1);
  return kwVfxRangedCurve::kImageSize;
}

// Each curve swaps itself, since it holds flags and padding besides its numbers and cannot be
// treated as a plain run of words. The array's stride is the size of the curve in memory.
void kwVfxRangedCurveMetaField::swapEndian(void* values, int count) {
  auto* curves = static_cast<uint8_t*>(values);
  for (int i = 0; i < count; ++i) {
    kwVfxRangedCurve curve;
    std::memcpy(&curve, curves + static_cast<size_t>(i) * sizeof curve, sizeof curve);
    curve.swapBytes();
    std::memcpy(curves + static_cast<size_t>(i) * sizeof curve, &curve, sizeof curve);
  }
}

int kwVfxRangedCurveMetaField::parseValue(void* value, const char* text, Core::kwDirectory*) {
  if (value == nullptr) return 0;
  // A null text is read as an empty one, so readText is not handed a null from here.
  return parseCurve(value, text != nullptr ? text : "");
}

void kwVfxRangedCurveMetaField::valueToString(Core::kwStringRef& out, const void* value, Core::kwDirectory*) {
  if (value == nullptr) {
    out = Core::kwStringRef(kCurveZeroText);
    return;
  }
  kwVfxRangedCurve curve;
  std::memcpy(&curve, value, sizeof curve);
  out = curve.writeText();
}

bool kwVfxRangedCurveMetaField::isEqual1(const Core::kwObject* a, const Core::kwObject* b) {
  kwVfxRangedCurve x;
  kwVfxRangedCurve y;
  // Both values are copied out of their owning objects, and the curve's own comparison decides;
  // isEqual2 and isEqual3 end up here too.
  std::memcpy(&x, valueIn(a), sizeof x);
  std::memcpy(&y, valueIn(b), sizeof y);
  return x.sameAs(y);
}

// ---- The keyframe kind ----

void kwVfxCurveKeyframeMetaField::userInstantiate(bool fromFile) {
  // The base sets the compound up before members are added to it.
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  // Room for the five floats and one flag added below; a further member of the keyframe needs its
  // own addMember call and a larger number here.
  if (_fieldList != nullptr) _fieldList->setCapacity(6, _fieldList->getElementSize());
  Core::kwMetaObject* real = Core::kwFloatMetaField::getClassMetaSafe();
  // Taking the offsets from the struct keeps the description right if its members are reordered.
  addMember(real, "_x", offsetof(kwVfxCurveKeyframe, _x));
  addMember(real, "_y", offsetof(kwVfxCurveKeyframe, _y));
  addMember(real, "_variance", offsetof(kwVfxCurveKeyframe, _variance));
  addMember(real, "_data1", offsetof(kwVfxCurveKeyframe, _data1));
  addMember(real, "_data2", offsetof(kwVfxCurveKeyframe, _data2));
  if (Core::kwMetaField* linear =
          addMember(Core::kwBoolMetaField::getClassMetaSafe(), "_isLinear", offsetof(kwVfxCurveKeyframe, _isLinear))) {
    // The cast holds because the member was requested with the bool kind. Its default is true, so
    // a key is linear unless told otherwise; if the member could not be added, no default is set.
    static_cast<Core::kwBoolMetaField*>(linear)->setDefault(true);
  }
}

}  // namespace Vfx
