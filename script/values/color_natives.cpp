/*
 * Implements the script-callable functions of Color and ColorConst and lists them in one native
 * table per class. A native finds `this` in slot 0 and its arguments after it, resolves colour
 * objects to their four stored bytes through colorIn, and then reads or rewrites those bytes in
 * place. Functions both classes need are templates on the class, while those that write to `this`
 * work on Color alone. Natives that answer a colour take a new element from DotNetPools and fill
 * it before returning it.
 */
#include "script/values/color_natives.h"

#include <cstdint>
#include <type_traits>

#include "core/runtime/text/string_buf.h"
#include "math/colour_format.h"
#include "script/bindings/binding_support.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "script/values/vector_ops.h"

namespace DotNet {

namespace ColorNatives {

namespace {

using VectorOps::none;

// The colour storage of an object of exactly class C, or null.
template <class C>
Math::kwVec4uc* colorOf(Core::kwObject* object) {
  // The class must match exactly: a ColorConst asked for as a Color gives null, and so does an
  // object of a derived class. The test for a null meta also keeps an object without one from
  // matching a class whose _classMeta is null.
  if (object == nullptr || object->getMeta() == nullptr || object->getMeta() != C::_classMeta) return nullptr;
  return &static_cast<C*>(object)->_storage;
}
template <class C>
Math::kwVec4uc* colorIn(DotNetMethodCall* call, int i) {
  return colorOf<C>(VectorOps::objectInSlot(call, i));
}

Math::kwColourChannels channelsOf(const Math::kwVec4uc& c) { return {c.r, c.g, c.b, c.a}; }
void setChannels(Math::kwVec4uc& c, const Math::kwColourChannels& v) {
  c.r = v.r;
  c.g = v.g;
  c.b = v.b;
  c.a = v.a;
}
// Going through uint32_t makes a negative number wrap in a defined way: -2 becomes 0xFFFFFFFE,
// whose low byte is 254.
uint8_t low8(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }
int32_t intAt(DotNetMethodCall* call, int i) { return intArgument(call, i); }
uint32_t wordAt(DotNetMethodCall* call, int i) { return call->_parameters[i].getWord(); }

uint32_t pack(const Math::kwVec4uc& c, uint32_t format) { return Math::kwPlaceColourChannels(format, channelsOf(c)); }

// A fresh colour of class C holding the channels (zeros without them).
template <class C>
int returnFreshColor(DotNetData* result, const Math::kwVec4uc* channels) {
  // Without the singleton, or when its pool gives no element, value stays null and is passed on as
  // null.
  DotNetPools* pools = DotNetPools::getInstance();
  C* value = nullptr;
  if (pools != nullptr) {
    // Each class has its own pool and allocator. Every class but Color takes the second branch, so
    // instantiating this for a third class fails to compile, because the pointer types differ.
    if constexpr (std::is_same_v<C, Color>) {
      value = pools->allocateColor();
    } else {
      value = pools->allocateColorConst();
    }
  }
  // The storage is written even without source channels, since a reused pool element still carries
  // the colour of its last holder.
  if (value != nullptr) value->_storage = channels != nullptr ? *channels : Math::kwVec4uc{0, 0, 0, 0};
  return VectorOps::returnFresh(result, value);
}

// Also bound as setWrapped, so it overwrites all four channels of an existing colour just as it
// fills a new one.
int construct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Math::kwVec4uc* self = colorIn<Color>(call, 0)) {
    *self = Math::kwVec4uc{low8(intAt(call, 1)), low8(intAt(call, 2)), low8(intAt(call, 3)), low8(intAt(call, 4))};
  }
  return none();
}

// The source must be a Color. A ColorConst in slot 1 counts as no source and clears the new colour
// to zeros, alpha included.
int copyConstruct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  if (self == nullptr) return none();
  const Math::kwVec4uc* other = colorIn<Color>(call, 1);
  *self = other != nullptr ? *other : Math::kwVec4uc{0, 0, 0, 0};
  return none();
}

template <int Channel>
int setChannel(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The channel is reached by counting bytes from r, which relies on r, g, b and a lying next to
  // each other in that order in kwVec4uc. Channel must stay within 0 to 3.
  if (Math::kwVec4uc* self = colorIn<Color>(call, 0)) (&self->r)[Channel] = low8(intAt(call, 1));
  return none();
}

template <class C, int Channel>
int getChannel(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  return returnInt(result, self != nullptr ? (&self->r)[Channel] : 0);
}

template <class C>
int toString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  // A missing colour answers a null text, not a colour of zeros. The longest text, "Color(255,
  // 255, 255, 255)", has 25 characters and fits the 64-byte buffer.
  if (self == nullptr) return returnText(result, nullptr);
  Core::kwStackStringBuf<64> text;
  text.format("Color(%i, %i, %i, %i)", self->r, self->g, self->b, self->a);
  return returnText(result, text.c_str());
}

// Two distinct colours compare their bytes; otherwise equal exactly when
// both slots hold the same object (two nulls are equal).
template <class C>
int equality(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Core::kwObject* a = VectorOps::objectInSlot(call, 0);
  Core::kwObject* b = VectorOps::objectInSlot(call, 1);
  const Math::kwVec4uc* ca = colorOf<C>(a);
  const Math::kwVec4uc* cb = colorOf<C>(b);
  // colorOf gives null for the other twin, so a Color and a ColorConst with the same channels
  // reach the identity test below and compare unequal.
  if (a != b && ca != nullptr && cb != nullptr) {
    return returnBool(result, ca->r == cb->r && ca->g == cb->g && ca->b == cb->b && ca->a == cb->a);
  }
  return returnBool(result, a == b);
}

// The twin of the other class holding the argument's channels.
template <class From, class To>
int implicitConversion(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // An argument that cannot be resolved still yields a new colour, with all channels 0, and never
  // a null object. The result shares nothing with its source, so later changes to one don't show
  // in the other.
  return returnFreshColor<To>(result, colorIn<From>(call, 0));
}

// The copy is a Color for both classes, which gives scripts a changeable version of a ColorConst.
// Unlike the conversions, a missing `this` answers null.
template <class C>
int copy(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  if (self == nullptr) return returnObject(result, nullptr);
  return returnFreshColor<Color>(result, self);
}

// The range is tested before the cast, because converting an out-of-range float to uint8_t is
// undefined. The first test is written as a negation since every comparison with NaN is false. For
// example, 0.5 scales to 127.5 and gives 127, while 1.0 gives 255.
uint8_t channelOfFloat(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled >= 0.0f)) return 0;  // negative or NaN
  if (scaled > 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

int setFromVector(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  const Math::kwVec4f* v = VectorOps::vectorIn<Vector4>(call, 1);
  // x, y, z and w become red, green, blue and alpha. If either object is missing, the colour keeps
  // all its channels.
  if (self != nullptr && v != nullptr) {
    *self = Math::kwVec4uc{channelOfFloat(v->x), channelOfFloat(v->y), channelOfFloat(v->z), channelOfFloat(v->w)};
  }
  return none();
}

template <class C>
int packDefault(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  // With no format argument the word is packed as ABGR; platformPack differs from this only in
  // using RGBA.
  return returnUInt(result, self != nullptr ? pack(*self, Math::KW_MATH_COLORSPACE_FORMAT_ABGR) : 0u);
}

template <class C>
int packFormat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  return returnUInt(result, self != nullptr ? pack(*self, wordAt(call, 1)) : 0u);
}

template <class C>
int platformPack(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const Math::kwVec4uc* self = colorIn<C>(call, 0);
  return returnUInt(result, self != nullptr ? pack(*self, Math::KW_MATH_COLORSPACE_FORMAT_RGBA) : 0u);
}

// Four-channel formats only.
int unpack(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  const uint32_t format = wordAt(call, 1);
  // A format with any other channel count leaves the colour untouched; three-channel words go
  // through unpackWithAlpha.
  if (self == nullptr || Math::kwColourFormatChannelCount(format) != 4) return none();
  // Extraction starts from the present channels, so one it doesn't write would keep its value.
  Math::kwColourChannels c = channelsOf(*self);
  Math::kwExtractColourChannels(format, wordAt(call, 2), c);
  setChannels(*self, c);
  return none();
}

// Four-channel formats, and the three-channel ones with alpha given.
int unpackWithAlpha(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  const uint32_t format = wordAt(call, 1);
  const unsigned count = Math::kwColourFormatChannelCount(format);
  if (self == nullptr || (count != 4 && count != 3)) return none();
  Math::kwColourChannels c = channelsOf(*self);
  Math::kwExtractColourChannels(format, wordAt(call, 2), c);
  // The alpha argument counts only for three-channel formats. With four channels the alpha comes
  // from the packed word and slot 3 is ignored.
  if (count == 3) c.a = low8(intAt(call, 3));
  setChannels(*self, c);
  return none();
}

// The stored bytes read as a word of the first format, in red, green,
// blue, alpha order, packed in the second format and stored back low byte
// first.
int convert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  if (self == nullptr) return none();
  const uint8_t x0 = self->r, x1 = self->g, x2 = self->b, x3 = self->a;
  Math::kwColourChannels c{x0, x1, x2, x3};
  // Here a format's letters name the stored bytes from the first one on. Under ARGB x0 is alpha,
  // so the bytes 10, 20, 30, 40 are read as red 20, green 30, blue 40 and alpha 10. A format
  // without a case keeps the stored order as red, green, blue, alpha.
  switch (wordAt(call, 1)) {
    case Math::KW_MATH_COLORSPACE_FORMAT_ABGR: c = {x3, x2, x1, x0}; break;
    case Math::KW_MATH_COLORSPACE_FORMAT_ARGB: c = {x1, x2, x3, x0}; break;
    case Math::KW_MATH_COLORSPACE_FORMAT_BGRA: c = {x2, x1, x0, x3}; break;
    default: break;
  }
  // The word is split by position and not by channel: 0x11223344 leaves 0x44 in r, 0x33 in g, 0x22
  // in b and 0x11 in a.
  const uint32_t word = Math::kwPlaceColourChannels(wordAt(call, 2), c);
  *self = Math::kwVec4uc{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                         static_cast<uint8_t>(word >> 24)};
  return none();
}

int modulate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Math::kwVec4uc* self = colorIn<Color>(call, 0);
  const Math::kwVec4uc* other = colorIn<Color>(call, 1);
  if (self == nullptr || other == nullptr) return none();
  // Treats 255 as one, so multiplying by 255 changes nothing and by 0 clears the channel. The
  // product is at most 65025 and the division truncates: 200 times 100 is 20000, which gives 78.
  auto times = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((unsigned{a} * unsigned{b}) / 255u); };
  *self = Math::kwVec4uc{times(other->r, self->r), times(other->g, self->g), times(other->b, self->b),
                         times(other->a, self->a)};
  return none();
}

// Each row holds the native's name, its function, the script method and that method's parameter
// types. Overloads share a method name and differ in the parameter list, as the two
// unpackColorWrapped rows do, so the list must agree with the slots the function reads.
constexpr NativeEntry kColorEntries[] = {
    {"constructor_Internal", &construct, ".ctor", "int,int,int,int"},
    {"copyConstructor_Internal", &copyConstruct, ".ctor", "Color"},
    {"set_R_Internal", &setChannel<0>, "set_R", "int"},
    {"set_G_Internal", &setChannel<1>, "set_G", "int"},
    {"set_B_Internal", &setChannel<2>, "set_B", "int"},
    {"set_A_Internal", &setChannel<3>, "set_A", "int"},
    {"get_R_Internal", &getChannel<Color, 0>, "get_R", ""},
    {"get_G_Internal", &getChannel<Color, 1>, "get_G", ""},
    {"get_B_Internal", &getChannel<Color, 2>, "get_B", ""},
    {"get_A_Internal", &getChannel<Color, 3>, "get_A", ""},
    {"ToString_Internal", &toString<Color>, "ToString", ""},
    {"op_Equality_Internal", &equality<Color>, "op_Equality", "Color,Color"},
    {"op_Implicit_Internal", &implicitConversion<Color, ColorConst>, "op_Implicit", "Color"},
    {"copy_Internal", &copy<Color>, "copy", ""},
    {"setWrapped_Internal", &construct, "setWrapped", "int,int,int,int"},
    {"setWrapped1_Internal", &setFromVector, "setWrapped", "Vector4"},
    {"packColorWrapped_Internal", &packDefault<Color>, "packColorWrapped", ""},
    {"packColorWrapped1_Internal", &packFormat<Color>, "packColorWrapped", "uint"},
    {"unpackColorWrapped_Internal", &unpack, "unpackColorWrapped", "uint,uint"},
    {"unpackColorWrapped1_Internal", &unpackWithAlpha, "unpackColorWrapped", "uint,uint,int"},
    {"convertColorWrapped_Internal", &convert, "convertColorWrapped", "uint,uint"},
    {"platformPackColorWrapped_Internal", &platformPack<Color>, "platformPackColorWrapped", ""},
    {"modulateWrapped_Internal", &modulate, "modulateWrapped", "Color"},
};

// Only functions that leave `this` unchanged are bound here, which keeps ColorConst read-only for
// scripts. Its op_Implicit runs the other way, from ColorConst to Color.
constexpr NativeEntry kColorConstEntries[] = {
    {"get_R_Internal", &getChannel<ColorConst, 0>, "get_R", ""},
    {"get_G_Internal", &getChannel<ColorConst, 1>, "get_G", ""},
    {"get_B_Internal", &getChannel<ColorConst, 2>, "get_B", ""},
    {"get_A_Internal", &getChannel<ColorConst, 3>, "get_A", ""},
    {"ToString_Internal", &toString<ColorConst>, "ToString", ""},
    {"op_Implicit_Internal", &implicitConversion<ColorConst, Color>, "op_Implicit", "ColorConst"},
    {"op_Equality_Internal", &equality<ColorConst>, "op_Equality", "ColorConst,ColorConst"},
    {"copy_Internal", &copy<ColorConst>, "copy", ""},
    {"packColorWrapped_Internal", &packDefault<ColorConst>, "packColorWrapped", ""},
    {"packColorWrapped1_Internal", &packFormat<ColorConst>, "packColorWrapped", "uint"},
    {"platformPackColorWrapped_Internal", &platformPack<ColorConst>, "platformPackColorWrapped", ""},
};

}  // namespace

}  // namespace ColorNatives

// The tables are defined outside the unnamed namespace because the header declares them for use
// elsewhere.
KW_BINDING_NATIVE_TABLE(kColorNatives, "Color", ColorNatives::kColorEntries);
KW_BINDING_NATIVE_TABLE(kColorConstNatives, "ColorConst", ColorNatives::kColorConstEntries);

}  // namespace DotNet
