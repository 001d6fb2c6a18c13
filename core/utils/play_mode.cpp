/*
 * Registers the play-mode enum under its text names on first use and keeps the result for later
 * calls.
 */
#include "core/utils/play_mode.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"

namespace Utils {

Core::kwMetaEnum* getPlayModeMetaEnum() {
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    // names and values pair up by position, and the 6 passed below must match the length of both.
    static const char* const names[] = {"KW_UTILS_PLAY_MODE_REPEAT", "KW_UTILS_PLAY_MODE_CLAMP",
                                        "KW_UTILS_PLAY_MODE_BOUNCE", "KW_UTILS_PLAY_MODE_LOOP",
                                        "KW_UTILS_PLAY_MODE_BOUNCEONCE", "KW_UTILS_PLAY_MODE_MANUAL"};
    static const int32_t values[] = {KW_UTILS_PLAY_MODE_REPEAT, KW_UTILS_PLAY_MODE_CLAMP, KW_UTILS_PLAY_MODE_BOUNCE,
                                     KW_UTILS_PLAY_MODE_LOOP,   KW_UTILS_PLAY_MODE_BOUNCEONCE, KW_UTILS_PLAY_MODE_MANUAL};
    // A null result is not remembered as done, so the next call tries again.
    metaEnum = Core::kwMetaEnum::registerEnum("KW_UTILS_PLAY_MODE", names, values, 6, false, nullptr);
  }
  return metaEnum;
}

}  // namespace Utils
