#include "render/anim/animation.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/animation_state.h"
#include "render/anim/skeleton.h"

namespace Anim {

KW_REGISTER_CLASS(kwAnimation2, KW_FIELDS_kwAnimation2)
KW_REGISTER_CLASS(kwAnimation2Generic, KW_FIELDS_kwAnimation2Generic)
KW_REGISTER_CLASS(kwAnimation2List, KW_NO_FIELDS, Core::kwHolds<kwAnimation2>{})
KW_REGISTER_CLASS(kwAnimation2Info, KW_FIELDS_kwAnimation2Info)

void kwAnimation2Generic::userRelease() {
  Core::kwObjectReleaseAndClear(_transformSourceList);
  kwAnimation2::userRelease();
}

const Sg::kwTransformSource2* kwAnimation2Generic::referenceTrack() const {
  const int n = getTransformSourceCount();
  if (n == 0) return nullptr;
  return _transformSourceList->getAt(n >= 2 ? 1 : 0);
}

int kwAnimation2Generic::getTransformSourceCount() const {
  return _transformSourceList != nullptr ? _transformSourceList->getCount() : 0;
}

int kwAnimation2Generic::getDuration() const {
  const Sg::kwTransformSource2* track = referenceTrack();
  return track != nullptr ? track->getEndTime() : 0;
}

int kwAnimation2Generic::getPlayMode() const {
  // First form: tracks carry no play mode yet; they repeat.
  return referenceTrack() != nullptr ? kPlayModeRepeat : kPlayModeManual;
}

void kwAnimation2Info::userRelease() {
  Core::kwObjectReleaseAndClear(_animationList);
  Core::kwInfo::userRelease();
}

void kwRegisterAnimClasses() {
  for (Core::kwMetaObject* meta :
       {kwAnimation2::getClassMetaSafe(), kwAnimation2Generic::getClassMetaSafe(), kwAnimation2List::getClassMetaSafe(),
        kwAnimation2Info::getClassMetaSafe(), kwAnimationState2::getClassMetaSafe(),
        kwAnimationState2List::getClassMetaSafe(), kwAnimationSystem2::getClassMetaSafe(),
        kwAnimationCombiner2::getClassMetaSafe(), kwActor2::getClassMetaSafe(), kwSkeletonBone::getClassMetaSafe(),
        kwSkeletonBoneList::getClassMetaSafe(), kwSkeleton2::getClassMetaSafe(), kwSkeleton2List::getClassMetaSafe(),
        kwSkeleton2Info::getClassMetaSafe(), kwAppearanceInfo::getClassMetaSafe(),
        kwAnimationBinding2::getClassMetaSafe(), kwAnimationBinding2List::getClassMetaSafe()}) {
    (void)meta;
  }
  getReflectionTypeMetaEnum();
}

}  // namespace Anim
