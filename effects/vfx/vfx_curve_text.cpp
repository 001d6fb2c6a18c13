#include <cmath>
#include <cstring>

#include "core/object/fields/value_kinds.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"
#include "effects/vfx/vfx_curve.h"
#include "math/meta/number_list.h"

// The text form of a curve, as text object files hold it:
//
//   "0.25"                                   a plain float: a constant curve
//   "@2:N:F,O,P;A:M;S:Q;" sign keys...       version 2 (what is written)
//   "@1:" sign keys..., sign keys...         versions 1 and 0 (no noise block)
//
// with sign "t" or "f" (optional when reading) and each key
// "code:x,centre,halfRange,ignored,c1,c2;". The reader never looks past the
// end of the text: every separator it skips is checked against the end.

namespace Vfx {

namespace {

constexpr float kTextNearZero = 5e-7f;

// A cursor over the text that stops at its end.
class TextCursor {
 public:
  explicit TextCursor(const char* text) : _text(text), _end(std::strlen(text)) {}
  bool atEnd() const { return _at >= _end; }
  char peek() const { return atEnd() ? '\0' : _text[_at]; }
  // Skips one separator character (whatever it is), if there is one.
  void skip() {
    if (!atEnd()) ++_at;
  }
  const char* here() const { return _text + _at; }
  void advance(int n) {
    if (n > 0) _at += static_cast<size_t>(n);
    if (_at > _end) _at = _end;
  }
  uint32_t readUnsigned() {
    uint32_t value = 0;
    advance(Core::kwUnsignedIntLayout.parse(&value, here()));
    return value;
  }
  float readFloat() {
    float value = 0.0f;
    advance(Core::kwFloatLayout.parse(&value, here()));
    return value;
  }
  bool readBool() {
    uint8_t value = 0;
    advance(Core::kwBoolLayout.parse(&value, here()));
    return value != 0;
  }
  // Two floats in the vector text form; those not read are 0.
  void readPair(float& a, float& b) {
    float pair[2] = {0.0f, 0.0f};
    advance(Math::kwParseNumberList(here(), pair, 2, sizeof(float), 1));
    a = pair[0];
    b = pair[1];
  }
  int position() const { return static_cast<int>(_at); }

 private:
  const char* _text;
  size_t _end;
  size_t _at = 0;
};

void defaultNoise(kwVfxRangedCurve& curve) { curve.setNoise(0, 8.0f, false, 0.0f, 0, 1.0f, 0, 0.5f); }

}  // namespace

int kwVfxRangedCurve::readText(const char* text) {
  if (text == nullptr) text = "";
  for (kwVfxCurveKeyframe& key : _keys) key = kwVfxCurveKeyframe{};
  if (std::strchr(text, ':') == nullptr) {
    // One float: a constant curve.
    float value = 0.0f;
    const int read = Core::kwFloatLayout.parse(&value, text);
    _keyCount = 1;
    _keys[0]._y = value;
    _keys[0]._variance = value - value;
    _randomSign = false;
    _isRanged = std::fabs(_keys[0]._variance) > kTextNearZero;
    defaultNoise(*this);
    return read;
  }
  TextCursor in(text);
  uint32_t version = 0;
  if (in.peek() == '@') {
    in.skip();
    version = in.readUnsigned();
    in.skip();  // the ':'
  }
  if (version >= 2) {
    // Eight values, each after one separator (the first separator is the
    // ':' after the version, already passed), then the ';'.
    const int type = static_cast<int32_t>(in.readUnsigned());
    in.skip();
    const float frequency = in.readFloat();
    in.skip();
    const bool randomOffset = in.readBool();
    in.skip();
    const float phase = in.readFloat();
    in.skip();
    const int additive = static_cast<int32_t>(in.readUnsigned());
    in.skip();
    const float amplitude = in.readFloat();
    in.skip();
    const int shaping = static_cast<int32_t>(in.readUnsigned());
    in.skip();
    const float shapingParam = in.readFloat();
    in.skip();
    setNoise(type, frequency, randomOffset, phase, additive, amplitude, shaping, shapingParam);
  } else {
    defaultNoise(*this);
  }
  _randomSign = false;
  if (in.peek() == 't' || in.peek() == 'f') {
    _randomSign = in.peek() == 't';
    in.skip();
  }
  uint32_t codes[kMaxKeys] = {};
  int kept = 0;
  while (!in.atEnd()) {
    const uint32_t code = in.readUnsigned();
    in.skip();
    float x = 0.0f;
    float centre = 0.0f;
    in.readPair(x, centre);
    in.skip();
    const float halfRange = in.readFloat();
    in.skip();
    (void)in.readFloat();
    in.skip();
    float c1 = 0.0f;
    float c2 = 0.0f;
    in.readPair(c1, c2);
    in.skip();  // the ';'
    if (kept == kMaxKeys) continue;  // later keys are read and dropped
    kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(kept)];
    key._x = x;
    key._y = centre - halfRange;
    key._variance = 2.0f * halfRange;
    key._data1 = c1;
    key._data2 = c2;
    codes[kept++] = code;
  }
  _keyCount = kept;
  // Segment types; a code outside 1-4 is linear, as is the last key.
  for (int k = 0; k < kept; ++k) {
    kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(k)];
    if (k == kept - 1) {
      key._isLinear = true;
      continue;
    }
    const kwVfxCurveKeyframe& after = _keys[static_cast<size_t>(k + 1)];
    switch (codes[k]) {
      case 2:  // flat ends
        key._isLinear = false;
        key._data1 = key._y;
        key._data2 = after._y;
        break;
      case 3: {  // y_k + b s + a s^2 with a = c1, b = c2
        const float a = key._data1;
        const float b = key._data2;
        key._isLinear = false;
        key._data1 = key._y + b / 3.0f;
        key._data2 = after._y - (2.0f * a + b) / 3.0f;
        break;
      }
      case 4:
        key._isLinear = false;
        break;
      default:
        key._isLinear = true;
        break;
    }
  }
  // From version 1 on the text places control values at the centre of
  // the random range; the value keeps them at its low end.
  if (version >= 1) {
    for (int k = 0; k + 1 < kept; ++k) {
      kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(k)];
      if (key._isLinear) continue;
      key._data1 -= key._variance / 2.0f;
      key._data2 -= _keys[static_cast<size_t>(k + 1)]._variance / 2.0f;
    }
  }
  _isRanged = _noiseType != 0;
  for (int k = 0; k < kept; ++k) {
    if (std::fabs(_keys[static_cast<size_t>(k)]._variance) > kTextNearZero) _isRanged = true;
  }
  return in.position();
}

Core::kwStringRef kwVfxRangedCurve::writeText() const {
  Core::kwStringBuf out(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), 256);
  char number[512];
  auto appendFloat = [&](float value) {
    Core::kwFloatLayout.print(number, sizeof number, &value);
    out.append(number);
  };
  auto appendUnsigned = [&](int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    Core::kwUnsignedIntLayout.print(number, sizeof number, &u);
    out.append(number);
  };
  auto appendBool = [&](bool value) {
    const uint8_t b = value ? 1 : 0;
    Core::kwBoolLayout.print(number, sizeof number, &b);
    out.append(number);
  };
  out.append("@2:");
  appendUnsigned(_noiseType);
  out.appendChar(':');
  appendFloat(_noiseFrequency);
  out.appendChar(',');
  appendBool(_noiseRandomOffset);
  out.appendChar(',');
  appendFloat(_noisePhase);
  out.appendChar(';');
  appendUnsigned(_noiseAdditive);
  out.appendChar(':');
  appendFloat(_noiseAmplitude);
  out.appendChar(';');
  appendUnsigned(_noiseShaping);
  out.appendChar(':');
  appendFloat(_noiseShapingParam);
  out.appendChar(';');
  out.appendChar(_randomSign ? 't' : 'f');
  const int n = usedKeyCount();
  for (int k = 0; k < n; ++k) {
    const kwVfxCurveKeyframe& key = _keys[static_cast<size_t>(k)];
    float c1 = key._data1;
    float c2 = key._data2;
    if (!key._isLinear && k + 1 < n) {
      c1 = key._data1 + key._variance / 2.0f;
      c2 = key._data2 + _keys[static_cast<size_t>(k + 1)]._variance / 2.0f;
    }
    out.appendChar(key._isLinear ? '1' : '4');
    out.appendChar(':');
    appendFloat(key._x);
    out.appendChar(',');
    appendFloat(key._y + key._variance / 2.0f);
    out.appendChar(',');
    appendFloat(key._variance / 2.0f);
    out.appendChar(',');
    appendFloat(0.5f);
    out.appendChar(',');
    appendFloat(c1);
    out.appendChar(',');
    appendFloat(c2);
    out.appendChar(';');
  }
  return Core::kwStringRef(out.c_str());
}

}  // namespace Vfx
