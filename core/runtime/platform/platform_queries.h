#pragma once

// Graphics platform ids and what object files need to know about each: byte
// order, pointer size and the class-layout rule. Data can be written for
// platforms other than the one running, so these are table lookups by id.
//
// The ids are stored in data files and must not change. Platforms outside this
// engine's own family carry neutral names of our own. Registration of the enum
// (as "KW_GFX_PLATFORM") joins it with the Core enums.

namespace Core {

enum KW_GFX_PLATFORM : int {
  KW_GFX_PLATFORM_DEFAULT = 0,
  KW_GFX_PLATFORM_DESKTOP = 1,
  KW_GFX_PLATFORM_CONSOLE_A = 2,
  KW_GFX_PLATFORM_DEPRECATED = 3,
  KW_GFX_PLATFORM_QUERN = 4,
  KW_GFX_PLATFORM_CONSOLE_B = 5,
  KW_GFX_PLATFORM_CONSOLE_C = 6,
  KW_GFX_PLATFORM_OSX = 7,
  KW_GFX_PLATFORM_DESKTOP64 = 8,
  KW_GFX_PLATFORM_CONSOLE_D = 9,
  KW_GFX_PLATFORM_BOARD = 10,
  KW_GFX_PLATFORM_NULL = 11,
  KW_GFX_PLATFORM_MOBILE = 12,
  KW_GFX_PLATFORM_MOBILE_SDK = 13,
  KW_GFX_PLATFORM_MAX = 14,
};

// The platform this build runs on: KW_GFX_PLATFORM_QUERN.
int kwGetPlatform();

// Per platform id; ids outside 0-13 read as big-endian, 4-byte pointers,
// padded base classes.
bool kwIsLittleEndianPlatform(int platform);
int kwGetPlatformPointerSize(int platform);
// True when the first field of a derived class is aligned to at least the
// alignment of its base class in that platform's object-file layout.
bool kwPlatformPadsBaseClass(int platform);

// The platform's part of the archive block reader's block test (true here).
bool kwPlatformBlockReadFlag();

// The return address of the function that calls it (inlined into the caller).
__attribute__((always_inline)) inline void* kwGetReturnAddress() { return __builtin_return_address(0); }

}  // namespace Core
