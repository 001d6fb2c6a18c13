#pragma once

#include <cstdint>
#include <vector>

#include "core/object/registration/class_registration_macros.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "render/traversal/common_traversal.h"

// The traversals of the render passes: common traversals that scene passes
// run over their scenes each frame, and the one shadow passes run, which
// strips material state and can cull small objects. Their instances run as
// job-queue jobs of the kinds "kwRenderTraversal" and
// "kwRenderShadowTraversal", whose kernel takes the instance from the job
// data and runs its input.

namespace Core {
struct jqJobType;
}

namespace Render {

// The job kinds of the render traversals (count word 1).
const Core::jqJobType* kwGetRenderTraversalJobType();
const Core::jqJobType* kwGetRenderShadowTraversalJobType();

class kwRenderTraversalInstance : public Sg::kwCommonTraversalInstance {
  KW_CLASS(kwRenderTraversalInstance, Sg::kwCommonTraversalInstance, KW_NO_FIELDS)
  kwRenderTraversalInstance() = default;
};

class kwRenderTraversal : public Sg::kwCommonTraversal {
  KW_CLASS(kwRenderTraversal, Sg::kwCommonTraversal, KW_NO_FIELDS)
  kwRenderTraversal() = default;
  Core::kwMetaObject* getInstanceMeta() const override { return kwRenderTraversalInstance::getClassMetaSafe(); }
  // Makes the stack manager and sorter it walks with where missing.
  void userInstantiate(bool fromFile) override;
  // The job kind for a render context's thread mode: "kwRenderTraversal"
  // when the mode has traversal jobs (bit 1) and this traversal is exactly
  // a kwRenderTraversal, else none (the walk stays on the calling thread).
  void chooseJobKind(int threadMode);
  void userRelease() override;
};

// A viewer's volume as six planes (ax + by + cz + d >= 0 inside) and the
// direction light travels, both in one space.
struct kwShadowCasterVolume {
  Math::kwVec4f planes[6];
  Math::kwVec3f direction;
};

// Whether the shadow of the box [min, max] (every point moved any distance
// along the volume's direction) can reach the volume: false only when one
// plane has the box wholly outside and the light does not carry it inward.
bool kwShadowCanReachVolume(const kwShadowCasterVolume& volume, const Math::kwVec3f& min, const Math::kwVec3f& max);

// The volume between two faces of four corners each (near and far, in the
// same turning order), the planes facing inward.
kwShadowCasterVolume kwShadowCasterVolumeFromCorners(const Math::kwVec3f nearFace[4], const Math::kwVec3f farFace[4],
                                                     const Math::kwVec3f& direction);

#define KW_FIELDS_kwRenderShadowTraversalInstance(F) F(_smallObjectThreshold, ::Core::kwFloatMetaField)

// A shadow walk: after the common set-up it culls with the small-object
// and five-plane tests and switches off the attribute stacks of the
// switched-off attribute classes (kwShadowSwitchedOffAttrs).
class kwRenderShadowTraversalInstance : public Sg::kwCommonTraversalInstance {
  KW_CLASS(kwRenderShadowTraversalInstance, Sg::kwCommonTraversalInstance, KW_FIELDS_kwRenderShadowTraversalInstance)
  kwRenderShadowTraversalInstance() = default;
  void initialize(Sg::kwTraversal* traversal) override;
  void beginTraversal() override;

  float _smallObjectThreshold = 0.0f;  // a squared diagonal; negative: no size test
  std::vector<uint8_t> _switchedOffStacks;  // by stack: the stacks whose attributes the walk drops
  // The traversal's caster test (kwRenderShadowTraversal::setCasterVolume).
  bool _casterTest = false;
  kwShadowCasterVolume _casterVolume;
};

#define KW_FIELDS_kwRenderShadowTraversal(F)     \
  F(_disableTextureBind0, ::Core::kwBoolMetaField) \
  F(_disableShaders, ::Core::kwBoolMetaField)      \
  F(_smallObjectThreshold, ::Core::kwFloatMetaField, ::Core::kwDefault(-1.0f))

class kwRenderShadowTraversal : public kwRenderTraversal {
  KW_CLASS(kwRenderShadowTraversal, kwRenderTraversal, KW_FIELDS_kwRenderShadowTraversal)
  kwRenderShadowTraversal() = default;
  Core::kwMetaObject* getInstanceMeta() const override {
    return kwRenderShadowTraversalInstance::getClassMetaSafe();
  }
  bool _disableTextureBind0 = false;
  bool _disableShaders = false;
  float _smallObjectThreshold = -1.0f;

  // Casters whose shadow cannot fall into the viewer's volume are culled:
  // the volume's planes and the light's direction in the walk's view space
  // (the light's). Without one (the default) every caster the five-plane
  // test keeps is drawn.
  void setCasterVolume(const kwShadowCasterVolume& volume) {
    _casterVolume = volume;
    _casterTest = true;
  }
  void clearCasterVolume() { _casterTest = false; }
  bool _casterTest = false;
  kwShadowCasterVolume _casterVolume;
};

#define KW_FIELDS_kwRenderTraversalJobWeights(F) \
  F(_minWeight, ::Core::kwIntMetaField, ::Core::kwDefault(100))  \
  F(_maxWeight, ::Core::kwIntMetaField, ::Core::kwDefault(200))

// The node weights between which a scene pass's traversal cuts its work
// into jobs.
class kwRenderTraversalJobWeights : public Core::kwObject {
  KW_CLASS(kwRenderTraversalJobWeights, Core::kwObject, KW_FIELDS_kwRenderTraversalJobWeights)
  kwRenderTraversalJobWeights() = default;
  int _minWeight = 100;
  int _maxWeight = 200;
};

// The attribute classes a shadow walk switches off, in the order of the
// walk's own table of runtime attribute indices (5 and 16 to 35): the
// class, the first unit and the unit count (0: every unit), and when the
// entry applies.
enum class kwShadowSwitch : uint8_t { kAlways, kWithoutShaders, kWithoutTextureBind0 };
struct kwShadowSwitchedOffAttr {
  int index;
  Core::kwMetaObject* (*meta)();
  int firstUnit;
  int unitCount;
  kwShadowSwitch when;
};
extern const kwShadowSwitchedOffAttr kwShadowSwitchedOffAttrs[];
extern const int kwShadowSwitchedOffAttrCount;

// The cull test of a shadow walk on one box: 1 culled, 0 kept; clears
// `frustumTest` when the box lies inside all five tested planes (left,
// right, bottom, top, far: the near plane is not tested). A negative
// threshold skips the size test (d² of the box's diagonal below it culls).
int kwShadowCullBox(const Math::kwVec4f planes[5], const Math::kwVec3f& min, const Math::kwVec3f& max, float threshold,
                    bool& frustumTest);

}  // namespace Render
