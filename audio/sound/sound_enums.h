/*
 * Builds the sound layer's enums from lists of names and values, so that a declaration and its
 * values cannot drift apart. KW_SOUND_ENUMS names the enums, and a KW_ENUM_ macro per enum lists
 * its enumerators. Handing KW_SOUND_DECLARE_ENUM to the first list expands the second ones into
 * plain int enums, each with an accessor for its meta enum. A new enum needs both an entry in the
 * first list and its own KW_ENUM_ macro.
 */
#pragma once

#include "core/object/meta/meta_enum.h"

// The sound layer's enums, registered together in this order.

#define KW_SOUND_ENUMS(G)         \
  G(eAudioPrintSubchannels)       \
  G(ESoundGroupPlaybackBehavior)  \
  G(EPlayBehavior)                \
  G(EPlayFeature)                 \
  G(ESound3dBehavior)             \
  G(ESoundPauseType)              \
  G(CompressionFormat)            \
  G(PrintPlayingSoundsFormat)     \
  G(Parameter)                    \
  G(LoadContext)

#define KW_ENUM_eAudioPrintSubchannels(E)                                                                    \
  E(eAPS_Default, 0) E(eAPS_MixBoxes, 1) E(eAPS_SoundGroups, 2) E(eAPS_ChannelGroups, 3) E(eAPS_Load, 4)      \
  E(eAPS_Play, 5) E(eAPS_Unload, 6) E(eAPS_Stop, 7) E(eAPS_Threat, 8) E(eAPS_Music, 9)                        \
  E(eAPS_PhysicsCollision, 10) E(eAPS_Ducking, 11) E(eAPS_Quip, 12) E(eAPS_EdcSync, 13) E(eAPS_Range, 14)
#define KW_ENUM_ESoundGroupPlaybackBehavior(E) E(eSGPB_Fail, 0) E(eSGPB_Mute, 1) E(eSGPB_StealLowest, 2)
#define KW_ENUM_EPlayBehavior(E) E(ePB_OLDEST, 0) E(ePB_NEWEST, 1) E(ePB_QUIETEST, 2) E(ePB_FAIL, 3)
#define KW_ENUM_EPlayFeature(E) E(ePF_RANDOM, 0) E(ePF_SEQUENTIAL, 1) E(ePF_RANDOM_NOREPEAT, 2) E(ePF_SHUFFLE, 3)
#define KW_ENUM_ESound3dBehavior(E) E(eS3B_2d, 0) E(eS3B_attenuation, 1) E(eS3B_3dMono, 2) E(eS3B_3dStereo, 3)
// The order is a ranking: the playback code pauses a sound whose type is lower than the active
// pause level.
#define KW_ENUM_ESoundPauseType(E) \
  E(eSPT_InGame, 0) E(eSPT_Dialog, 1) E(eSPT_MagicMoment, 2) E(eSPT_PauseMenu, 3) E(eSPT_AllPaused, 4)
#define KW_ENUM_CompressionFormat(E)                                                                         \
  E(kDefaultFormat, 0) E(kAac, 1) E(kAdpcm, 2) E(kFsbMp2, 3) E(kFsbXma, 4) E(kIma4, 5) E(kWav, 6) E(kXma, 7)
#define KW_ENUM_PrintPlayingSoundsFormat(E) \
  E(kPrintFormatNone, 0) E(kPrintFormatSpatial, 1) E(kPrintFormatListed, 2) E(kPrintFormatCount, 3)
// Values 0 to 5 are usable as volume slots of a channel group; -1 and the count 6 are rejected
// there.
#define KW_ENUM_Parameter(E)                                                                                 \
  E(kParameterData, -1) E(kParameterOptions, 0) E(kParameterScript, 1) E(kParameterCombatNode, 2)             \
  E(kParameterMagicMoment, 3) E(kParameterUserMusicFade, 4) E(kParameterDebug, 5) E(kParameterCount, 6)
#define KW_ENUM_LoadContext(E) E(kContextNone, -1) E(kContextCharacter, 0) E(kContextMap, 1) E(kContextMax, 2)

#define KW_SOUND_ENUMERATOR(name, value) name = value,
// The name is pasted into the list macro, so LoadContext pulls its enumerators from
// KW_ENUM_LoadContext.
#define KW_SOUND_DECLARE_ENUM(NAME)                          \
  enum NAME : int { KW_ENUM_##NAME(KW_SOUND_ENUMERATOR) };   \
  Core::kwMetaEnum* get##NAME##MetaEnum();
KW_SOUND_ENUMS(KW_SOUND_DECLARE_ENUM)
#undef KW_SOUND_DECLARE_ENUM
#undef KW_SOUND_ENUMERATOR

// Registers the enums above, in their order.
void registerSoundEnums();
