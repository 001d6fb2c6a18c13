/*
 * Prepares the render and shadow walks over a scene and decides what a shadow walk leaves out. A
 * shadow instance copies its threshold and caster volume from the traversal in initialize();
 * beginTraversal() then installs shadowTraverseChild and marks the attribute stacks that are
 * switched off. Child nodes go through shadowTraverseChild, which answers 1 to cull a node and 0
 * to keep it, using the box tests defined here. The job types let a walk run as a batch that
 * carries the instance's address.
 */
#include "render/passes/render_traversal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/job_batch.h"
#include "math/aa_box.h"
#include "math/matrix44.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/traversal/box_culling.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/traversal/sorter.h"

namespace Render {

namespace {

// The job data is the instance's address.
void runTraversalJob(Core::jqBatch* batch) {
  Sg::kwTraversalJobData data{};
  std::memcpy(&data, batch->data, sizeof data);
  Sg::kwRunTraversalJob(data.instance, nullptr);
}

// Built on the first call and kept, so the address handed out stays the same. Both job types run
// runTraversalJob and differ in name alone.
Core::jqJobType& renderTraversalJob() {
  static Core::jqJobType kind("kwRenderTraversal", 1, &runTraversalJob);
  return kind;
}

Core::jqJobType& renderShadowTraversalJob() {
  static Core::jqJobType kind("kwRenderShadowTraversal", 1, &runTraversalJob);
  return kind;
}

}  // namespace

const Core::jqJobType* kwGetRenderTraversalJobType() { return &renderTraversalJob(); }

const Core::jqJobType* kwGetRenderShadowTraversalJobType() { return &renderShadowTraversalJob(); }

// threadMode is a set of bits: 2 and 3 ask for traversal jobs, 1 does not. The class has to match
// exactly, so an object of a derived class gets null here whatever the mode.
void kwRenderTraversal::chooseJobKind(int threadMode) {
  constexpr int kTraversalJobsBit = 2;
  const bool exact = getMeta() == kwRenderTraversal::getClassMetaSafe();
  _jobModule = exact && (threadMode & kTraversalJobsBit) != 0 ? kwGetRenderTraversalJobType() : nullptr;
}

void kwRenderTraversal::userInstantiate(bool fromFile) {
  Sg::kwCommonTraversal::userInstantiate(fromFile);
  if (_attrStackManager == nullptr) {
    _attrStackManager = static_cast<Sg::kwAttrStackManager*>(
        Sg::kwAttrStackManager::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_sorter == nullptr) {
    _sorter = static_cast<Sg::kwSorter*>(Sg::kwSorter::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  setVisualContext(nullptr);
}

// The base class is released first, while the sorter and the stack manager still exist.
void kwRenderTraversal::userRelease() {
  Sg::kwCommonTraversal::userRelease();
  Core::kwObjectReleaseAndClear(_sorter);
  Core::kwObjectReleaseAndClear(_attrStackManager);
}

KW_REGISTER_CLASS(kwRenderTraversalInstance, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderTraversal, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderShadowTraversalInstance, KW_FIELDS_kwRenderShadowTraversalInstance)
KW_REGISTER_CLASS(kwRenderShadowTraversal, KW_FIELDS_kwRenderShadowTraversal)
KW_REGISTER_CLASS(kwRenderTraversalJobWeights, KW_FIELDS_kwRenderTraversalJobWeights)

// ---- Shadow walks ----

// The switched-off entries: material, texture and shader state does not
// change a depth-only drawing.
const kwShadowSwitchedOffAttr kwShadowSwitchedOffAttrs[] = {
    {5, &Attrs::kwColorAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {16, &Attrs::kwVertexShaderAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kWithoutShaders},
    {17, &Attrs::kwPixelShaderAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kWithoutShaders},
    {18, &Attrs::kwVertexShaderBindAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kWithoutShaders},
    {19, &Attrs::kwPixelShaderBindAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kWithoutShaders},
    {20, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 0, 1, kwShadowSwitch::kWithoutTextureBind0},
    {21, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 1, 1, kwShadowSwitch::kAlways},
    {22, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 2, 1, kwShadowSwitch::kAlways},
    {23, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 3, 1, kwShadowSwitch::kAlways},
    {24, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 4, 1, kwShadowSwitch::kAlways},
    {25, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 5, 1, kwShadowSwitch::kAlways},
    {26, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 6, 1, kwShadowSwitch::kAlways},
    {27, &Attrs::kwTextureBindAttr2::getClassMetaSafe, 7, 1, kwShadowSwitch::kAlways},
    {28, &Attrs::kwTextureAttr2::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {29, &Attrs::kwTextureStateAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {30, &Attrs::kwTextureCoordSourceAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {31, &Attrs::kwTextureFunctionAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {32, &Attrs::kwTextureMatrixAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {33, &Attrs::kwTextureMatrixStateAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {34, &Attrs::kwMaterialAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
    {35, &Attrs::kwMaterialModeAttr::getClassMetaSafe, 0, 0, kwShadowSwitch::kAlways},
};
const int kwShadowSwitchedOffAttrCount =
    static_cast<int>(sizeof(kwShadowSwitchedOffAttrs) / sizeof(kwShadowSwitchedOffAttrs[0]));

// Returns 1 to cull the box and 0 to keep it. The threshold is compared with the squared diagonal:
// a box of 1 x 2 x 2 measures 9 and is culled at 10; a negative threshold turns the size test off.
// frustumTest works both ways: false on entry means planes is not read, and it is cleared when the
// box lies wholly inside the five planes.
int kwShadowCullBox(const Math::kwVec4f planes[5], const Math::kwVec3f& min, const Math::kwVec3f& max, float threshold,
                    bool& frustumTest) {
  if (threshold >= 0.0f) {
    const float dx = max.x - min.x;
    const float dy = max.y - min.y;
    const float dz = max.z - min.z;
    if (dx * dx + dy * dy + dz * dz < threshold) return 1;
  }
  if (!frustumTest) return 0;
  bool straddles = false;
  for (int i = 0; i < 5; ++i) {
    const Math::kwVec4f& p = planes[i];
    // The corner furthest along the normal decides rejection, the opposite one straddling. For the
    // plane (1, 0, 0, -2), a box with x from 0 to 1 reaches -1 and is culled; one from 1 to 3
    // gives 1 and -1 and straddles.
    const float px = p.x >= 0.0f ? max.x : min.x;
    const float py = p.y >= 0.0f ? max.y : min.y;
    const float pz = p.z >= 0.0f ? max.z : min.z;
    if (0.0f > p.x * px + p.y * py + p.z * pz + p.w) return 1;
    const float nx = p.x >= 0.0f ? min.x : max.x;
    const float ny = p.y >= 0.0f ? min.y : max.y;
    const float nz = p.z >= 0.0f ? min.z : max.z;
    if (0.0f > p.x * nx + p.y * ny + p.z * nz + p.w) straddles = true;
  }
  if (!straddles) frustumTest = false;
  return 0;
}

// A box is ruled out when it lies wholly outside some plane and the direction does not carry it
// back towards that plane. For the plane (1, 0, 0, 0), a box with x from -3 to -1 is kept for
// direction (1, 0, 0) and dropped for (0, -1, 0). Planes are tested one by one, so true means the
// shadow may reach the volume, not that it does. Box and volume must be in the same space.
bool kwShadowCanReachVolume(const kwShadowCasterVolume& volume, const Math::kwVec3f& min, const Math::kwVec3f& max) {
  const Math::kwVec3f& d = volume.direction;
  for (const Math::kwVec4f& p : volume.planes) {
    // The box's corner furthest inside the plane.
    const float px = p.x >= 0.0f ? max.x : min.x;
    const float py = p.y >= 0.0f ? max.y : min.y;
    const float pz = p.z >= 0.0f ? max.z : min.z;
    if (p.x * px + p.y * py + p.z * pz + p.w < 0.0f && p.x * d.x + p.y * d.y + p.z * d.z <= 0.0f) return false;
  }
  return true;
}

kwShadowCasterVolume kwShadowCasterVolumeFromCorners(const Math::kwVec3f nearFace[4], const Math::kwVec3f farFace[4],
                                                     const Math::kwVec3f& direction) {
  kwShadowCasterVolume volume;
  volume.direction = direction;
  Math::kwVec3f centre(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 4; ++k) centre = centre + (nearFace[k] + farFace[k]) * 0.125f;
  auto plane = [&centre](const Math::kwVec3f& a, const Math::kwVec3f& b, const Math::kwVec3f& c) {
    const Math::kwVec3f u = b - a;
    const Math::kwVec3f v = c - a;
    Math::kwVec3f n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = std::sqrt(n.dot(n));
    // Three corners in a line give no plane: one that keeps everything.
    if (!(length > 0.0f)) return Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
    n = n * (1.0f / length);
    float w = -n.dot(a);
    // The normal is turned towards the centre of the eight corners, so the winding of the faces
    // does not matter. Normal and w change sign together, which keeps the plane where it is.
    if (n.dot(centre) + w < 0.0f) {
      n = n * -1.0f;
      w = -w;
    }
    return Math::kwVec4f(n.x, n.y, n.z, w);
  };
  volume.planes[0] = plane(nearFace[0], nearFace[1], nearFace[2]);
  volume.planes[1] = plane(farFace[0], farFace[1], farFace[2]);
  // Both faces must list their corners in the same order around, since side k joins near corners k
  // and k + 1 with far corner k; the last side wraps from 3 to 0.
  for (int k = 0; k < 4; ++k) volume.planes[2 + k] = plane(nearFace[k], nearFace[(k + 1) % 4], farFace[k]);
  return volume;
}

namespace {

// The box [min, max] under a model-view matrix (row vectors), as the box
// around the moved one.
void transformBox(const Math::kwMatrix44f& m, const Math::kwVec3f& min, const Math::kwVec3f& max, Math::kwVec3f& outMin,
                  Math::kwVec3f& outMax) {
  const float c[3] = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
  const float e[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
  float centre[3];
  float extent[3];
  // Translation moves the centre alone, and absolute values keep the extents positive. A quarter
  // turn about z makes half sizes (2, 1, 0) into (1, 2, 0). The fourth column is not read, so the
  // matrix must be affine.
  for (int j = 0; j < 3; ++j) {
    centre[j] = c[0] * m.m[0][j] + c[1] * m.m[1][j] + c[2] * m.m[2][j] + m.m[3][j];
    extent[j] = e[0] * std::fabs(m.m[0][j]) + e[1] * std::fabs(m.m[1][j]) + e[2] * std::fabs(m.m[2][j]);
  }
  outMin = Math::kwVec3f(centre[0] - extent[0], centre[1] - extent[1], centre[2] - extent[2]);
  outMax = Math::kwVec3f(centre[0] + extent[0], centre[1] + extent[1], centre[2] + extent[2]);
}

const Math::kwAABox* shadowBoxOf(const Sg::kwNode* node) {
  const Math::kwVolume* bound = node->_bound;
  if (bound == nullptr) return nullptr;
  static Core::kwMetaObject* const boxClass = Math::kwAABox::getClassMetaSafe();
  Core::kwMetaObject* meta = bound->getMeta();
  if (meta != boxClass && !meta->isOfType(boxClass)) return nullptr;
  const auto* box = static_cast<const Math::kwAABox*>(bound);
  return box->isEmpty() ? nullptr : box;
}

int shadowTraverseChild(Sg::kwTraversalInstance* base, Sg::kwNode* node) {
  auto* instance = static_cast<kwRenderShadowTraversalInstance*>(base);
  // All required bits must be set: with 6 required, a node whose flags are 2 is culled. A
  // requirement of 0 lets every node pass.
  if ((static_cast<uint32_t>(node->_flags) & instance->_requiredNodeFlags) != instance->_requiredNodeFlags) return 1;
  const Math::kwAABox* box = shadowBoxOf(node);
  if (box == nullptr) return 0;  // nothing to test: never culled
  bool frustumTest = (instance->_testState & Sg::kTestFrustum) != 0;
  if (instance->_smallObjectThreshold >= 0.0f || frustumTest) {
    // Left unfilled without a frustum test, when kwShadowCullBox does not read them. The near
    // plane goes into planes[5], outside the five that are tested, because a caster in front of it
    // can still throw a shadow into view.
    Math::kwVec4f planes[6];
    if (frustumTest) {
      // Every plane but the fifth (the near plane).
      instance->getCompositeMatrix().getFrustumPlanes(planes[0], planes[1], planes[2], planes[3], planes[5], planes[4]);
    }
    if (kwShadowCullBox(planes, box->_min, box->_max, instance->_smallObjectThreshold, frustumTest) != 0) return 1;
    // A box wholly inside the five planes needs no further frustum test, so the bit is cleared in
    // the instance's state.
    if (!frustumTest) instance->_testState &= ~Sg::kTestFrustum;
  }
  if (instance->_casterTest) {
    // The caster volume is tested in model-view space, unlike the frustum planes, which are
    // compared with the untransformed box. The refresh has to precede the read of _topMvm.
    instance->refreshTopMvm();
    Math::kwVec3f min;
    Math::kwVec3f max;
    transformBox(*instance->_topMvm, box->_min, box->_max, min, max);
    if (!kwShadowCanReachVolume(instance->_casterVolume, min, max)) return 1;
  }
  if ((instance->_testState & Sg::kTestOcclusion) != 0 && instance->_occlusionData != nullptr) {
    instance->refreshTopMvm();
    // With row vectors the product reads left to right: model to view, then view back to world.
    Math::kwMatrix44f world;
    world.multiply(*instance->_topMvm, instance->_inverseViewMatrix);
    if (instance->_occlusionData->isBoxOccluded(box->_min, box->_max, world) == 1) return 1;
  }
  return 0;
}

}  // namespace

void kwRenderShadowTraversalInstance::initialize(Sg::kwTraversal* traversal) {
  Sg::kwCommonTraversalInstance::initialize(traversal);
  // These defaults switch both tests off and remain when the traversal is null or not a shadow
  // traversal. The settings below are copies, so later changes to the traversal need another
  // initialize().
  _smallObjectThreshold = -1.0f;
  _casterTest = false;
  if (traversal != nullptr && traversal->isOfType(kwRenderShadowTraversal::getClassMetaSafe())) {
    auto* shadow = static_cast<kwRenderShadowTraversal*>(traversal);
    _smallObjectThreshold = shadow->_smallObjectThreshold;
    _casterTest = shadow->_casterTest;
    _casterVolume = shadow->_casterVolume;
  }
}

void kwRenderShadowTraversalInstance::beginTraversal() {
  Sg::kwCommonTraversalInstance::beginTraversal();
  _traverseChildFunction = &shadowTraverseChild;
  Sg::kwCommonTraversal* common = getCommonTraversal();
  Sg::kwAttrStackManager* stacks = common != nullptr ? common->_attrStackManager : nullptr;
  // Refilled with zeros at each start, so no mark survives from an earlier walk; without a stack
  // manager it is empty.
  _switchedOffStacks.assign(stacks != nullptr ? static_cast<size_t>(stacks->_numAttrStacks) + 1 : 0, 0);
  if (stacks != nullptr && common->isOfType(kwRenderShadowTraversal::getClassMetaSafe())) {
    auto* shadow = static_cast<kwRenderShadowTraversal*>(common);
    for (int i = 0; i < kwShadowSwitchedOffAttrCount; ++i) {
      const kwShadowSwitchedOffAttr& entry = kwShadowSwitchedOffAttrs[i];
      if ((entry.when == kwShadowSwitch::kWithoutShaders && !shadow->_disableShaders) ||
          (entry.when == kwShadowSwitch::kWithoutTextureBind0 && !shadow->_disableTextureBind0)) {
        continue;
      }
      Core::kwMetaObject* meta = entry.meta();
      if (meta == nullptr || meta->_id < 0) continue;
      const int first = stacks->getFirstStack(meta->_id);
      if (first <= 0) continue;
      // The class's stacks end where the next class's begin.
      int end = stacks->_numAttrStacks;
      // The nearest higher start in the table is the end. With starts 3, 11 and 12, a class
      // starting at 3 owns stacks 3 to 10; a row with firstUnit 1 and unitCount 1 marks stack 4,
      // and a unitCount of 0 marks everything from firstUnit on.
      for (int16_t other : stacks->_attrStackIndexTable) {
        if (other > first && other < end) end = other;
      }
      const int from = first + entry.firstUnit;
      const int to = entry.unitCount == 0 ? end : std::min(end, from + entry.unitCount);
      // A class with fewer stacks than the row's firstUnit gives an empty range, so the next
      // class's stacks are not touched.
      for (int stack = from; stack < to && stack < static_cast<int>(_switchedOffStacks.size()); ++stack) {
        _switchedOffStacks[static_cast<size_t>(stack)] = 1;
      }
    }
  }
  // The builder gets a pointer, not a copy, so the flags must outlive its use of them.
  _rpBuilder._switchedOffStacks = &_switchedOffStacks;
}

}  // namespace Render
