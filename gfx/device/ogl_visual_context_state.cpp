/*
 * Applies render state to OpenGL ES: a typical setter compares the new value with the constant
 * that caches it, stores it through the base class or an exchange helper, and calls OpenGL ES only
 * on a change. Mapping functions turn enumeration values into GLenum, with kNone meaning that
 * nothing is sent. Fixed-function state is cached on every context but reaches OpenGL ES only
 * where hasFixedFunctionSupport() holds. Texture wraps and filters are only marked in
 * _dirtySamplers here, while lights compete for the _maxLights slots in _currentLights. The
 * constants have to exist before the setters can compare, and _activeTexture and _matrixMode have
 * to follow each direct change of the OpenGL ES selectors they mirror.
 */
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/runtime/text/report.h"
#include "core/runtime/threads/spin_lock.h"
#include "gfx/device/ogl_visual_context.h"

// The OpenGL ES side of the render-state operations: the cache as the base
// keeps it, then the OpenGL ES call when the value changed.
//
// Every OpenGL ES 2.0 value of an enumeration is mapped, so the cache and
// OpenGL ES agree: stencil ZERO, INCR_WRAP, DECR_WRAP and INVERT, every
// blend factor a side takes (SOURCE_ALPHA_SATURATE as source only), and the
// equations MIN and MAX where the driver has them.

namespace Gfx {

namespace {

// An absolute tolerance, so its effect depends on magnitude. From 8 upwards neighbouring floats
// lie further apart than this and any change counts, while near 0.5 a step of 0.0000002 is treated
// as no change.
constexpr float kTolerance = 5e-7f;

// A NaN on either side makes the comparison false, so it counts as no difference.
bool differs(float a, float b) { return std::fabs(a - b) > kTolerance; }

// Reads a cached 32-bit word as the float whose bits it holds, without converting the number:
// 0x3F800000 gives 1.0. The memcpy avoids the aliasing violation a pointer cast would cause.
float floatOf(uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

// ---- Mapping tables ----

GLenum kwOglVisualContext::stencilOperation(int value) {
  // The enumeration value is the index, so the order of the entries has to match the enumeration.
  // Anything outside 0 to 7 gives kNone, which makes setStencilOps leave out its OpenGL ES call.
  static constexpr GLenum kTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
  return value >= 0 && value < 8 ? kTable[value] : kNone;
}

// Wrap modes and filters OpenGL ES 2.0 lacks (region wraps, borders,
// mipmap choices for magnification, anisotropy) take the nearest value it
// has; each such mode is reported the first time it is met, and values
// outside the enumerations take OpenGL ES's own default.
namespace {

// Returns the replacement on each call but warns once per bit of the caller's mask. Values 0 to 30
// have a bit each, and all others share bit 31: value 4 uses 0x10, while after a report for -1 a
// value of 40 stays silent.
GLenum substitute(std::atomic<uint32_t>& reported, const char* what, int value, GLenum with, const char* name) {
  const uint32_t bit = value >= 0 && value < 31 ? 1u << value : 1u << 31;
  // fetch_or sets the bit and returns the earlier mask in one atomic step, so when two threads
  // meet the same value together only one of them sees the bit clear and reports.
  if ((reported.fetch_or(bit) & bit) == 0) {
    Core::kwReportWarning("Gfx: the texture %s %d has no OpenGL ES value; %s is used.", what, value, name);
  }
  return with;
}

}  // namespace

GLenum kwOglVisualContext::textureWrap(int value) {
  // Static, so the record of reported modes is shared by all contexts of the process, and separate
  // from the masks of the two filter functions.
  static std::atomic<uint32_t> reported{0};
  switch (value) {
    case KW_GFX_TEXTURE_WRAP_CLAMP: return GL_CLAMP_TO_EDGE;
    case KW_GFX_TEXTURE_WRAP_REPEAT: return GL_REPEAT;
    case KW_GFX_TEXTURE_WRAP_REGION_CLAMP:
    case KW_GFX_TEXTURE_WRAP_BORDER: return substitute(reported, "wrap mode", value, GL_CLAMP_TO_EDGE, "CLAMP_TO_EDGE");
    case KW_GFX_TEXTURE_WRAP_REGION_REPEAT: return substitute(reported, "wrap mode", value, GL_REPEAT, "REPEAT");
    default: return substitute(reported, "wrap mode", value, GL_REPEAT, "REPEAT");
  }
}

GLenum kwOglVisualContext::minificationFilter(int value) {
  static std::atomic<uint32_t> reported{0};
  // Indexed by the enumeration value. Entries 6 to 8 repeat entries 1, 4 and 5, so those filters
  // lose their extra quality without a warning; only values outside the table reach substitute().
  static constexpr GLenum kTable[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                      GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
                                      GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  if (value >= 0 && value < 9) return kTable[value];
  return substitute(reported, "minification filter", value, GL_LINEAR, "LINEAR");
}

GLenum kwOglVisualContext::magnificationFilter(int value) {
  static std::atomic<uint32_t> reported{0};
  switch (value) {
    case KW_GFX_TEXTURE_FILTER_NEAREST: return GL_NEAREST;
    // Magnification has only two results in OpenGL ES. The anisotropic filter becomes linear
    // without a report, whereas the mipmap variants below keep their nearest or linear part and
    // are reported.
    case KW_GFX_TEXTURE_FILTER_LINEAR:
    case KW_GFX_TEXTURE_FILTER_ANISOTROPIC: return GL_LINEAR;
    case KW_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
    case KW_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
      return substitute(reported, "magnification filter", value, GL_NEAREST, "NEAREST");
    case KW_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
    case KW_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
    case KW_GFX_TEXTURE_FILTER_ANISOTROPIC_MIPMAP_NEAREST:
    case KW_GFX_TEXTURE_FILTER_ANISOTROPIC_MIPMAP_LINEAR:
      return substitute(reported, "magnification filter", value, GL_LINEAR, "LINEAR");
    default: return substitute(reported, "magnification filter", value, GL_LINEAR, "LINEAR");
  }
}

void kwOglVisualContext::selectTextureUnit(int unit) {
  // _activeTexture holds the OpenGL ES enumerant, not the unit number: unit 2 is stored as
  // GL_TEXTURE0 + 2. Code that calls glActiveTexture by another route has to update the field, or
  // the early return leaves the wrong unit selected.
  const int value = static_cast<int>(GL_TEXTURE0) + unit;
  if (_activeTexture == value) return;
  kwGl->glActiveTexture(static_cast<GLenum>(value));
  // Fixed-function texture coordinate arrays are chosen by a separate client-side selector, which
  // is moved together with the server-side one so that a single cached value describes both.
  if (hasFixedFunctionSupport()) kwGl->glClientActiveTexture(static_cast<GLenum>(value));
  _activeTexture = value;
}

// ---- Enable switches ----

// The setters below are called mostly with the value they already hold:
// each compares first and leaves the change (store, mark, OpenGL ES call)
// to a function of its own, so that a redundant call returns at once. The
// draw setters of the header do the change inline while their constant is
// bound to its word of `_hotState`, and come here otherwise.

// The draw setters' constants keep their values in the context's own words:
// the compare of each setter then reads one word at a fixed offset instead
// of following the record to its cell.
void kwOglVisualContext::createShaderStateConstants() {
  loseHot();
  // The base call comes before the bindings because bindHot() needs the constant records and
  // _shaderConstantHelper. Without a helper, a constant not already kept in its word is left
  // unbound.
  kwBaseVisualContext::createShaderStateConstants();
  if (_shaderConstantHelper != nullptr) {
    _shaderConstantHelper->watchStorage(&_hotState, &_hotState.moved, &_hotState.moved);
  }
  bindHot(_blendingModeConstant, _hotState.blendMode, sizeof _hotState.blendMode);
  bindHot(_blendingEnableConstant, &_hotState.blend, 4);
  bindHot(_cullFaceEnableConstant, &_hotState.cull, 4);
  bindHot(_cullFaceModeConstant, &_hotState.cullMode, 4);
  bindHot(_depthTestEnableConstant, &_hotState.depthTest, 4);
  bindHot(_depthTestFunctionConstant, &_hotState.depthFunction, 4);
  bindHot(_depthWriteEnableConstant, &_hotState.depthWrite, 4);
  bindHot(_stencilEnableConstant, &_hotState.stencil, 4);
  bindHot(_stencilFunctionConstant, &_hotState.stencilFunction, 4);
}

// Moves the storage of one constant into a word of _hotState. The bit in `moved` is derived from
// the word's offset, so `word` has to point inside _hotState. A clear bit means that the constant
// lives in that word, a set bit that it does not.
void kwOglVisualContext::bindHot(kwVCConstant* record, void* word, size_t bytes) {
  const uint32_t bit = hotBit(static_cast<size_t>(static_cast<char*>(word) - reinterpret_cast<char*>(&_hotState)));
  // Already bound: the word is the constant's own storage, so only the bit needs clearing and the
  // value stays untouched.
  if (record != nullptr && record->_value == word) {
    _hotState.moved &= ~bit;
    return;
  }
  // The bit is set before the checks, so each way out that does not bind leaves the word marked as
  // not in use.
  _hotState.moved |= bit;
  if (record == nullptr || record->_value == nullptr || _shaderConstantHelper == nullptr ||
      static_cast<size_t>(kwConstantElementBytes(record->_type)) != bytes) {
    // The size test above keeps a constant of another type from being copied past its word or only
    // in part. The all-ones pattern equals neither 0 nor 1, so an unbound word does not look like
    // a valid switch value.
    std::memset(word, 0xFF, bytes);
    return;
  }
  // The current value is copied first, so the constant reads the same before and after its storage
  // is redirected.
  std::memcpy(word, record->_value, bytes);
  _shaderConstantHelper->bindStorage(record, word, record->_type, 1);
  _hotState.moved &= ~bit;
}

// Stores the switch as 0 or 1 and compares with what was there. The exchange comes before the
// fixedOnly test, so the cache follows the caller even on a context where the capability does not
// exist and no OpenGL ES call is made.
void kwOglVisualContext::changeSwitch(kwVCConstant* record, bool on, GLenum cap, bool fixedOnly) {
  const bool was = exchangeScalar(record, on ? 1u : 0u) != 0;
  if (was == on || (fixedOnly && !hasFixedFunctionSupport())) return;
  if (on) kwGl->glEnable(cap);
  else kwGl->glDisable(cap);
}

// Generates a setter with the quick compare in front. FixedOnly is true for alpha test and fog,
// which exist only in the fixed-function pipeline, and false for dithering, which is sent on every
// context.
#define KW_GFX_ENABLE_SWITCH(Setter, Constant, Cap, FixedOnly)  \
  void kwOglVisualContext::Setter(bool on) {                    \
    if (holds(Constant, on ? 1u : 0u)) return;                  \
    changeSwitch(Constant, on, Cap, FixedOnly);                 \
  }
KW_GFX_ENABLE_SWITCH(setAlphaTestState, _alphaTestEnableConstant, Es1::ALPHA_TEST, true)
KW_GFX_ENABLE_SWITCH(setDitherState, _ditherEnableConstant, GL_DITHER, false)
KW_GFX_ENABLE_SWITCH(setFogState, _fogEnableConstant, Es1::FOG, true)
#undef KW_GFX_ENABLE_SWITCH

void kwOglVisualContext::changeDepthWrite(bool on) {
  // The depth write switch has a path of its own because OpenGL ES controls it with glDepthMask,
  // not with glEnable. The same mask also decides whether a clear touches the depth buffer.
  const bool was = exchangeScalar(_depthWriteEnableConstant, on ? 1u : 0u) != 0;
  if (was != on) kwGl->glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void kwOglVisualContext::setNormalizeNormalsState(bool on) {
  // No compare with the old value here: a redundant call still reaches OpenGL ES on a
  // fixed-function context.
  kwBaseVisualContext::setNormalizeNormalsState(on);
  if (!hasFixedFunctionSupport()) return;
  if (on) kwGl->glEnable(Es1::NORMALIZE);
  else kwGl->glDisable(Es1::NORMALIZE);
}

void kwOglVisualContext::setLightingState(bool on) {
  kwBaseVisualContext::setLightingState(on);
  if (!hasFixedFunctionSupport()) return;
  if (on) kwGl->glEnable(Es1::LIGHTING);
  else kwGl->glDisable(Es1::LIGHTING);
}

// ---- Alpha test, blending, culling, depth ----

void kwOglVisualContext::setAlphaFunc(KW_GFX_ALPHA_FUNCTION f) {
  // The old value has to be read before the base call, which overwrites it. The same order recurs
  // in the setters below that go through the base class.
  const uint32_t old = word(_alphaTestFunctionConstant);
  kwBaseVisualContext::setAlphaFunc(f);
  if (old == static_cast<uint32_t>(f) || !hasFixedFunctionSupport()) return;
  const GLenum gl = compareFunction(f);
  // glAlphaFunc takes function and reference value together, so this setter supplies the cached
  // reference and setAlphaRefValue() the cached function. If the function has no mapping, OpenGL
  // ES keeps its previous pair.
  if (gl != kNone) kwGl->glAlphaFunc(gl, floatOf(word(_alphaTestRefValueConstant)));
}

void kwOglVisualContext::setAlphaRefValue(float v) {
  const float old = floatOf(word(_alphaTestRefValueConstant));
  kwBaseVisualContext::setAlphaRefValue(v);
  if (!differs(old, v) || !hasFixedFunctionSupport()) return;
  const GLenum gl = compareFunction(static_cast<int>(word(_alphaTestFunctionConstant)));
  if (gl != kNone) kwGl->glAlphaFunc(gl, v);
}

// words[0] is the source factor and words[1] the destination factor. They go out as a pair: if
// either one has no mapping, neither is sent, although the cache already holds the new words.
void kwOglVisualContext::changeBlendingMode(const int32_t* words) {
  if (!store16(_blendingModeConstant, words)) return;
  const GLenum s = blendSource(words[0]);
  const GLenum d = blendDestination(words[1]);
  if (s != kNone && d != kNone) kwGl->glBlendFunc(s, d);
}

void kwOglVisualContext::setBlendingEquation(KW_GFX_BLENDING_EQUATION e) {
  const uint32_t old = word(_blendingEquationConstant);
  kwBaseVisualContext::setBlendingEquation(e);
  if (old == static_cast<uint32_t>(e)) return;
  GLenum gl = kNone;
  switch (e) {
    case KW_GFX_BLENDING_EQUATION_ADD: gl = GL_FUNC_ADD; break;
    case KW_GFX_BLENDING_EQUATION_SUBTRACT: gl = GL_FUNC_SUBTRACT; break;
    case KW_GFX_BLENDING_EQUATION_REVERSE_SUBTRACT: gl = GL_FUNC_REVERSE_SUBTRACT; break;
    // Without _blendMinMax the result is kNone: the cache takes the new equation while OpenGL ES
    // goes on using the previous one.
    case KW_GFX_BLENDING_EQUATION_MIN: gl = _blendMinMax ? Es3::MIN : kNone; break;
    case KW_GFX_BLENDING_EQUATION_MAX: gl = _blendMinMax ? Es3::MAX : kNone; break;
    default: break;
  }
  if (gl != kNone) kwGl->glBlendEquationOES(gl);
}

void kwOglVisualContext::changeCullFaceMode(KW_GFX_CULL_FACE_MODE m) {
  // exchangeScalar() stores the new mode and hands back the old one, so the cache is up to date
  // even when the mode has no mapping and the call below is skipped.
  const uint32_t old = exchangeScalar(_cullFaceModeConstant, static_cast<uint32_t>(m));
  if (old == static_cast<uint32_t>(m)) return;
  const GLenum gl = cullFace(m);
  if (gl != kNone) kwGl->glCullFace(gl);
}

void kwOglVisualContext::changeDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION f) {
  const uint32_t old = exchangeScalar(_depthTestFunctionConstant, static_cast<uint32_t>(f));
  if (old == static_cast<uint32_t>(f)) return;
  const GLenum gl = compareFunction(f);
  if (gl != kNone) kwGl->glDepthFunc(gl);
}

// ---- Stencil ----

void kwOglVisualContext::changeStencilFunction(kwVCConstant* record, uint32_t value) {
  // One function serves the comparison, reference value and read mask, since glStencilFunc takes
  // all three. The exchange has stored the changed one, so reading all three from the cache gives
  // the new set: changing the reference from 1 to 2 under mask 0xFF sends 2 and 0xFF with the
  // current comparison.
  if (exchangeScalar(record, value) == value) return;
  const GLenum gl = compareFunction(static_cast<int>(word(_stencilFunctionConstant)));
  if (gl != kNone) {
    kwGl->glStencilFunc(gl, static_cast<GLint>(word(_stencilRefValueConstant)), word(_stencilReadMaskConstant));
  }
}

// The value is cast to uint32_t to match the cached word, so the full range of the unsigned type,
// such as a mask of 0xFFFFFFFF, compares exactly.
#define KW_GFX_STENCIL_FUNC_SETTER(Setter, Type, Constant)               \
  void kwOglVisualContext::Setter(Type v) {                              \
    if (holds(Constant, static_cast<uint32_t>(v))) return;               \
    changeStencilFunction(Constant, static_cast<uint32_t>(v));           \
  }
KW_GFX_STENCIL_FUNC_SETTER(setStencilRefVal, unsigned int, _stencilRefValueConstant)
KW_GFX_STENCIL_FUNC_SETTER(setStencilReadMask, unsigned int, _stencilReadMaskConstant)
#undef KW_GFX_STENCIL_FUNC_SETTER

void kwOglVisualContext::setStencilOps(KW_GFX_STENCIL_OPERATION fail, KW_GFX_STENCIL_OPERATION passDepthPass,
                                       KW_GFX_STENCIL_OPERATION passDepthFail) {
  // The three operations share one constant, with words in parameter order: stencil fail, depth
  // pass, depth fail.
  const uint32_t old[3] = {word(_stencilOpsConstant, 0), word(_stencilOpsConstant, 1), word(_stencilOpsConstant, 2)};
  kwBaseVisualContext::setStencilOps(fail, passDepthPass, passDepthFail);
  if (old[0] == static_cast<uint32_t>(fail) && old[1] == static_cast<uint32_t>(passDepthPass) &&
      old[2] == static_cast<uint32_t>(passDepthFail)) {
    return;
  }
  const GLenum f = stencilOperation(fail);
  const GLenum zfail = stencilOperation(passDepthFail);
  const GLenum zpass = stencilOperation(passDepthPass);
  // glStencilOp expects depth fail before depth pass, the reverse of this method's parameters, so
  // the last two are swapped here. One unmapped operation holds back the whole call, because
  // OpenGL ES cannot set just one of them.
  if (f != kNone && zfail != kNone && zpass != kNone) kwGl->glStencilOp(f, zfail, zpass);
}

void kwOglVisualContext::setStencilWriteMask(unsigned int m) {
  const uint32_t old = word(_stencilWriteMaskConstant);
  kwBaseVisualContext::setStencilWriteMask(m);
  // The write mask also limits which stencil bits a clear changes, so it matters to clears as well
  // as to draws.
  if (old != m) kwGl->glStencilMask(m);
}

// ---- Clear values, colour mask, polygon offset ----

void kwOglVisualContext::setClearColor(const Math::kwVec4f& c) {
  const float old[4] = {floatOf(word(_clearColorConstant, 0)), floatOf(word(_clearColorConstant, 1)),
                        floatOf(word(_clearColorConstant, 2)), floatOf(word(_clearColorConstant, 3))};
  kwBaseVisualContext::setClearColor(c);
  // Compared exactly, unlike the clear depth below: even the smallest change of a component is
  // sent. A NaN component differs from itself and is sent on each call.
  if (old[0] != c.x || old[1] != c.y || old[2] != c.z || old[3] != c.w) kwGl->glClearColor(c.x, c.y, c.z, c.w);
}

void kwOglVisualContext::setClearDepth(float d) {
  const float old = floatOf(word(_clearDepthConstant));
  kwBaseVisualContext::setClearDepth(d);
  if (differs(old, d)) kwGl->glClearDepthf(d);
}

void kwOglVisualContext::setClearStencil(unsigned int s) {
  const uint32_t old = word(_clearStencilConstant);
  kwBaseVisualContext::setClearStencil(s);
  if (old != s) kwGl->glClearStencil(static_cast<GLint>(s));
}

void kwOglVisualContext::setColorMask(bool red, bool green, bool blue, bool alpha, KW_GFX_RENDER_TARGET_INDEX target) {
  // The target is also the word index into the colour mask constant, so it has to be checked
  // before the read below.
  if (target < 0 || target >= getColorTargetCount()) return;
  const uint32_t old = word(_colorMaskConstant, target);
  kwBaseVisualContext::setColorMask(red, green, blue, alpha, target);
  // The cached word has one byte per channel, red in the lowest and alpha in the highest, and any
  // non-zero byte counts as on: 0x00FFFFFF reads as red, green and blue on, alpha off.
  const bool changed = ((old & 0x000000FFu) != 0) != red || ((old & 0x0000FF00u) != 0) != green ||
                       ((old & 0x00FF0000u) != 0) != blue || ((old & 0xFF000000u) != 0) != alpha;
  if (changed) kwGl->glColorMask(red, green, blue, alpha);
}

void kwOglVisualContext::setDepthOffset(float slope, float offset) {
  const float oldOffset = floatOf(word(_depthOffsetOffsetConstant));
  const float oldSlope = floatOf(word(_depthOffsetSlopeConstant));
  kwBaseVisualContext::setDepthOffset(slope, offset);
  if (!differs(oldOffset, offset) && !differs(oldSlope, slope)) return;
  // OpenGL ES needs a switch besides the two values, and it is derived here: slope 0 with offset 0
  // turns polygon offset off, while slope 0 with offset 1 turns it on. No separate enable call is
  // needed from the caller.
  if (!differs(slope, 0.0f) && !differs(offset, 0.0f)) kwGl->glDisable(GL_POLYGON_OFFSET_FILL);
  else kwGl->glEnable(GL_POLYGON_OFFSET_FILL);
  kwGl->glPolygonOffset(slope, offset);
}

// ---- Fixed-function state ----

void kwOglVisualContext::setFog(const kwFogSettings& fog) {
  kwBaseVisualContext::setFog(fog);
  if (!hasFixedFunctionSupport()) return;
  static constexpr GLenum kModes[] = {Es1::LINEAR, Es1::EXP, Es1::EXP2};
  // Passing the address of x relies on the four components lying one after another as floats; the
  // other vector uploads in this section do the same.
  kwGl->glFogfv(Es1::FOG_COLOR, &fog.color.x);
  // The mode indexes kModes. One outside 0 to 2 is skipped and leaves the fog mode of OpenGL ES as
  // it was, while the other parameters are still sent.
  if (fog.mode >= 0 && fog.mode < 3) kwGl->glFogf(Es1::FOG_MODE, static_cast<float>(kModes[fog.mode]));
  kwGl->glFogf(Es1::FOG_DENSITY, fog.density);
  kwGl->glFogf(Es1::FOG_START, fog.start);
  kwGl->glFogf(Es1::FOG_END, fog.end);
}

void kwOglVisualContext::setSceneAmbient(const Math::kwVec4f& c) {
  kwBaseVisualContext::setSceneAmbient(c);
  if (hasFixedFunctionSupport()) kwGl->glLightModelfv(Es1::LIGHT_MODEL_AMBIENT, &c.x);
}

void kwOglVisualContext::setMaterial(const Math::kwVec4f& ambient, const Math::kwVec4f& diffuse,
                                     const Math::kwVec4f& specular, const Math::kwVec4f& emission, float shininess) {
  kwBaseVisualContext::setMaterial(ambient, diffuse, specular, emission, shininess);
  if (!hasFixedFunctionSupport()) return;
  static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // While the specular switch is off, black is sent in place of the colour. The base call has kept
  // the real colour in the cache, from which setMaterialSpecularState() restores it when the
  // switch comes on.
  kwGl->glMaterialfv(GL_FRONT_AND_BACK, Es1::SPECULAR, wasOn(_materialSpecularStateConstant) ? &specular.x : kZero);
  // The fixed-function pipeline accepts material values only for both faces together, hence
  // GL_FRONT_AND_BACK throughout.
  kwGl->glMaterialfv(GL_FRONT_AND_BACK, Es1::AMBIENT, &ambient.x);
  kwGl->glMaterialfv(GL_FRONT_AND_BACK, Es1::DIFFUSE, &diffuse.x);
  kwGl->glMaterialfv(GL_FRONT_AND_BACK, Es1::EMISSION, &emission.x);
  kwGl->glMaterialf(GL_FRONT_AND_BACK, Es1::SHININESS, shininess);
}

void kwOglVisualContext::setColor(const Math::kwVec4f& c) {
  kwBaseVisualContext::setColor(c);
  if (hasFixedFunctionSupport()) kwGl->glColor4f(c.x, c.y, c.z, c.w);
}

void kwOglVisualContext::setShadingMode(KW_GFX_SHADING_MODE m) {
  const uint32_t old = word(_shadingModeConstant);
  kwBaseVisualContext::setShadingMode(m);
  if (old == static_cast<uint32_t>(m) || !hasFixedFunctionSupport()) return;
  // A mode other than flat or smooth is cached but leaves the shade model unchanged.
  if (m == KW_GFX_SHADING_MODE_FLAT) kwGl->glShadeModel(Es1::FLAT);
  else if (m == KW_GFX_SHADING_MODE_SMOOTH) kwGl->glShadeModel(Es1::SMOOTH);
}

void kwOglVisualContext::setMaterialSpecularState(bool on) {
  kwBaseVisualContext::setMaterialSpecularState(on);
  if (!hasFixedFunctionSupport()) return;
  static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Read back from the cache because the caller passes only the switch. If the constant has no
  // storage, black is sent, as for the off state.
  const float* specular = stateValue<float>(_materialSpecularConstant);
  kwGl->glMaterialfv(GL_FRONT_AND_BACK, Es1::SPECULAR, on && specular != nullptr ? specular : kZero);
}

void kwOglVisualContext::setMaterialMode(KW_GFX_MATERIAL_COMPONENT m) {
  kwBaseVisualContext::setMaterialMode(m);
  if (!hasFixedFunctionSupport()) return;
  // With COLOR_MATERIAL enabled, ambient and diffuse follow the current colour of setColor()
  // instead of the values of setMaterial(). Components other than these two cases leave the switch
  // as it is.
  if (m == KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE) kwGl->glEnable(Es1::COLOR_MATERIAL);
  else if (m == KW_GFX_MATERIAL_COMPONENT_NONE) kwGl->glDisable(Es1::COLOR_MATERIAL);
}

// ---- Texture units ----

void kwOglVisualContext::setTextureStageState(int unit, bool on) {
  if (!isUnitInRange(unit)) return;
  kwBaseVisualContext::setTextureStageState(unit, on);
  if (!hasFixedFunctionSupport()) return;
  // In the fixed-function pipeline GL_TEXTURE_2D is a switch of the active unit, so the unit has
  // to be selected first or another unit would be changed.
  selectTextureUnit(unit);
  if (on) kwGl->glEnable(GL_TEXTURE_2D);
  else kwGl->glDisable(GL_TEXTURE_2D);
}

// The third wrap mode is dropped, as OpenGL ES 2.0 has no wrap parameter for a third coordinate.
void kwOglVisualContext::setTextureWrap3D(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, KW_GFX_TEXTURE_WRAP, int unit) {
  if (!isUnitInRange(unit)) return;
  setTextureWrap(s, t, unit);
}

void kwOglVisualContext::setTextureWrap(KW_GFX_TEXTURE_WRAP s, KW_GFX_TEXTURE_WRAP t, int unit) {
  if (!isUnitInRange(unit)) return;
  // Copied by value, since the base call overwrites the entry. x and y hold the wrap modes, z and
  // w the filters of setTextureFilter(), so each setter compares only its own half.
  const Math::kwVec4i old = _textureWrapFilter.getData()[unit];
  kwBaseVisualContext::setTextureWrap(s, t, unit);
  // Wrap modes belong to the texture object in OpenGL ES 2.0, so nothing is sent here and only the
  // unit's bit is set: unit 3 sets 0x8. The limit of 32 keeps the shift within the width of the
  // mask; a shift by 32 would be undefined.
  if ((old.x != s || old.y != t) && unit < 32) _dirtySamplers |= static_cast<int>(1u << unit);
}

void kwOglVisualContext::setTextureFilter(KW_GFX_TEXTURE_FILTER minification, KW_GFX_TEXTURE_FILTER magnification, int unit) {
  if (!isUnitInRange(unit)) return;
  const Math::kwVec4i old = _textureWrapFilter.getData()[unit];
  kwBaseVisualContext::setTextureFilter(minification, magnification, unit);
  if ((old.z != minification || old.w != magnification) && unit < 32) _dirtySamplers |= static_cast<int>(1u << unit);
}

void kwOglVisualContext::setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION f) {
  if (!isUnitInRange(unit)) return;
  kwBaseVisualContext::setTextureStageFunction(unit, f);
  if (!hasFixedFunctionSupport()) return;
  selectTextureUnit(unit);
  // Modulate and add go through the combiner, with colour and alpha set to the same operation. A
  // function not listed is cached, but the unit keeps its previous environment.
  switch (f) {
    case KW_GFX_TEXTURE_FUNCTION_REPLACE:
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::TEXTURE_ENV_MODE, GL_REPLACE);
      break;
    case KW_GFX_TEXTURE_FUNCTION_MODULATE:
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::TEXTURE_ENV_MODE, Es1::COMBINE);
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::COMBINE_RGB, Es1::MODULATE);
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::COMBINE_ALPHA, Es1::MODULATE);
      break;
    case KW_GFX_TEXTURE_FUNCTION_ADD:
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::TEXTURE_ENV_MODE, Es1::COMBINE);
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::COMBINE_RGB, Es1::ADD);
      kwGl->glTexEnvi(Es1::TEXTURE_ENV, Es1::COMBINE_ALPHA, Es1::ADD);
      break;
    default:
      break;
  }
}

// These settings are only cached, with no OpenGL ES call. The range check protects the per-unit
// storage of the base from a bad index.
#define KW_GFX_UNIT_CHECKED(Setter, Type)                                     \
  void kwOglVisualContext::Setter(Type value, int unit) {                     \
    if (isUnitInRange(unit)) kwBaseVisualContext::Setter(value, unit);        \
  }
KW_GFX_UNIT_CHECKED(setTextureBorderColor, const Math::kwVec4f&)
KW_GFX_UNIT_CHECKED(setTextureMinLod, int)
KW_GFX_UNIT_CHECKED(setTextureMaxLod, int)
KW_GFX_UNIT_CHECKED(setTextureLodBias, float)
KW_GFX_UNIT_CHECKED(setTextureAniso, int)
#undef KW_GFX_UNIT_CHECKED

void kwOglVisualContext::setTextureStageFunction(int unit, KW_GFX_TEXTURE_FUNCTION_TYPE type, KW_GFX_TEXTURE_FUNCTION f) {
  // This overload, which takes a function type, only updates the cache; the one without a type
  // also programs the texture environment.
  if (isUnitInRange(unit)) kwBaseVisualContext::setTextureStageFunction(unit, type, f);
}

void kwOglVisualContext::setTextureMatrixState(int unit, bool on) {
  if (isUnitInRange(unit)) kwBaseVisualContext::setTextureMatrixState(unit, on);
}

void kwOglVisualContext::setTextureDimensions(float width, float height, int unit) {
  if (isUnitInRange(unit)) kwBaseVisualContext::setTextureDimensions(width, height, unit);
}

// The three overloads pass name and value straight through as OpenGL ES enumerants and do not
// cache them. A later setTextureStageFunction() on the same unit can therefore replace what was
// set here.
void kwOglVisualContext::setTextureEnv(int unit, unsigned int name, int value) {
  if (!isUnitInRange(unit) || !hasFixedFunctionSupport()) return;
  selectTextureUnit(unit);
  kwGl->glTexEnvi(Es1::TEXTURE_ENV, name, value);
}

void kwOglVisualContext::setTextureEnv(int unit, unsigned int name, float value) {
  if (!isUnitInRange(unit) || !hasFixedFunctionSupport()) return;
  selectTextureUnit(unit);
  kwGl->glTexEnvf(Es1::TEXTURE_ENV, name, value);
}

void kwOglVisualContext::setTextureEnv(int unit, unsigned int name, const float* value) {
  if (!isUnitInRange(unit) || !hasFixedFunctionSupport()) return;
  selectTextureUnit(unit);
  kwGl->glTexEnvfv(Es1::TEXTURE_ENV, name, value);
}

// ---- Lights ----

kwOglInternalLight* kwOglVisualContext::getLight(int light) const {
  // A handle is an index into the pool. Negative and unallocated handles give null, which lets
  // callers pass a slot entry of -1 without a check of their own.
  if (_lightPool == nullptr || light < 0 || !_lightPool->isElementAllocated(light)) return nullptr;
  return _lightPool->get(light);
}

int kwOglVisualContext::createLight(KW_GFX_LIGHT_TYPE type) {
  if (_lightPool == nullptr) return -1;
  kwOglInternalLight* light = _lightPool->allocate();
  if (light == nullptr) return -1;
  light->_type = type;
  // The pool index is the handle the other light methods expect; -1 reports that there is no pool
  // or no free element.
  return _lightPool->indexOf(light);
}

void kwOglVisualContext::deleteLight(int handle) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  // The light is switched off while its handle still resolves; after deallocate() setLightState()
  // could not find it and the OpenGL ES light would stay on.
  setLightState(handle, false);
  int* slots = static_cast<int*>(_currentLights.getData());
  // A disabled light keeps its slot, so the slot has to be released here. Otherwise its entry
  // would go on naming a handle that the pool may give to another light.
  if (slots != nullptr && light->_glIndex >= 0 && light->_glIndex < _maxLights) slots[light->_glIndex] = -1;
  _lightPool->deallocate(light);
}

// Sends position and direction for a light that holds a slot; _glIndex must not be negative. It
// leaves OpenGL ES in MODELVIEW mode, so the callers set _matrixMode to match afterwards.
void kwOglVisualContext::uploadLightPlacement(const kwOglInternalLight* light) {
  const GLenum id = Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex);
  kwGl->glMatrixMode(Es1::MODELVIEW);
  kwGl->glPushMatrix();
  // OpenGL ES multiplies light positions and spot directions by the current modelview matrix. The
  // stored values were already transformed when they were set, so the identity keeps them from
  // being transformed twice.
  kwGl->glLoadIdentity();
  if (light->_type == KW_GFX_LIGHT_TYPE_DIRECTIONAL) {
    // A w of 0 marks a directional light, whose position is the direction towards the light, hence
    // the negation: light shining along (0, -1, 0) is sent as (0, 1, 0, 0).
    const float position[4] = {-light->_direction.x, -light->_direction.y, -light->_direction.z, 0.0f};
    kwGl->glLightfv(id, Es1::POSITION, position);
  } else {
    const float position[4] = {light->_position.x, light->_position.y, light->_position.z, 1.0f};
    kwGl->glLightfv(id, Es1::POSITION, position);
    kwGl->glLightfv(id, Es1::SPOT_DIRECTION, &light->_direction.x);
  }
  kwGl->glPopMatrix();
}

// Returns true when the light is in the requested state afterwards, false for an unknown handle or
// when no slot can be had. Slots are tracked even without fixed-function support; only the OpenGL
// ES calls depend on it.
bool kwOglVisualContext::setLightState(int handle, bool on) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return false;
  const bool ff = hasFixedFunctionSupport();
  if (light->_enabled == on) return true;
  if (!on) {
    if (ff) kwGl->glDisable(Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex));
    // The slot is kept on purpose of a cheap return: the light setters go on sending to a disabled
    // light that holds a slot, so enabling it again needs only glEnable.
    light->_enabled = false;
    return true;
  }
  if (light->_glIndex >= 0) {
    if (ff) kwGl->glEnable(Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex));
    light->_enabled = true;
    return true;
  }
  if (_maxLights <= 0) return false;
  if (_currentLights.getSize() < static_cast<size_t>(_maxLights) * sizeof(int)) {
    const size_t old = _currentLights.getSize() / sizeof(int);
    if (_currentLights.reallocate(static_cast<size_t>(_maxLights) * sizeof(int), getMemoryPool()) != 0) return false;
    int* slots = static_cast<int*>(_currentLights.getData());
    // Only entries beyond the old size are set to -1, the mark of a free slot, so existing
    // assignments survive the growth.
    for (size_t i = old; i < static_cast<size_t>(_maxLights); ++i) slots[i] = -1;
  }
  int* slots = static_cast<int*>(_currentLights.getData());
  int slot = -1;
  for (int i = 0; i < _maxLights && slot < 0; ++i) {
    if (slots[i] == -1) slot = i;
  }
  // With no free slot left, one is taken from a light that is gone or disabled. If eight slots are
  // all assigned and the light in slot 2 is off, the new light gets slot 2 and the old one's
  // _glIndex becomes -1, so it needs a new slot and a full upload when it is next enabled.
  for (int i = 0; i < _maxLights && slot < 0; ++i) {
    kwOglInternalLight* holder = getLight(slots[i]);
    if (holder == nullptr || !holder->_enabled) {
      if (holder != nullptr) holder->_glIndex = -1;
      slot = i;
    }
  }
  // Each slot belongs to an enabled light. The new light is left unchanged, so the caller can try
  // again after switching another one off.
  if (slot < 0) return false;
  light->_glIndex = slot;
  light->_enabled = true;
  slots[slot] = handle;
  if (ff) {
    const GLenum id = Es1::LIGHT0 + static_cast<GLenum>(slot);
    const bool spot = light->_type == KW_GFX_LIGHT_TYPE_SPOT;
    kwGl->glEnable(id);
    // The slot may still carry the values of its previous holder, so the whole light is sent, not
    // just what changed.
    kwGl->glLightfv(id, Es1::AMBIENT, &light->_ambient.x);
    kwGl->glLightfv(id, Es1::DIFFUSE, &light->_diffuse.x);
    kwGl->glLightfv(id, Es1::SPECULAR, &light->_specular.x);
    uploadLightPlacement(light);
    // A cutoff of 180 is the OpenGL ES value for light in all directions, used for each type other
    // than spot. The exponent is 8 times the falloff rate: a rate of 2 gives 16, and a rate of 16
    // reaches the limit of 128.
    kwGl->glLightf(id, Es1::SPOT_CUTOFF, spot ? light->_cutoffAngle : 180.0f);
    kwGl->glLightf(id, Es1::SPOT_EXPONENT, spot ? 8.0f * light->_falloffRate : 0.0f);
    kwGl->glLightf(id, Es1::CONSTANT_ATTENUATION, light->_attenuation.x);
    kwGl->glLightf(id, Es1::LINEAR_ATTENUATION, light->_attenuation.y);
    kwGl->glLightf(id, Es1::QUADRATIC_ATTENUATION, light->_attenuation.z);
  }
  _matrixMode = static_cast<int>(Es1::MODELVIEW);
  return true;
}

// The colour is stored on the light in either case and sent at once only if the light holds a
// slot. Without one, setLightState() sends the stored colour when it assigns a slot.
#define KW_GFX_LIGHT_COLOUR(Setter, member, Name)                                                  \
  void kwOglVisualContext::Setter(int handle, const Math::kwVec4f& c) {                            \
    kwOglInternalLight* light = getLight(handle);                                                  \
    if (light == nullptr) return;                                                                  \
    light->member = c;                                                                             \
    if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {                                       \
      kwGl->glLightfv(Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex), Name, &c.x);             \
    }                                                                                              \
  }
KW_GFX_LIGHT_COLOUR(setLightDiffuse, _diffuse, Es1::DIFFUSE)
KW_GFX_LIGHT_COLOUR(setLightAmbient, _ambient, Es1::AMBIENT)
KW_GFX_LIGHT_COLOUR(setLightSpecular, _specular, Es1::SPECULAR)
#undef KW_GFX_LIGHT_COLOUR

void kwOglVisualContext::setLightPosition(int handle, const Math::kwVec3f& p) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  // The transformed point is stored, not p itself, so the result depends on _matrices[1] at the
  // time of the call. After that matrix changes, the position has to be set again.
  light->_position.transformPoint(p, _matrices[1]);
  if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {
    uploadLightPlacement(light);
    _matrixMode = static_cast<int>(Es1::MODELVIEW);
  }
}

void kwOglVisualContext::setLightDirection(int handle, const Math::kwVec3f& d) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  const Math::kwMatrix44f& m = _matrices[1];
  // Row vector times the upper 3x3 part of the matrix: the fourth row is left out, so translation
  // does not affect a direction. The result is not normalised, and a scale in the matrix changes
  // its length.
  light->_direction = Math::kwVec3f(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                                    d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                                    d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
  if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {
    uploadLightPlacement(light);
    _matrixMode = static_cast<int>(Es1::MODELVIEW);
  }
}

void kwOglVisualContext::setLightCutoffAngle(int handle, float a) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  light->_cutoffAngle = a;
  if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {
    kwGl->glLightf(Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex), Es1::SPOT_CUTOFF,
                   light->_type == KW_GFX_LIGHT_TYPE_SPOT ? a : 180.0f);
  }
}

void kwOglVisualContext::setLightFalloffRate(int handle, float r) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  light->_falloffRate = r;
  if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {
    kwGl->glLightf(Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex), Es1::SPOT_EXPONENT,
                   light->_type == KW_GFX_LIGHT_TYPE_SPOT ? 8.0f * r : 0.0f);
  }
}

void kwOglVisualContext::setLightAttenuation(int handle, const Math::kwVec3f& a) {
  kwOglInternalLight* light = getLight(handle);
  if (light == nullptr) return;
  light->_attenuation = a;
  if (light->_glIndex >= 0 && hasFixedFunctionSupport()) {
    const GLenum id = Es1::LIGHT0 + static_cast<GLenum>(light->_glIndex);
    // The factor is 1 / (x + y * d + z * d * d) at distance d: with (1, 0, 0.25) a light at
    // distance 2 is halved.
    kwGl->glLightf(id, Es1::CONSTANT_ATTENUATION, a.x);
    kwGl->glLightf(id, Es1::LINEAR_ATTENUATION, a.y);
    kwGl->glLightf(id, Es1::QUADRATIC_ATTENUATION, a.z);
  }
}

// ---- Occlusion queries ----

void* kwOglVisualContext::createQuery() {
  if (!hasProgrammableSupport()) return nullptr;
  GLuint name = 0;
  kwGl->glGenQueriesEXT(1, &name);
  // The OpenGL ES name itself travels in the pointer, so the result must not be dereferenced or
  // freed; deleteQuery() casts it back. Null means no programmable support or that no name was
  // generated.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(name));
}

void kwOglVisualContext::deleteQuery(void* query) {
  if (!hasProgrammableSupport()) return;
  const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(query));
  // A null query becomes name 0, which OpenGL ES ignores.
  kwGl->glDeleteQueriesEXT(1, &name);
}

void kwOglVisualContext::beginQuery(void* query) {
  if (!hasProgrammableSupport()) return;
  // This target answers only whether any sample passed, and being conservative it may say yes when
  // none did. Only one query can be active on it at a time, so endQuery() has to come before the
  // next beginQuery().
  kwGl->glBeginQueryEXT(GL_ANY_SAMPLES_PASSED_CONSERVATIVE_EXT, static_cast<GLuint>(reinterpret_cast<uintptr_t>(query)));
  _currentQuery = query;
}

// The argument is not used: OpenGL ES ends whichever query is active on the target.
void kwOglVisualContext::endQuery(void*) {
  if (!hasProgrammableSupport()) return;
  kwGl->glEndQueryEXT(GL_ANY_SAMPLES_PASSED_CONSERVATIVE_EXT);
  _currentQuery = nullptr;
}

Keel::kwResult kwOglVisualContext::getQueryResult(void* query, int* result) {
  if (!hasProgrammableSupport()) return Keel::kFailure;
  const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(query));
  GLuint available = 0;
  kwGl->glGetQueryObjectuivEXT(name, GL_QUERY_RESULT_AVAILABLE_EXT, &available);
  // The result is fetched only once it is available, because asking earlier would make the CPU
  // wait for the GPU. Callers poll: a failure with *result set to 0 means not ready yet, so the
  // return code has to be checked before the 0 is taken as hidden.
  if (available == 1) {
    GLuint value = 0;
    kwGl->glGetQueryObjectuivEXT(name, GL_QUERY_RESULT_EXT, &value);
    if (result != nullptr) *result = static_cast<int>(value);
    return Keel::kSuccess;
  }
  if (result != nullptr) *result = 0;
  return Keel::kFailure;
}

// ---- Uniform upload ----

void kwOglVisualContext::uploadUniform(unsigned int glType, int location, int count, const void* data) {
  // Uploads to the program in use, so that program has to be current. glType picks the reading of
  // `data`: float types as floats, integer and boolean types as 32-bit integers. Count is in array
  // elements, not in components.
  const auto* f = static_cast<const GLfloat*>(data);
  const auto* i = static_cast<const GLint*>(data);
  switch (glType) {
    case GL_INT:
    case GL_BOOL: kwGl->glUniform1iv(location, count, i); break;
    case GL_FLOAT: kwGl->glUniform1fv(location, count, f); break;
    case GL_FLOAT_VEC2: kwGl->glUniform2fv(location, count, f); break;
    case GL_FLOAT_VEC3: kwGl->glUniform3fv(location, count, f); break;
    case GL_FLOAT_VEC4: kwGl->glUniform4fv(location, count, f); break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: kwGl->glUniform2iv(location, count, i); break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: kwGl->glUniform3iv(location, count, i); break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4: kwGl->glUniform4iv(location, count, i); break;
    case GL_FLOAT_MAT2:
      for (int e = 0; e < count; ++e) {
        // Small matrices are stored as 4x4, 16 floats per element, but OpenGL ES expects them
        // tightly packed. Element 1 starts at f[16], and its 2x2 part is f[16], f[17], f[20] and
        // f[21].
        const GLfloat* m = f + 16 * e;
        const GLfloat packed[4] = {m[0], m[1], m[4], m[5]};
        kwGl->glUniformMatrix2fv(location + e, 1, GL_FALSE, packed);
      }
      break;
    case GL_FLOAT_MAT3:
      for (int e = 0; e < count; ++e) {
        const GLfloat* m = f + 16 * e;
        // Takes the first three floats of each of the first three groups of four, skipping the
        // padding at 3, 7 and 11.
        const GLfloat packed[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        kwGl->glUniformMatrix3fv(location + e, 1, GL_FALSE, packed);
      }
      break;
    // The stored layout is already the one OpenGL ES wants, so the whole array goes out in one
    // call. The transpose flag stays GL_FALSE, the only value OpenGL ES 2.0 accepts.
    case GL_FLOAT_MAT4: kwGl->glUniformMatrix4fv(location, count, GL_FALSE, f); break;
    // Types not listed, samplers among them, are passed over without an error.
    default: break;
  }
}

kwShader* kwOglVisualContext::getShader(int handle) const {
  // The same handle checks as in getLight(): null for a missing pool, a negative handle or an
  // element that is not allocated.
  if (_shaders == nullptr || handle < 0 || !_shaders->isElementAllocated(handle)) return nullptr;
  return _shaders->get(handle);
}

}  // namespace Gfx
