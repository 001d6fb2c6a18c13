/*
 * Answers layout questions about a platform id from a constant table, with one fallback row for
 * ids outside it. The public queries all go through row(), so they share the same range check and
 * need no set-up.
 */
#include "core/runtime/platform/platform_queries.h"

namespace Core {

namespace {

struct kwPlatformRow {
  bool littleEndian;
  int pointerSize;
  bool padsBaseClass;
};

// Rows are found by position and must stay in the order of the enum values: id 8 reads the ninth
// row, little-endian with 8-byte pointers and padding.
constexpr kwPlatformRow kPlatforms[KW_GFX_PLATFORM_MAX] = {
    {true, 4, false},   // DEFAULT
    {true, 4, true},    // DESKTOP
    {false, 4, false},  // CONSOLE_A
    {true, 8, true},    // DEPRECATED
    {true, 4, false},   // QUERN
    {false, 4, true},   // CONSOLE_B
    {false, 4, false},  // CONSOLE_C
    {true, 4, false},   // OSX
    {true, 8, true},    // DESKTOP64
    {false, 4, true},   // CONSOLE_D
    {true, 4, false},   // BOARD
    {true, 4, false},   // NULL
    {true, 4, true},    // MOBILE
    {true, 4, false},   // MOBILE_SDK
};
constexpr kwPlatformRow kOtherPlatform = {false, 4, true};

const kwPlatformRow& row(int platform) {
  // KW_GFX_PLATFORM_MAX itself (14) is already outside the table.
  if (platform < 0 || platform >= KW_GFX_PLATFORM_MAX) return kOtherPlatform;
  return kPlatforms[platform];
}

}  // namespace

int kwGetPlatform() { return KW_GFX_PLATFORM_QUERN; }
bool kwIsLittleEndianPlatform(int platform) { return row(platform).littleEndian; }
int kwGetPlatformPointerSize(int platform) { return row(platform).pointerSize; }
bool kwPlatformPadsBaseClass(int platform) { return row(platform).padsBaseClass; }
bool kwPlatformBlockReadFlag() { return true; }

}  // namespace Core
