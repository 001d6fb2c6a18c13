// libFuzzer target: an animation file bound to a generated skeleton and
// played through a combiner for a fixed run of updates.
//
// Input: byte 0 chooses how the animations are played (bit 0 mirrored
// bindings, bit 1 layers with blend parameters, bit 2 additive layers,
// bit 3 a transition mode from bits 4-6, bit 7 a clamped run of times
// instead of a steady one); the rest is a KWX object file. Every animation
// of the file's animation infos is played on one combiner over a skeleton
// made from the first animation's track names (a chain under a root, every
// bone deforming, named after the tracks, then two bones no track drives).
// The combiner is updated 48 times, states are removed on the way, and
// every matrix that comes out is read.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/io/kwb/kwb_file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/runtime/settings/registry.h"
#include "fuzz/fuzz_engine.h"
#include "render/anim/animation.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/enbaya_context_pool.h"
#include "render/anim/skeleton.h"

namespace {

float sum = 0.0f;

// The names a skeleton is made from: the tracks of the animation.
std::vector<Core::kwStringRef> trackNames(Anim::kwAnimation2* a) {
  std::vector<Core::kwStringRef> names;
  if (a->isOfType(Anim::kwAnimation2Enbaya::getClassMetaSafe())) {
    const Core::kwStringRefList* list = static_cast<Anim::kwAnimation2Enbaya*>(a)->_transformSourceNameList;
    for (int i = 0; list != nullptr && i < list->getCount() && i < 200; ++i) names.push_back((*list)[i]);
  } else if (a->isOfType(Anim::kwAnimation2Generic::getClassMetaSafe())) {
    const Sg::kwTransformSource2List* list = static_cast<Anim::kwAnimation2Generic*>(a)->_transformSourceList;
    for (int i = 0; list != nullptr && i < list->getCount() && i < 200; ++i) {
      if (const Sg::kwTransformSource2* t = list->getAt(i)) names.push_back(t->getName());
    }
  }
  return names;
}

Anim::kwSkeleton2* makeSkeleton(const std::vector<Core::kwStringRef>& names) {
  auto* s = static_cast<Anim::kwSkeleton2*>(Anim::kwSkeleton2::getClassMetaSafe()->createInstance(nullptr));
  if (s == nullptr) return nullptr;
  const int n = static_cast<int>(names.size()) + 3;  // root, the tracks, two spare bones
  for (int i = 0; i < n; ++i) {
    auto* bone = static_cast<Anim::kwSkeletonBone*>(Anim::kwSkeletonBone::getClassMetaSafe()->createInstance(nullptr));
    if (bone == nullptr) break;
    if (i >= 1 && i <= static_cast<int>(names.size())) bone->setName(names[static_cast<size_t>(i - 1)].c_str());
    bone->_parentIndex = i == 0 ? -1 : i - 1;
    bone->_blendMatrixIndex = i == 0 ? -1 : i - 1;
    bone->_translation = Math::kwVec3f(0.0f, 0.1f * static_cast<float>(i), 0.0f);
    s->_boneList->append(bone);
    bone->release();
  }
  s->setInverseJointCount(s->getBoneCount() - 1);
  return s;
}

void play(Core::kwObjectDirectory* directory, uint8_t flags) {
  std::vector<Anim::kwAnimation2*> animations;
  for (int i = 0; i < 8; ++i) {
    auto* info = static_cast<Anim::kwAnimation2Info*>(
        directory->getObjectByType(Anim::kwAnimation2Info::getClassMetaSafe(), i));
    if (info == nullptr) break;
    for (int k = 0; info->_animationList != nullptr && k < info->_animationList->getCount() && animations.size() < 8; ++k) {
      if (Anim::kwAnimation2* a = info->_animationList->getAt(k)) animations.push_back(a);
    }
  }
  if (animations.empty()) return;
  Anim::kwSkeleton2* skeleton = makeSkeleton(trackNames(animations[0]));
  auto* combiner =
      static_cast<Anim::kwAnimationCombiner2*>(Anim::kwAnimationCombiner2::getClassMetaSafe()->createInstance(nullptr));
  if (skeleton != nullptr && combiner != nullptr) {
    combiner->setSkeleton(skeleton);
    combiner->setRestPose(-1);
    combiner->concatenateMatrices();
    int priority = 1;
    for (Anim::kwAnimation2* a : animations) {
      Anim::kwAnimationRequest r;
      r.animation = a;
      r.priority = priority++;
      r.reflectionType = (flags & 1) != 0 ? Anim::kReflectPlaneYZ : Anim::kReflectNone;
      r.startRatio = (flags & 2) != 0 ? 0.0f : -1.0f;
      r.endRatio = (flags & 2) != 0 ? 1.0f : -1.0f;
      r.blendDuration = 100 * priority;
      r.additive = (flags & 4) != 0 && priority > 2;
      r.transitionMode = (flags & 8) != 0 ? (flags >> 4) & 7 : 0;
      r.timeScale = priority % 3 == 0 ? -0.5f : 1.0f;
      combiner->addAnimation(r, nullptr);
    }
    if (kwfuzz::verbose()) {
      std::fprintf(stderr, "animation_fuzz: %zu animations, %d bones, %d states\n", animations.size(),
                   skeleton->getBoneCount(), combiner->getStateCount());
    }
    for (int step = 0; step < 48; ++step) {
      int32_t t = step * 33;
      if ((flags & 128) != 0) {
        const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max(), 0};
        t = step % 6 == 5 ? extremes[(step / 6) % 4] : t;
      }
      combiner->update(t);
      if (step == 20 && combiner->getStateCount() > 1) combiner->removeAnimationState(combiner->getState(0));
      for (int i = 0; i < combiner->getBoneMatrixCount(); ++i) sum += combiner->getBoneMatrices()[i].m[3][1];
      for (int i = 0; i < combiner->getBlendMatrixCount(); ++i) sum += combiner->getBlendMatrices()[i].m[0][0];
    }
    combiner->removeAllAnimationStates();
  }
  for (Anim::kwAnimation2* a : animations) a->removeBindings(skeleton);
  Core::kwObjectRelease(combiner);
  Core::kwObjectRelease(skeleton);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  Anim::kwRegisterAnimClasses();
  // As the engine configuration has it: contexts on demand.
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->setBool("Anim/@enbayaPoolAutoExpand", true);
  auto* pool = static_cast<Anim::kwEnbayaContextPool*>(Anim::kwEnbayaContextPool::getClassMetaSafe()->createInstance(nullptr));
  Anim::kwEnbayaContextPool::setInstance(pool);
  Core::kwObjectRelease(pool);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  kwfuzz::MemoryFile file("ram:/animation_input.kwx", data + 1, size - 1);
  if (!file.ok()) return 0;
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("kwx");
  Core::kwObjectDirectory* directory = kwfuzz::newDirectory();
  if (loader != nullptr && directory != nullptr) {
    Core::kwObjectLoadParameters parameters;
    loader->read(directory, file.path(), Core::kBlocking, &parameters);
    play(directory, data[0]);
  }
  Core::kwObjectRelease(directory);
  return 0;
}
