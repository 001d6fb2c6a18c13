/*
 * Holds the facts about pixel formats as constant rows keyed by name. kCanonical and
 * kPlatformFormats name the formats, and the two pair tables link a canonical name to the platform
 * formats that can stand in for it. Further tables add block, palette, channel, depth, tile and
 * OpenGL ES values, while the plain name lists answer a yes-or-no question by membership alone.
 * Rows refer to each other only by spelling, so renaming a format means changing it in each table
 * that mentions it; the compiler does not notice a mismatch.
 */
#pragma once

#include <cstdint>

// The constant tables of the pixel-format registry (data; one lookup in
// meta_image.cpp reads them). An absent name gives the stated default.

namespace Gfx::PixelFormatTables {

// The platform is a plain integer so that these tables need no enum header; the number has to
// equal the KW_GFX_PLATFORM value it is meant for.
struct PlatformName {
  const char* name;
  int platform;
};
// Neither column is a unique key: one canonical name may have several platform formats, and one
// platform format may serve several canonical names. Both spellings must exist in kCanonical and
// kPlatformFormats.
struct Pair {
  const char* canonical;
  const char* platform;
};
// Bits are per pixel, not per block, so a block takes bits * blockWidth * blockHeight / 8 bytes: 4
// * 4 * 4 / 8 = 8 for "dxt1" and 16 for "dxt5". The limits are independent of the block size;
// "etc1" has 4x4 blocks but a minimum of 16.
struct Compressed {
  const char* name;
  int bits, blockWidth, blockHeight, minimum, maximum;
};
// The byte count covers the whole palette, which is the number of entries, 1 << indexBits, times
// the entry size.
struct Palette {
  const char* name;
  int bytes, indexBits;
};
// Widths are in red, green, blue, alpha order whatever order the name uses. They need not add up
// to the pixel size: "dxt1" has 5 + 6 + 5 + 1 = 17 bits here but takes 4 bits per pixel.
struct Channels {
  const char* name;
  int red, green, blue, alpha;
};
struct NamedValue {
  const char* name;
  int value;
};
struct Depth {
  const char* name;
  int depth, stencil;
};
struct TileSize {
  const char* name;
  int width, height;
};
// Unsigned because packed values can use the top bit: 0x84F984FA does not fit the int of
// NamedValue. An upload value splits at bit 16, so 0x19091401 is format 0x1909 with type 0x1401,
// while 0x8B91 has an empty upper half and is a compressed format.
struct GlValue {
  const char* name;
  uint32_t value;
};

// A name listed here without a row in a property table just gets that property's default, so a new
// format needs its rows added as well. "d24", for example, has a row in kDepth only.
inline constexpr const char* kCanonical[] = {
    "a8", "b5g5r5a1", "b5g6r5", "b8g8r8", "b8g8r8a8", "b8g8r8x8", "d15s1", "d16", "d24", "d24fs8", "d24s4x4",
    "d24s8", "d24x8", "d32", "d32f", "d8", "dxn", "dxt1", "dxt1_srgb", "dxt3", "dxt3_srgb", "dxt5", "dxt5_srgb",
    "etc1", "etc1_alpha", "g8b8", "gas", "l16", "l4", "l4a4", "l8", "l8a8", "p4_r4g4b4a3x1", "p4_r8g8b8a8",
    "p8_r4g4b4a3x1", "p8_r8g8b8a8", "pvrtc2", "pvrtc2_alpha", "pvrtc4", "pvrtc4_alpha", "r16_float", "r16g16",
    "r16g16_float", "r16g16_signed", "r16g16b16", "r16g16b16a16", "r16g16b16a16_expand_float",
    "r16g16b16a16_float", "r16g16b16x16", "r32_float", "r32g32_float", "r32g32b32a32_float", "r4g4b4a3x1",
    "r4g4b4a4", "r5g5b5a1", "r5g6b5", "r6g6b6a6", "r8g8", "r8g8b8", "r8g8b8_framebuffer", "r8g8b8a8",
    "r8g8b8a8_srgb", "r8g8b8x8", "r8g8b8x8_srgb", "shadow"};

// Platforms: 4 the running one, 1 the other desktop one.
inline constexpr PlatformName kPlatformFormats[] = {
    {"a1b5g5r5_quern", 4}, {"a4b4g4r4_quern", 4}, {"a8_quern", 4}, {"b5g6r5_quern", 4}, {"d16_quern", 4},
    {"d24s8_quern", 4}, {"l8_quern", 4}, {"l8a8_quern", 4}, {"p4_r8g8b8a8_quern", 4}, {"p8_r8g8b8a8_quern", 4},
    {"pvrtc2_alpha_quern", 4}, {"pvrtc2_quern", 4}, {"pvrtc4_alpha_quern", 4}, {"pvrtc4_quern", 4},
    {"r4g4b4a4_quern", 4}, {"r5g5b5a1_quern", 4}, {"r5g6b5_quern", 4}, {"r8g8b8_quern", 4}, {"r8g8b8a8_quern", 4},
    {"a8_dx", 1}, {"b4g4r4a4_dx", 1}, {"b5g5r5a1_dx", 1}, {"b5g6r5_dx", 1}, {"b8g8r8a8_dx", 1}, {"b8g8r8x8_dx", 1},
    {"d15s1_dx", 1}, {"d16_dx", 1}, {"d24s4x4_dx", 1}, {"d24s8_dx", 1}, {"d24x8_dx", 1}, {"d32_dx", 1},
    {"d32f_dx", 1}, {"dxt1_dx", 1}, {"dxt3_dx", 1}, {"dxt5_dx", 1}, {"l16_dx", 1}, {"l8_dx", 1}, {"l8a8_dx", 1},
    {"r16_float_dx", 1}, {"r16g16_dx", 1}, {"r16g16_float_dx", 1}, {"r16g16b16a16_dx", 1},
    {"r16g16b16a16_float_dx", 1}, {"r32_float_dx", 1}, {"r32g32_float_dx", 1}, {"r32g32b32a32_float_dx", 1}};

// Some rows change the pixel size: "l4a4" widens to the 16-bit "l8a8_quern", and "r8g8b8x8" loses
// its filler byte in "r8g8b8_quern". The 16-bit colour formats have two rows each, one for either
// channel order.
inline constexpr Pair kQuernPairs[] = {
    {"r5g5b5a1", "a1b5g5r5_quern"}, {"b5g5r5a1", "a1b5g5r5_quern"}, {"r4g4b4a4", "a4b4g4r4_quern"},
    {"a8", "a8_quern"}, {"r5g6b5", "b5g6r5_quern"}, {"b5g6r5", "b5g6r5_quern"}, {"d16", "d16_quern"},
    {"d24s8", "d24s8_quern"}, {"l8", "l8_quern"}, {"l8a8", "l8a8_quern"}, {"l4a4", "l8a8_quern"},
    {"p4_r8g8b8a8", "p4_r8g8b8a8_quern"}, {"p8_r8g8b8a8", "p8_r8g8b8a8_quern"},
    {"pvrtc2_alpha", "pvrtc2_alpha_quern"}, {"pvrtc2", "pvrtc2_quern"}, {"pvrtc4_alpha", "pvrtc4_alpha_quern"},
    {"pvrtc4", "pvrtc4_quern"}, {"r4g4b4a4", "r4g4b4a4_quern"}, {"r5g5b5a1", "r5g5b5a1_quern"},
    {"b5g5r5a1", "r5g5b5a1_quern"}, {"r5g6b5", "r5g6b5_quern"}, {"b5g6r5", "r5g6b5_quern"},
    {"r8g8b8", "r8g8b8_quern"}, {"r8g8b8x8", "r8g8b8_quern"}, {"b8g8r8x8", "r8g8b8_quern"},
    {"r8g8b8a8", "r8g8b8a8_quern"}, {"b8g8r8a8", "r8g8b8a8_quern"}};

// Where no format of the same layout exists, the row names a wider one: "r8g8b8" and both
// "r8g8b8a8" palette formats go to the 32-bit "b8g8r8a8_dx". "a8" has two rows, its own format and
// that 32-bit one.
inline constexpr Pair kDxPairs[] = {
    {"a8", "a8_dx"}, {"r4g4b4a4", "b4g4r4a4_dx"}, {"l4a4", "b4g4r4a4_dx"}, {"r5g5b5a1", "b5g5r5a1_dx"},
    {"b5g5r5a1", "b5g5r5a1_dx"}, {"r5g6b5", "b5g6r5_dx"}, {"b5g6r5", "b5g6r5_dx"}, {"r8g8b8a8", "b8g8r8a8_dx"},
    {"b8g8r8a8", "b8g8r8a8_dx"}, {"r8g8b8", "b8g8r8a8_dx"}, {"a8", "b8g8r8a8_dx"}, {"p8_r8g8b8a8", "b8g8r8a8_dx"},
    {"p4_r8g8b8a8", "b8g8r8a8_dx"}, {"r8g8b8x8", "b8g8r8x8_dx"}, {"b8g8r8x8", "b8g8r8x8_dx"},
    {"d15s1", "d15s1_dx"}, {"d16", "d16_dx"}, {"d24s4x4", "d24s4x4_dx"}, {"d24s8", "d24s8_dx"},
    {"d24x8", "d24x8_dx"}, {"d32", "d32_dx"}, {"d32f", "d32f_dx"}, {"dxt1", "dxt1_dx"}, {"dxt3", "dxt3_dx"},
    {"dxt5", "dxt5_dx"}, {"l16", "l16_dx"}, {"l8", "l8_dx"}, {"l8a8", "l8a8_dx"}, {"r16_float", "r16_float_dx"},
    {"r16g16", "r16g16_dx"}, {"r16g16_float", "r16g16_float_dx"}, {"r16g16b16a16", "r16g16b16a16_dx"},
    {"r16g16b16x16", "r16g16b16a16_dx"}, {"r16g16b16a16_float", "r16g16b16a16_float_dx"},
    {"r32_float", "r32_float_dx"}, {"r32g32_float", "r32g32_float_dx"},
    {"r32g32b32a32_float", "r32g32b32a32_float_dx"}};

// Listed by hand because the name is no sure guide: "d24fs8" and "d32f" lack the "_float" suffix
// of the others.
inline constexpr const char* kFloatingPoint[] = {"d24fs8",        "d32f",         "r16_float",
                                                 "r16g16_float",  "r16g16b16a16_expand_float",
                                                 "r16g16b16a16_float", "r32_float", "r32g32_float",
                                                 "r32g32b32a32_float"};
// These are canonical formats in their own right, not variants of the linear ones, which is why
// "dxt1_srgb" and its like repeat their rows in the compressed and channel tables.
inline constexpr const char* kSrgb[] = {"dxt1_srgb", "dxt3_srgb", "dxt5_srgb", "r8g8b8a8_srgb", "r8g8b8x8_srgb"};

// The block height also sets how many rows copyLevelRows copies, rounding up: a "dxt1" level 10
// pixels high has (10 + 3) / 4 = 3 block rows per slice.
inline constexpr Compressed kCompressed[] = {
    {"dxn", 8, 4, 4, 4, 16384},         {"dxt1", 4, 4, 4, 4, 16384},       {"dxt1_srgb", 4, 4, 4, 4, 16384},
    {"dxt3", 8, 4, 4, 4, 16384},        {"dxt3_srgb", 8, 4, 4, 4, 16384},  {"dxt5", 8, 4, 4, 4, 16384},
    {"dxt5_srgb", 8, 4, 4, 4, 16384},   {"etc1", 4, 4, 4, 16, 1024},       {"etc1_alpha", 8, 4, 4, 16, 1024},
    {"pvrtc2", 2, 16, 8, 16, 4096},     {"pvrtc2_alpha", 2, 16, 8, 16, 4096}, {"pvrtc4", 4, 8, 8, 8, 4096},
    {"pvrtc4_alpha", 4, 8, 8, 8, 4096}};

// Two-byte entries give 16 * 2 = 32 and 256 * 2 = 512 bytes, four-byte entries 64 and 1024.
// expandPalette refuses a source with less than 64 or 1024 bytes of palette, so it takes only the
// four-byte kind.
inline constexpr Palette kPalettes[] = {
    {"p4_r4g4b4a3x1", 32, 4}, {"p4_r8g8b8a8", 64, 4}, {"p8_r4g4b4a3x1", 512, 8}, {"p8_r8g8b8a8", 1024, 8}};

// Rows whose channel widths are not read from the name.
inline constexpr Channels kChannelExceptions[] = {
    {"dxn", 8, 8, 0, 0},       {"dxt1", 5, 6, 5, 1}, {"dxt1_srgb", 5, 6, 5, 1}, {"dxt3", 5, 6, 5, 4},
    {"dxt3_srgb", 5, 6, 5, 4}, {"dxt5", 5, 6, 5, 4}, {"dxt5_srgb", 5, 6, 5, 4}, {"gas", 8, 8, 8, 8},
    {"shadow", 8, 8, 8, 8}};
// The rows of the channel table (the others are read from the name).
inline constexpr const char* kChannelRows[] = {
    "a8", "b5g5r5a1", "b5g6r5", "b8g8r8", "b8g8r8a8", "b8g8r8x8", "dxn", "dxt1", "dxt1_srgb", "dxt3", "dxt3_srgb",
    "dxt5", "dxt5_srgb", "g8b8", "gas", "l4a4", "l8a8", "p4_r4g4b4a3x1", "p4_r8g8b8a8", "p8_r4g4b4a3x1",
    "p8_r8g8b8a8", "r16_float", "r16g16", "r16g16_float", "r16g16_signed", "r16g16b16", "r16g16b16a16",
    "r16g16b16a16_expand_float", "r16g16b16a16_float", "r16g16b16x16", "r32_float", "r32g32_float",
    "r32g32b32a32_float", "r4g4b4a3x1", "r4g4b4a4", "r5g5b5a1", "r5g6b5", "r6g6b6a6", "r8g8", "r8g8b8",
    "r8g8b8_framebuffer", "r8g8b8a8", "r8g8b8a8_srgb", "r8g8b8x8", "r8g8b8x8_srgb", "shadow"};

// The alpha of "l4a4" and "l8a8" is not given here; it comes from the channel table, which lists
// both.
inline constexpr NamedValue kLuminance[] = {{"l16", 16}, {"l4", 4}, {"l4a4", 4}, {"l8", 8}, {"l8a8", 8}};
inline constexpr Depth kDepth[] = {{"d15s1", 15, 1}, {"d16", 16, 0},  {"d24", 24, 0}, {"d24fs8", 24, 8},
                                   {"d24s4x4", 24, 4}, {"d24s8", 24, 8}, {"d24x8", 24, 0}, {"d32", 32, 0},
                                   {"d32f", 32, 0},    {"d8", 8, 0}};
// Unused bits that complete a pixel or palette entry: "d24s4x4" is 24 + 4 + 4 = 32, and
// "p4_r4g4b4a3x1" has 4 + 4 + 4 + 3 + 1 = 16 per entry. An "x" in a name is not enough to tell, as
// "dxt1" and "dxn" show.
inline constexpr NamedValue kFiller[] = {{"b8g8r8x8", 8},      {"d24s4x4", 4},    {"d24x8", 8},
                                         {"p4_r4g4b4a3x1", 1}, {"p8_r4g4b4a3x1", 1}, {"r16g16b16x16", 16},
                                         {"r4g4b4a3x1", 1},    {"r8g8b8x8", 8},   {"r8g8b8x8_srgb", 8}};
// Sizes are in pixels, so the shape varies with the pixel size: an "l8" tile of 8x4 and a "b5g6r5"
// tile of 4x4 both hold 32 bytes.
inline constexpr TileSize kTileSizes[] = {
    {"a4l4_tile_big_wii", 8, 4},          {"b4g4r4a3x1_tile_big_wii", 4, 4},    {"b5g6r5_tile_big_wii", 4, 4},
    {"b6g6r6a6_tile_big_wii", 4, 4},      {"b8g8r8_tile_big_wii", 4, 4},        {"b8g8r8a8_tile_big_wii", 4, 4},
    {"dxt1_tile_big_wii", 8, 8},          {"l4_tile_big_wii", 4, 4},            {"l8_tile_big_wii", 8, 4},
    {"l8a8_tile_big_wii", 4, 4},          {"p4_b4g4r4a3x1_tile_big_wii", 8, 8}, {"p8_b4g4r4a3x1_tile_big_wii", 8, 4}};

// Upload values: (format << 16) | type, or a compressed internal format.
// "d16_quern" uploads as depth: GL_DEPTH_COMPONENT with GL_UNSIGNED_SHORT.
inline constexpr GlValue kUpload[] = {
    {"a1b5g5r5_quern", 0x19088034u}, {"a4b4g4r4_quern", 0x19088033u}, {"a8_quern", 0x19061401u},
    {"b5g6r5_quern", 0x19078363u},   {"d16_quern", 0x19021403u},      {"d24s8_quern", 0x84F984FAu},
    {"l8_quern", 0x19091401u},       {"l8a8_quern", 0x190A1401u},     {"p4_r8g8b8a8_quern", 0x8B91u},
    {"p8_r8g8b8a8_quern", 0x8B96u},  {"pvrtc2_alpha_quern", 0x8C03u}, {"pvrtc2_quern", 0x8C01u},
    {"pvrtc4_alpha_quern", 0x8C02u}, {"pvrtc4_quern", 0x8C00u},       {"r4g4b4a4_quern", 0x19088033u},
    {"r5g5b5a1_quern", 0x19088034u}, {"r5g6b5_quern", 0x19078363u},   {"r8g8b8_quern", 0x19071401u},
    {"r8g8b8a8_quern", 0x19081401u}};
// "b5g6r5_quern" has no row and so takes 0x8D62 from its twin "r5g6b5_quern"; "a8_quern" has
// neither row nor twin and falls back to its upload value.
inline constexpr GlValue kRenderbuffer[] = {
    {"d16_quern", 0x81A5u},      {"d24s8_quern", 0x88F0u},  {"r4g4b4a4_quern", 0x8056u}, {"r5g5b5a1_quern", 0x8057u},
    {"r5g6b5_quern", 0x8D62u},   {"r8g8b8_quern", 0x8051u}, {"r8g8b8a8_quern", 0x8058u}};

// The 16-bit upload formats whose channels lie in reverse order of their
// twin's: OpenGL ES packs the first channel in the highest bits, so only
// the first of each pair matches its upload value and renderbuffers have
// rows for the second only.
struct Twin {
  const char* name;
  const char* twin;
};
// Each pair is stored in both directions so that one search on the first column works from either
// member. Twins share an upload value, and the search from a value back to a format takes the
// first row of kUpload, so the order there decides which twin is found: 0x19078363 gives
// "b5g6r5_quern".
inline constexpr Twin kReversedTwins[] = {
    {"b5g6r5_quern", "r5g6b5_quern"},     {"r5g6b5_quern", "b5g6r5_quern"},
    {"a4b4g4r4_quern", "r4g4b4a4_quern"}, {"r4g4b4a4_quern", "a4b4g4r4_quern"},
    {"a1b5g5r5_quern", "r5g5b5a1_quern"}, {"r5g5b5a1_quern", "a1b5g5r5_quern"}};
// The pair members whose memory order is not the upload value's.
inline constexpr const char* kReversedUploads[] = {"r4g4b4a4_quern", "r5g5b5a1_quern", "r5g6b5_quern"};

// Names are matched whole, suffix included, so a rule on one variant says nothing about another:
// "p8_r8g8b8a8_quern" is listed, its canonical "p8_r8g8b8a8" is not.
inline constexpr const char* kPowerOfTwo[] = {
    "a8_tile_big_ps3", "b4g4r4a4_tile_big_ps3", "b5g5r5a1_tile_big_ps3", "b5g6r5_tile_big_ps3", "b8g8_tile_big_ps3",
    "b8g8r8a8_srgb_tile_big_ps3", "b8g8r8a8_tile_big_ps3", "d16_tile_big_ps3", "d24fs8_tile_big_ps3",
    "d24s8_tile_big_ps3", "dxt1_srgb_tile_big_ps3", "dxt1_tile_big_ps3", "dxt3_srgb_tile_big_ps3",
    "dxt3_tile_big_ps3", "dxt5_srgb_tile_big_ps3", "dxt5_tile_big_ps3", "etc1", "etc1_alpha", "l8_tile_big_ps3",
    "l8a8_tile_big_ps3", "p4_r8g8b8a8_quern", "p8_r8g8b8a8_quern", "pvrtc2", "pvrtc2_alpha", "pvrtc4",
    "pvrtc4_alpha", "r16_float_tile_big_ps3", "r16g16_float_tile_big_ps3", "r16g16b16a16_float_tile_big_ps3",
    "r32_float_tile_big_ps3", "r32g32b32a32_float_tile_big_ps3"};
// A separate rule from the power-of-two list: 64x32 meets that one for both "etc1" and "pvrtc4",
// but only "pvrtc4" must also have equal sides.
inline constexpr const char* kSquare[] = {"pvrtc2",       "pvrtc2_alpha", "pvrtc2_alpha_quern", "pvrtc2_quern",
                                          "pvrtc4",       "pvrtc4_alpha", "pvrtc4_alpha_quern", "pvrtc4_quern"};

}  // namespace Gfx::PixelFormatTables
