#pragma once

// How a keyframed source plays its keys (registered enum
// "KW_UTILS_PLAY_MODE").

namespace Core {
class kwMetaEnum;
}

namespace Utils {

enum KW_UTILS_PLAY_MODE : int {
  KW_UTILS_PLAY_MODE_REPEAT = 0,
  KW_UTILS_PLAY_MODE_CLAMP = 1,
  KW_UTILS_PLAY_MODE_BOUNCE = 2,
  KW_UTILS_PLAY_MODE_LOOP = 3,
  KW_UTILS_PLAY_MODE_BOUNCEONCE = 4,
  KW_UTILS_PLAY_MODE_MANUAL = 5,
};

// Registers the enum on the first call; the same enum afterwards.
Core::kwMetaEnum* getPlayModeMetaEnum();

}  // namespace Utils
