#include "tools/animenc/sample_skinned_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/text/report.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/skeleton.h"
#include "render/scene/cube_scene.h"
#include "render/scene/scene_nodes.h"
#include "tools/animenc/anim_stream_encoder.h"

namespace AnimTools {

namespace {

struct SampleBone {
  const char* name;
  int parent;
  int blend;
  float x, y, z;  // bind position in model space
};
// Parents precede their children; the root deforms nothing.
constexpr SampleBone kBones[kSampleBoneCount] = {
    {"root", -1, -1, 0.0f, 0.0f, 0.0f},   {"pelvis", 0, 0, 0.0f, 1.0f, 0.0f},
    {"spine", 1, 1, 0.0f, 1.5f, 0.0f},    {"head", 2, 2, 0.0f, 2.0f, 0.0f},
    {"arm_l", 2, 3, -0.5f, 1.8f, 0.0f},   {"arm_r", 2, 4, 0.5f, 1.8f, 0.0f},
    {"leg_l", 1, 5, -0.2f, 1.0f, 0.0f},   {"leg_r", 1, 6, 0.2f, 1.0f, 0.0f},
};

template <class T>
T* make(Core::kwMemoryPool* pool, const char* name = nullptr) {
  auto* object = static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
  if constexpr (std::is_base_of_v<Core::kwNamedObject, T>) {
    if (object != nullptr && name != nullptr) object->setName(name);
  }
  return object;
}

}  // namespace

Anim::kwSkeleton2* kwMakeSampleSkeleton(Core::kwMemoryPool* pool) {
  auto* skeleton = make<Anim::kwSkeleton2>(pool, "skinned");
  if (skeleton == nullptr || skeleton->_boneList == nullptr) {
    Core::kwObjectRelease(skeleton);
    return nullptr;
  }
  for (const SampleBone& b : kBones) {
    auto* bone = make<Anim::kwSkeletonBone>(pool, b.name);
    if (bone == nullptr) break;
    bone->_parentIndex = b.parent;
    bone->_blendMatrixIndex = b.blend;
    const SampleBone& p = b.parent >= 0 ? kBones[b.parent] : b;
    bone->_translation = b.parent >= 0 ? Math::kwVec3f(b.x - p.x, b.y - p.y, b.z - p.z) : Math::kwVec3f(0, 0, 0);
    skeleton->_boneList->append(bone);
    bone->release();
  }
  if (skeleton->getBoneCount() != kSampleBoneCount || skeleton->setInverseJointCount(kSampleBoneCount - 1) != 0) {
    skeleton->release();
    return nullptr;
  }
  // Inverse bind matrices: the bind poses are translations.
  auto* joints = static_cast<Math::kwMatrix44f*>(skeleton->_inverseJointArray.getData());
  for (const SampleBone& b : kBones) {
    if (b.blend < 0) continue;
    joints[b.blend].makeTranslation(Math::kwVec3f(-b.x, -b.y, -b.z));
  }
  return skeleton;
}

Sg::kwSceneInfo* kwMakeSampleSkinnedScene(Core::kwMemoryPool* pool) {
  Sg::kwSceneInfo* cube = Sg::kwMakeCubeScene(pool);
  if (cube == nullptr) return nullptr;
  // The cube's geometry: model, transform, geometry.
  Sg::kwNode* geometry = nullptr;
  if (auto* model = static_cast<Sg::kwGroup*>(cube->_sceneGraph); model != nullptr && model->getChildCount() > 0) {
    auto* transform = static_cast<Sg::kwGroup*>(model->getChild(0));
    if (transform != nullptr && transform->getChildCount() > 0) geometry = transform->getChild(0);
  }
  auto* info = make<Sg::kwSceneInfo>(pool, "skinned");
  auto* model = make<Sg::kwModelNode>(pool, "skinned");
  auto* actor = make<Anim::kwActor2>(pool, "skinnedActor");
  Sg::kwSceneInfo* result = nullptr;
  if (geometry != nullptr && info != nullptr && model != nullptr && actor != nullptr &&
      info->_sceneGraphList != nullptr) {
    bool ok = model->appendChild(actor) > 0;
    for (int i = 1; ok && i < kSampleBoneCount; ++i) {
      auto* select = make<Sg::kwModelViewMatrixBoneSelect>(pool, kBones[i].name);
      ok = select != nullptr && select->appendChild(geometry) > 0 && actor->appendChild(select) > 0;
      if (select != nullptr) select->_matrixIndex = i;
      Core::kwObjectRelease(select);
    }
    if (ok) {
      info->setSceneGraph(model);
      info->_sceneGraphList->append(model);
      result = info;
      info = nullptr;
    }
  }
  Core::kwObjectRelease(actor);
  Core::kwObjectRelease(model);
  Core::kwObjectRelease(info);
  cube->release();
  if (result == nullptr) Core::kwReportError("Sample skinned model: out of memory");
  return result;
}

std::vector<uint8_t> kwMakeSampleWalkStream() {
  kwAnimStreamInput in;
  in.trackCount = kSampleBoneCount;
  in.rate = 30;
  in.duration = 2.0f;
  in.rotationScale = 1.0f / 4096.0f;
  in.translationScale = 1.0f / 1024.0f;
  const int frames = kwAnimLastFrame(in.duration, in.rate) + 1;
  for (int f = 0; f < frames; ++f) {
    const double phase = 2.0 * 3.14159265358979 * f / (frames - 1);
    std::vector<kwTrackPose> poses(kSampleBoneCount);
    for (int i = 0; i < kSampleBoneCount; ++i) {
      const SampleBone& b = kBones[i];
      double swing = 0.0;
      if (std::strncmp(b.name, "leg", 3) == 0) swing = 0.4 * std::sin(phase);
      if (std::strncmp(b.name, "arm", 3) == 0) swing = -0.3 * std::sin(phase);
      if (std::strstr(b.name, "_r") != nullptr) swing = -swing;
      const SampleBone& p = b.parent >= 0 ? kBones[b.parent] : b;
      const float half = static_cast<float>(swing / 2.0);
      poses[i] = {std::sin(half), 0.0f, 0.0f, std::cos(half),
                  b.parent >= 0 ? b.x - p.x : 0.0f, b.parent >= 0 ? b.y - p.y : 0.0f, b.parent >= 0 ? b.z - p.z : 0.0f};
    }
    in.poses.push_back(poses);
  }
  kwAnimStreamOutput out;
  if (kwEncodeAnimStream(in, out) != 0) return {};
  return out.bytes;
}

int kwWriteSampleSkinnedModel(const char* modelPath, const char* walkHostPath) {
  const char* dot = modelPath != nullptr ? std::strrchr(modelPath, '.') : nullptr;
  Core::kwObjectSaver* saver = dot != nullptr ? Core::kwObjectSaver::findSaverByExtension(dot + 1) : nullptr;
  if (saver == nullptr) {
    Core::kwReportError("Sample skinned model: '%s' names no object file kind this build writes",
                        modelPath != nullptr ? modelPath : "");
    return 1;
  }
  Anim::kwSkeleton2* skeleton = kwMakeSampleSkeleton();
  Sg::kwSceneInfo* scene = kwMakeSampleSkinnedScene();
  auto* skeletons = make<Anim::kwSkeleton2Info>(nullptr, "skeleton");
  auto* directory = make<Core::kwObjectDirectory>(nullptr);
  int result = 1;
  if (skeleton != nullptr && scene != nullptr && skeletons != nullptr && skeletons->_skeletonList != nullptr &&
      directory != nullptr) {
    skeletons->_skeletonList->append(skeleton);
    directory->addObject(skeletons, nullptr, "skeleton");
    directory->addObject(scene, nullptr, "skinned");
    result = saver->write(directory, modelPath, nullptr) == 0 ? 0 : 1;
    if (result != 0) Core::kwReportError("Sample skinned model: '%s' could not be written", modelPath);
  }
  Core::kwObjectRelease(directory);
  Core::kwObjectRelease(skeletons);
  Core::kwObjectRelease(scene);
  Core::kwObjectRelease(skeleton);
  if (result != 0) return result;
  const std::vector<uint8_t> walk = kwMakeSampleWalkStream();
  FILE* f = walk.empty() || walkHostPath == nullptr ? nullptr : std::fopen(walkHostPath, "wb");
  if (f == nullptr) {
    Core::kwReportError("Sample skinned model: the walk '%s' could not be written", walkHostPath ? walkHostPath : "");
    return 1;
  }
  const bool written = std::fwrite(walk.data(), 1, walk.size(), f) == walk.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}

}  // namespace AnimTools
