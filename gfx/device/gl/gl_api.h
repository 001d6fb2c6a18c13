#pragma once

// The OpenGL ES types and enumerants of the device. Only the types and
// constants are taken from the system headers: every call goes through the
// dispatch table (gl_dispatch.h), never through a linked entry point.
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Enumerants of the OpenGL ES 1.1 fixed-function calls (their header cannot
// be included beside the ES 2.0 one). The device makes those calls only
// where it reports fixed-function support.
namespace Gfx::Es1 {
constexpr GLenum ALPHA_TEST = 0x0BC0;
constexpr GLenum LIGHTING = 0x0B50;
constexpr GLenum LIGHT0 = 0x4000;
constexpr GLenum FOG = 0x0B60;
constexpr GLenum NORMALIZE = 0x0BA1;
constexpr GLenum COLOR_MATERIAL = 0x0B57;
constexpr GLenum TEXTURE_ENV = 0x2300;
constexpr GLenum TEXTURE_ENV_MODE = 0x2200;
constexpr GLenum TEXTURE_ENV_COLOR = 0x2201;
constexpr GLenum MODULATE = 0x2100;
constexpr GLenum COMBINE = 0x8570;
constexpr GLenum COMBINE_RGB = 0x8571;
constexpr GLenum COMBINE_ALPHA = 0x8572;
constexpr GLenum RGB_SCALE = 0x8573;
constexpr GLenum ALPHA_SCALE = 0x0D1C;
constexpr GLenum ADD = 0x0104;
constexpr GLenum DOT3_RGB = 0x86AE;
constexpr GLenum CONSTANT = 0x8576;
constexpr GLenum SRC0_RGB = 0x8580;
constexpr GLenum SRC1_RGB = 0x8581;
constexpr GLenum OPERAND0_RGB = 0x8590;
constexpr GLenum OPERAND1_RGB = 0x8591;
constexpr GLenum AMBIENT = 0x1200;
constexpr GLenum DIFFUSE = 0x1201;
constexpr GLenum SPECULAR = 0x1202;
constexpr GLenum POSITION = 0x1203;
constexpr GLenum SPOT_DIRECTION = 0x1204;
constexpr GLenum SPOT_EXPONENT = 0x1205;
constexpr GLenum SPOT_CUTOFF = 0x1206;
constexpr GLenum CONSTANT_ATTENUATION = 0x1207;
constexpr GLenum LINEAR_ATTENUATION = 0x1208;
constexpr GLenum QUADRATIC_ATTENUATION = 0x1209;
constexpr GLenum EMISSION = 0x1600;
constexpr GLenum SHININESS = 0x1601;
constexpr GLenum MODELVIEW = 0x1700;
constexpr GLenum LIGHT_MODEL_AMBIENT = 0x0B53;
constexpr GLenum FOG_DENSITY = 0x0B62;
constexpr GLenum FOG_START = 0x0B63;
constexpr GLenum FOG_END = 0x0B64;
constexpr GLenum FOG_MODE = 0x0B65;
constexpr GLenum FOG_COLOR = 0x0B66;
constexpr GLenum LINEAR = 0x2601;
constexpr GLenum EXP = 0x0800;
constexpr GLenum EXP2 = 0x0801;
constexpr GLenum FLAT = 0x1D00;
constexpr GLenum SMOOTH = 0x1D01;
}  // namespace Gfx::Es1

// Enumerants of OpenGL ES 3 used in place of extensions this driver lacks.
namespace Gfx::Es3 {
constexpr GLenum MIN = 0x8007;
constexpr GLenum MAX = 0x8008;
constexpr GLenum READ_FRAMEBUFFER = 0x8CA8;
constexpr GLenum DRAW_FRAMEBUFFER = 0x8CA9;
constexpr GLenum RGBA8 = 0x8058;
constexpr GLenum RGB8 = 0x8051;
constexpr GLbitfield MAP_READ_BIT = 0x0001;
}  // namespace Gfx::Es3
