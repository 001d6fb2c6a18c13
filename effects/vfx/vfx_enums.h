#pragma once

#include "core/object/meta/meta_enum.h"

// The effect system's enums, registered on first use (each getter creates
// its meta enum once from the tables below) and in this order by the
// effect module's registration. Enumerators are looked up within their own
// enum: kSoftKill is 1 in SubEffectChildKill and 0 in InvalidBoltBehavior,
// so those two (and DebugVisualizationLevel, whose names are plain words)
// are scoped enums here.

#define KW_VFX_ENUMS(G)                \
  G(SortMode)                          \
  G(MotionPathBehavior)                \
  G(TransformSpace)                    \
  G(AnimatedFrameLoopMode)             \
  G(AnimatedFrameRotation)             \
  G(AnimatedFrameMirror)               \
  G(DebugVisualizationLevel)           \
  G(SubEffectChainOrientationMode)     \
  G(SubEffectChainMode)                \
  G(SubEffectChildKill)                \
  G(SubEffectSecondBolt)               \
  G(InvalidBoltBehavior)

#define KW_VFX_ENUM_SortMode(E) E(kSortNone, 0) E(kSortBackToFront, 1) E(kSortFrontToBack, 2)
#define KW_VFX_ENUM_MotionPathBehavior(E)                                                                  \
  E(kSpawnAlongPath, 0) E(kInstanceAlignBolt, 1) E(kInstanceAlignSpawn, 2) E(kInstanceAlignMotion, 3)       \
  E(kInstanceAlignRotated, 4) E(kInstanceAlignWorld, 5) E(kInstanceAlignCamera, 6) E(kMotionPathDisabled, 7)
#define KW_VFX_ENUM_TransformSpace(E) E(kCameraSpace, 0) E(kWorldSpace, 1) E(kLocalSpace, 2)
#define KW_VFX_ENUM_AnimatedFrameLoopMode(E) E(kLoopNone, 0) E(kLoopLoop, 1) E(kLoopPingPong, 2) E(kLoopReverse, 3)
#define KW_VFX_ENUM_AnimatedFrameRotation(E) \
  E(kRotationNone, 0) E(kRotation90, 1) E(kRotation180, 2) E(kRotation270, 3) E(kRotationRandom, 4)
#define KW_VFX_ENUM_AnimatedFrameMirror(E) E(kMirrorNone, 0) E(kMirrorReverse, 1) E(kMirrorRandom, 2)
#define KW_VFX_ENUM_DebugVisualizationLevel(E) E(kNone, 0) E(kPrimitive, 1) E(kEffect, 2) E(kAll, 3)
#define KW_VFX_ENUM_SubEffectChainOrientationMode(E)                                                        \
  E(kChainOrientationForward, 0) E(kChainOrientationReverse, 1) E(kChainOrientationAlternate, 2)            \
  E(kChainOrientationRandom, 3)
#define KW_VFX_ENUM_SubEffectChainMode(E) E(kChainNone, 0) E(kChainTail, 1) E(kChainHead, 2)
#define KW_VFX_ENUM_SubEffectChildKill(E) E(kDontKill, 0) E(kSoftKill, 1) E(kHardKill, 2)
#define KW_VFX_ENUM_SubEffectSecondBolt(E)                                                                  \
  E(kBoltNone, 0) E(kBolt1Follow, 1) E(kBolt1Position, 2) E(kSpawnPosition, 3) E(kBolt2Follow, 4)           \
  E(kBolt2Position, 5)
#define KW_VFX_ENUM_InvalidBoltBehavior(E) E(kSoftKill, 0) E(kHardKill, 1) E(kContinue, 2)

namespace Vfx {

#define KW_VFX_ENUMERATOR(name, value) name = value,
enum SortMode : int { KW_VFX_ENUM_SortMode(KW_VFX_ENUMERATOR) };
enum MotionPathBehavior : int { KW_VFX_ENUM_MotionPathBehavior(KW_VFX_ENUMERATOR) };
enum TransformSpace : int { KW_VFX_ENUM_TransformSpace(KW_VFX_ENUMERATOR) };
enum AnimatedFrameLoopMode : int { KW_VFX_ENUM_AnimatedFrameLoopMode(KW_VFX_ENUMERATOR) };
enum AnimatedFrameRotation : int { KW_VFX_ENUM_AnimatedFrameRotation(KW_VFX_ENUMERATOR) };
enum AnimatedFrameMirror : int { KW_VFX_ENUM_AnimatedFrameMirror(KW_VFX_ENUMERATOR) };
enum class DebugVisualizationLevel : int { KW_VFX_ENUM_DebugVisualizationLevel(KW_VFX_ENUMERATOR) };
enum SubEffectChainOrientationMode : int { KW_VFX_ENUM_SubEffectChainOrientationMode(KW_VFX_ENUMERATOR) };
enum SubEffectChainMode : int { KW_VFX_ENUM_SubEffectChainMode(KW_VFX_ENUMERATOR) };
enum class SubEffectChildKill : int { KW_VFX_ENUM_SubEffectChildKill(KW_VFX_ENUMERATOR) };
enum SubEffectSecondBolt : int { KW_VFX_ENUM_SubEffectSecondBolt(KW_VFX_ENUMERATOR) };
enum class InvalidBoltBehavior : int { KW_VFX_ENUM_InvalidBoltBehavior(KW_VFX_ENUMERATOR) };
#undef KW_VFX_ENUMERATOR

#define KW_VFX_DECLARE_ENUM_GETTER(NAME) Core::kwMetaEnum* get##NAME##MetaEnum();
KW_VFX_ENUMS(KW_VFX_DECLARE_ENUM_GETTER)
#undef KW_VFX_DECLARE_ENUM_GETTER

// Registers the enums above, in their order.
void kwRegisterVfxEnums();

// Whether value is an enumerator of the enum (for data read from files).
bool kwIsVfxEnumValue(Core::kwMetaEnum* meta, int value);

}  // namespace Vfx
