/*
 * Turns the KW_SOUND_ENUMS list into one metadata getter for each enum, and registerSoundEnums()
 * calls them all so that the enums are registered up front.
 */
#include "audio/sound/sound_enums.h"

#include <cstdint>

#include "core/object/meta/meta_registry.h"

#define KW_SOUND_ENUM_NAME(name, value) #name,
#define KW_SOUND_ENUM_VALUE(name, value) value,
// Looking up the name first makes repeated calls return the enum already registered. Names and
// values expand from the same list, so entry i of both arrays belongs together.
#define KW_SOUND_DEFINE_ENUM(NAME)                                                                           \
  Core::kwMetaEnum* get##NAME##MetaEnum() {                                                                  \
    if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(#NAME)) return found;                                 \
    static const char* const names[] = {KW_ENUM_##NAME(KW_SOUND_ENUM_NAME)};                                 \
    static const int32_t values[] = {KW_ENUM_##NAME(KW_SOUND_ENUM_VALUE)};                                   \
    return Core::kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof values / sizeof values[0]), \
                                          false, nullptr);                                                   \
  }
KW_SOUND_ENUMS(KW_SOUND_DEFINE_ENUM)

#define KW_SOUND_CALL_ENUM(NAME) get##NAME##MetaEnum();
void registerSoundEnums() { KW_SOUND_ENUMS(KW_SOUND_CALL_ENUM) }
