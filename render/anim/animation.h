#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/transform/transform_sequence.h"

// Animations: named, shareable clips whose tracks drive the bones of a
// skeleton, loaded from object files and never changed while they play
// (playback state lives in animation states). Durations are milliseconds.

namespace Anim {

class kwSkeleton2;

// Play modes an animation reports (the engine utilities' play modes).
enum kwAnimationPlayMode : int { kPlayModeRepeat = 0, kPlayModeClamp = 1, kPlayModeManual = 5 };

#define KW_FIELDS_kwAnimation2(F) F(_priority, Core::kwIntMetaField)

// First form: no skeleton bindings (`_bindingList`) and no transitions
// (`_transitionList`); the animation library's skeletons, bindings and
// blend transitions add them with binding and mirroring.
class kwAnimation2 : public Core::kwNamedObject {
  KW_CLASS(kwAnimation2, Core::kwNamedObject, KW_FIELDS_kwAnimation2)
  kwAnimation2() = default;

  // Animation operations, in slot order.
  virtual int getTransformSourceCount() const { return 0; }
  // Length in milliseconds.
  virtual int getDuration() const { return 0; }
  virtual int getPlayMode() const { return kPlayModeManual; }
  // Drops the bindings made for the skeleton (null: nothing).
  void removeBindings(kwSkeleton2* /*skeleton*/) {}

  int32_t _priority = 0;  // element priority when a request gives none
};

#define KW_FIELDS_kwAnimation2Generic(F)                                                                          \
  F(_transformSourceList, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwTransformSource2List>(),          \
    Core::kwConstruct(), Core::kwReconstruct())

// An animation whose tracks are keyframed sources, one per bone, each named
// after its bone. Its duration and play mode are those of the reference
// track: the second when there are two or more, else the first.
class kwAnimation2Generic : public kwAnimation2 {
  KW_CLASS(kwAnimation2Generic, kwAnimation2, KW_FIELDS_kwAnimation2Generic)
  kwAnimation2Generic() = default;
  void userRelease() override;

  int getTransformSourceCount() const override;
  int getDuration() const override;
  int getPlayMode() const override;

  Sg::kwTransformSource2List* _transformSourceList = nullptr;  // counted; made with the animation

 private:
  const Sg::kwTransformSource2* referenceTrack() const;
};

class kwAnimation2List : public Core::kwTObjectList<kwAnimation2> {
  KW_CLASS_VIA(kwAnimation2List, Core::kwObjectList, Core::kwTObjectList<kwAnimation2>, KW_NO_FIELDS)
  explicit kwAnimation2List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwAnimation2>(pool) {}
};

#define KW_FIELDS_kwAnimation2Info(F)                                                                          \
  F(_animationList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimation2List>(), Core::kwConstruct(),    \
    Core::kwReconstruct())

// The head object of an animation file: the file's animations.
class kwAnimation2Info : public Core::kwInfo {
  KW_CLASS(kwAnimation2Info, Core::kwInfo, KW_FIELDS_kwAnimation2Info)
  kwAnimation2Info() = default;
  void userRelease() override;

  kwAnimation2List* _animationList = nullptr;  // counted; made with the info
};

// Registers the animation classes (start-up, before files are read).
void kwRegisterAnimClasses();

}  // namespace Anim
