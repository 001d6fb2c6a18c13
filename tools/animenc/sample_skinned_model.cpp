/*
 * Builds the demo character: tables of bones and strips are turned into a skeleton, a mesh, a
 * scene and an encoded walk, and the last function writes these to two object files. The bone
 * table is the shared source: its row numbers are the skeleton's bone indices and the walk's track
 * numbers, and its blend numbers index both the inverse bind matrices and the mesh's vertex
 * influences. The mesh is built once and then shared by the buffers and the accessors. A failed
 * step releases what was made and gives a null, empty or non-zero result.
 */
#include "tools/animenc/sample_skinned_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/handle_name.h"
#include "core/runtime/text/report.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "render/anim/animation.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/skeleton.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/cube_scene.h"
#include "render/scene/scene_nodes.h"
#include "tools/animenc/anim_stream_encoder.h"

namespace AnimTools {

namespace {

// A row's position in the table is the bone's index, which parent refers to; blend is the bone's
// place among the blend matrices, or -1 for a bone without one. In the table below a deforming
// bone's blend is its index minus one: head is bone 3 with blend 2.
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

// Creates the object through its class meta in the given pool and hands it to the caller, null
// when creation fails. The name is set under if constexpr, so the template also compiles for types
// that have no setName.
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
    // A bone that cannot be made just ends the loop; the count check below then sees a short list
    // and turns it into a null result.
    if (bone == nullptr) break;
    bone->_parentIndex = b.parent;
    bone->_blendMatrixIndex = b.blend;
    const SampleBone& p = b.parent >= 0 ? kBones[b.parent] : b;
    // Bones store their offset from the parent, not their model-space position: arm_l at (-0.5,
    // 1.8, 0) under spine at (0, 1.5, 0) gets (-0.5, 0.3, 0).
    bone->_translation = b.parent >= 0 ? Math::kwVec3f(b.x - p.x, b.y - p.y, b.z - p.z) : Math::kwVec3f(0, 0, 0);
    skeleton->_boneList->append(bone);
    bone->release();
  }
  // Eight bones less the root leave seven inverse matrices, for blend indices 0 to 6.
  if (skeleton->getBoneCount() != kSampleBoneCount || skeleton->setInverseJointCount(kSampleBoneCount - 1) != 0) {
    skeleton->release();
    return nullptr;
  }
  // Inverse bind matrices: the bind poses are translations.
  auto* joints = static_cast<Math::kwMatrix44f*>(skeleton->_inverseJointArray.getData());
  for (const SampleBone& b : kBones) {
    // The root's -1 would write in front of the array.
    if (b.blend < 0) continue;
    joints[b.blend].makeTranslation(Math::kwVec3f(-b.x, -b.y, -b.z));
  }
  return skeleton;
}

namespace {

// The strips: bone, from (the joint) and to, in model space.
struct Strip {
  // An index into kBones, not a blend index; mesh() looks the blend index up through it.
  int bone;
  float from[2], to[2];
};
constexpr Strip kStrips[] = {
    {1, {0.0f, 1.0f}, {0.0f, 1.5f}},   {2, {0.0f, 1.5f}, {0.0f, 2.0f}},   {3, {0.0f, 2.0f}, {0.0f, 2.4f}},
    {4, {-0.5f, 1.8f}, {-0.5f, 1.1f}}, {5, {0.5f, 1.8f}, {0.5f, 1.1f}},   {6, {-0.2f, 1.0f}, {-0.2f, 0.0f}},
    {7, {0.2f, 1.0f}, {0.2f, 0.0f}},
};
constexpr float kStripHalfWidth = 0.1f;

struct Mesh {
  std::vector<kwSampleSkinVertex> vertices;
  std::vector<uint16_t> indices;
};

// Built on the first call and kept for the rest of the run, so the vertex buffer, the index buffer
// and the accessors see the same data. Seven strips of 4 vertices and 12 indices give 28 vertices
// and 84 indices.
const Mesh& mesh() {
  static const Mesh built = [] {
    Mesh m;
    for (const Strip& s : kStrips) {
      const SampleBone& bone = kBones[s.bone];
      // The test is parent > 0, not >= 0: row 0 is the root, which has no blend matrix to share a
      // joint with. The pelvis therefore gets -1 and keeps its joint vertices to itself.
      const int parentBlend = bone.parent > 0 ? kBones[bone.parent].blend : -1;
      const auto self = static_cast<uint8_t>(bone.blend);
      // Across the strip: the unit normal of its direction in the plane.
      const float dx = s.to[0] - s.from[0], dy = s.to[1] - s.from[1];
      const float length = std::sqrt(dx * dx + dy * dy);
      // The direction turned by a quarter, scaled to half the width. The pelvis strip runs (0,
      // 0.5), so this gives (-0.1, 0) and its joint vertices lie at x = 0.1 and x = -0.1. A
      // strip's two ends must differ, or the length divided by is zero.
      const float nx = -dy / length * kStripHalfWidth, ny = dx / length * kStripHalfWidth;
      const auto base = static_cast<uint16_t>(m.vertices.size());
      // Vertices come out as joint -1 side, joint +1 side, tip -1 side, tip +1 side, numbered 0 to
      // 3 from base; the triangle list after the loop relies on that order.
      for (int end = 0; end < 2; ++end) {
        const float* at = end == 0 ? s.from : s.to;
        // The joint end is shared with the parent when it deforms.
        const bool shared = end == 0 && parentBlend >= 0;
        for (float side : {-1.0f, 1.0f}) {
          kwSampleSkinVertex v{};
          v.position[0] = at[0] + side * nx;
          v.position[1] = at[1] + side * ny;
          v.position[2] = 0.0f;
          v.bones[0] = self;
          // A vertex with one influence names its own bone twice, with weights 1 and 0, so the
          // second index is still a valid one and the weights sum to 1.
          v.bones[1] = shared ? static_cast<uint8_t>(parentBlend) : self;
          v.weights[0] = shared ? 0.5f : 1.0f;
          v.weights[1] = shared ? 0.5f : 0.0f;
          m.vertices.push_back(v);
        }
      }
      // Both faces: the strips are seen from either side.
      for (int k : {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3}) m.indices.push_back(static_cast<uint16_t>(base + k));
    }
    return m;
  }();
  return built;
}

Gfx::kwVertexBuffer* skinVertices(Core::kwMemoryPool* pool) {
  using namespace Gfx;
  kwVertexElement elements[6];
  const uint8_t types[5] = {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_TYPE_FLOAT2,
                            KW_VERTEX_TYPE_UBYTE4};
  const uint8_t usages[5] = {KW_VERTEX_USAGE_POSITION, KW_VERTEX_USAGE_NORMAL, KW_VERTEX_USAGE_TEXCOORD,
                             KW_VERTEX_USAGE_BLENDWEIGHTS, KW_VERTEX_USAGE_BLENDINDICES};
  for (int i = 0; i < 5; ++i) {
    elements[i]._type = types[i];
    elements[i]._usage = usages[i];
  }
  elements[3]._count = 2;  // two bones a vertex
  elements[4]._count = 2;
  auto* format = make<kwVertexFormat>(pool);
  if (format == nullptr || format->setElements(elements) != Keel::kSuccess) {
    Core::kwObjectRelease(format);
    return nullptr;
  }
  const Mesh& m = mesh();
  auto* buffer = make<kwVertexBuffer>(pool);
  // The chain stops at the first failure, so a null buffer is neither configured nor locked.
  bool ok = buffer != nullptr &&
            buffer->allocateData(buffer->configure(static_cast<unsigned>(m.vertices.size()), format,
                                                   KW_GFX_DRAW_TRIANGLES)) == 0;
  format->release();
  kwVertexLock lock;
  ok = ok && buffer->lock(lock, kwVertexLock::kLockWrite) == 0;
  if (!ok) {
    Core::kwObjectRelease(buffer);
    return nullptr;
  }
  // The positions of the elements are asked of the buffer's own format and its lock, so the copy
  // below does not depend on the order or the stream in which the elements are laid out.
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->getElements();
  for (unsigned v = 0; v < m.vertices.size(); ++v) {
    const kwSampleSkinVertex& s = m.vertices[v];
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    // 2.4 is the height of the head strip's tip, so v runs from 0 at the feet to 1 at the top.
    const float uv[2] = {s.position[0] + 0.5f, s.position[1] / 2.4f};
    const uint8_t bones[4] = {s.bones[0], s.bones[1], 0, 0};
    for (int k = 0; k < f->getElementCount(); ++k) {
      void* at = f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]);
      switch (e[k]._usage) {
        case KW_VERTEX_USAGE_POSITION: std::memcpy(at, s.position, sizeof s.position); break;
        case KW_VERTEX_USAGE_NORMAL: std::memcpy(at, normal, sizeof normal); break;
        case KW_VERTEX_USAGE_TEXCOORD: std::memcpy(at, uv, sizeof uv); break;
        case KW_VERTEX_USAGE_BLENDWEIGHTS: std::memcpy(at, s.weights, sizeof s.weights); break;
        case KW_VERTEX_USAGE_BLENDINDICES: std::memcpy(at, bones, sizeof bones); break;
        default: break;
      }
    }
  }
  buffer->unlock(lock);
  return buffer;
}

Gfx::kwIndexBuffer* skinIndices(Core::kwMemoryPool* pool, Gfx::kwVertexFormat* vertexFormat) {
  using namespace Gfx;
  const std::vector<uint16_t>& values = mesh().indices;
  auto* buffer = make<kwIndexBuffer>(pool);
  if (buffer == nullptr) return nullptr;
  unsigned counts[1] = {static_cast<unsigned>(values.size())};
  kwIndexArrayLock lock;
  const size_t size = buffer->configure(counts, 1, kwIndexFormat::findByName("i16"), KW_GFX_DRAW_TRIANGLES, vertexFormat);
  // A configured size of zero counts as a failure, as does a non-zero result of the allocation or
  // the lock.
  if (size == 0 || buffer->allocateData(size) || buffer->lock(lock, 1) != 0) {
    buffer->release();
    return nullptr;
  }
  // The distance in bytes from one index to the next; a format that gives no indices per vertex
  // counts as one.
  const size_t step = static_cast<size_t>(lock._indexSize) * (lock._indicesPerVertex > 0 ? lock._indicesPerVertex : 1);
  uint8_t* at = lock._start + lock._headerSize;
  for (uint16_t index : values) {
    Attrs::kwWriteIndex(at, lock._indexSize, index);
    at += step;
  }
  buffer->unlock(lock);
  return buffer;
}

}  // namespace

const std::vector<kwSampleSkinVertex>& kwSampleSkinVertices() { return mesh().vertices; }
const std::vector<uint16_t>& kwSampleSkinIndices() { return mesh().indices; }

Sg::kwSceneInfo* kwMakeSampleSkinnedScene(Anim::kwSkeleton2* skeleton, Core::kwMemoryPool* pool, bool withMaterial) {
  auto* info = make<Sg::kwSceneInfo>(pool, "skinned");
  auto* root = make<Sg::kwGroup>(pool, "skinned");
  auto* actor = make<Anim::kwActor2>(pool, "skinnedActor");
  auto* combiner = make<Anim::kwAnimationCombiner2>(pool, "skinnedCombiner");
  auto* select = make<Sg::kwBlendMatrixSelect>(pool, "skin");
  auto* blending = make<Attrs::kwVertexBlendStateAttr>(pool);
  auto* material = withMaterial ? make<Sg::kwFxMaterialNode>(pool, "skinnedMaterialNode") : nullptr;
  auto* geometry = make<Sg::kwGeometry>(pool, "skinnedGeometry");
  auto* attr = make<Attrs::kwGeometryAttr>(pool);
  Gfx::kwVertexBuffer* vertices = skinVertices(pool);
  Gfx::kwIndexBuffer* indices = vertices != nullptr ? skinIndices(pool, vertices->_format) : nullptr;
  Sg::kwSceneInfo* result = nullptr;
  // Creation results are tested here in one place; nothing is linked until the whole set exists,
  // so a shortage leaves only unlinked objects for the release loop.
  if (skeleton != nullptr && info != nullptr && root != nullptr && actor != nullptr && combiner != nullptr &&
      select != nullptr && blending != nullptr && (material != nullptr || !withMaterial) && geometry != nullptr &&
      attr != nullptr && indices != nullptr && info->_sceneGraphList != nullptr && geometry->_attributes != nullptr &&
      select->_attributes != nullptr && select->_blendMatrixIndices != nullptr) {
    combiner->setSkeleton(skeleton);
    actor->setAnimationSystem(combiner);
    blending->_enabled = true;
    select->_attributes->append(blending);
    // The mesh already uses the skeleton's blend numbers, so the selection is the identity: entry
    // k names matrix k, 0 to 6.
    for (int k = 0; k < skeleton->getInverseJointCount(); ++k) select->_blendMatrixIndices->append(k);
    attr->setVertexBuffer(vertices);
    attr->setIndexBuffer(indices);
    geometry->_attributes->append(attr);
    bool ok = true;
    if (material != nullptr) {
      const std::string name = std::string("skinned.") + Sg::kCubeMaterialName;
      material->_materialInstance.initFromName(Core::kwHandleName(name.c_str()));
      ok = material->appendChild(geometry) > 0 && select->appendChild(material) > 0;
    } else {
      ok = select->appendChild(geometry) > 0;
    }
    // Links are made from the leaves upwards, and the scene info takes the root only after the
    // last link has succeeded.
    if (ok && actor->appendChild(select) > 0 && root->appendChild(actor) > 0) {
      info->setSceneGraph(root);
      info->_sceneGraphList->append(root);
      // The caller's reference moves to result; clearing info keeps the loop below from releasing
      // it.
      result = info;
      info = nullptr;
    }
  }
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{indices, vertices, attr, geometry, material, blending,
                                                                  select, combiner, actor, root, info}) {
    Core::kwObjectRelease(o);
  }
  if (result == nullptr) Core::kwReportError("Sample skinned model: out of memory");
  return result;
}

std::array<float, 7> kwSampleWalkPose(int frame, int bone) {
  const int frames = kwAnimLastFrame(kSampleWalkSeconds, kSampleWalkRate) + 1;
  // A 2 second walk at 30 frames a second ends at frame 60, so the phase divides by 60 and frames
  // 0 and 60 share a pose: the cycle closes on itself.
  const double phase = 2.0 * 3.14159265358979 * frame / (frames - 1);
  const SampleBone& b = kBones[bone];
  double swing = 0.0;
  if (std::strncmp(b.name, "leg", 3) == 0) swing = 0.4 * std::sin(phase);
  if (std::strncmp(b.name, "arm", 3) == 0) swing = -0.3 * std::sin(phase);
  if (std::strstr(b.name, "_r") != nullptr) swing = -swing;
  const SampleBone& p = b.parent >= 0 ? kBones[b.parent] : b;
  // A quaternion turning about x holds the sine and cosine of half the angle. At frame 15 the
  // phase is a quarter turn, so leg_l swings 0.4 and gets x = sin(0.2), w = cos(0.2); leg_r gets
  // the negative x.
  const float half = static_cast<float>(swing / 2.0);
  return {std::sin(half), 0.0f, 0.0f, std::cos(half), b.parent >= 0 ? b.x - p.x : 0.0f,
          b.parent >= 0 ? b.y - p.y : 0.0f, b.parent >= 0 ? b.z - p.z : 0.0f};
}

std::vector<uint8_t> kwMakeSampleWalkStream() {
  kwAnimStreamInput in;
  in.trackCount = kSampleBoneCount;
  in.rate = kSampleWalkRate;
  in.duration = kSampleWalkSeconds;
  in.rotationScale = 1.0f / 4096.0f;
  in.translationScale = 1.0f / 1024.0f;
  const int frames = kwAnimLastFrame(in.duration, in.rate) + 1;
  for (int f = 0; f < frames; ++f) {
    std::vector<kwTrackPose> poses(kSampleBoneCount);
    for (int i = 0; i < kSampleBoneCount; ++i) poses[i] = kwSampleWalkPose(f, i);
    in.poses.push_back(poses);
  }
  kwAnimStreamOutput out;
  if (kwEncodeAnimStream(in, out) != 0) return {};
  return out.bytes;
}

Anim::kwAnimation2RotSlpTxLrpRepEn* kwMakeSampleWalk(Core::kwMemoryPool* pool) {
  const std::vector<uint8_t> stream = kwMakeSampleWalkStream();
  auto* walk = make<Anim::kwAnimation2RotSlpTxLrpRepEn>(pool, "walk");
  if (walk == nullptr || stream.empty() || walk->_transformSourceNameList == nullptr ||
      walk->_transformSourceHasTranslationBitMask == nullptr ||
      walk->_transformSourceHasTranslationBitMask->setBitCount(kSampleBoneCount) != 0) {
    Core::kwObjectRelease(walk);
    return nullptr;
  }
  // Every track but the root's carries its bone's rest offset.
  for (int i = 0; i < kSampleBoneCount; ++i) {
    walk->_transformSourceNameList->append(kBones[i].name);
    // One bit per track, 32 to a word; the eight bones set bits 1 to 7, which makes the first word
    // 0xFE.
    if (i > 0) walk->_transformSourceHasTranslationBitMask->getData()[i / 32] |= 1u << (i % 32);
  }
  if (walk->setStream(stream.data(), stream.size()) != 0) {
    walk->release();
    return nullptr;
  }
  return walk;
}

namespace {

int writeDirectory(Core::kwObjectDirectory* directory, const char* path) {
  // The saver is chosen by the text after the last dot; a null path or one without a dot ends in
  // the report below.
  const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
  Core::kwObjectSaver* saver = dot != nullptr ? Core::kwObjectSaver::findSaverByExtension(dot + 1) : nullptr;
  if (saver == nullptr) {
    Core::kwReportError("Sample skinned model: '%s' names no object file kind this build writes",
                        path != nullptr ? path : "");
    return 1;
  }
  if (saver->write(directory, path, nullptr) != 0) {
    Core::kwReportError("Sample skinned model: '%s' could not be written", path);
    return 1;
  }
  return 0;
}

}  // namespace

int kwWriteSampleSkinnedModel(const char* modelPath, const char* walkPath) {
  Anim::kwSkeleton2* skeleton = kwMakeSampleSkeleton();
  Sg::kwSceneInfo* scene = skeleton != nullptr ? kwMakeSampleSkinnedScene(skeleton) : nullptr;
  Sg::kwCubeMaterial* material = Sg::kwMakeCubeMaterial();
  auto* skeletons = make<Anim::kwSkeleton2Info>(nullptr, "skeleton");
  auto* directory = make<Core::kwObjectDirectory>(nullptr);
  Anim::kwAnimation2RotSlpTxLrpRepEn* walk = kwMakeSampleWalk();
  auto* animations = make<Anim::kwAnimation2Info>(nullptr, "walk");
  auto* walkDirectory = make<Core::kwObjectDirectory>(nullptr);
  int result = 1;
  if (skeleton != nullptr && scene != nullptr && material != nullptr && skeletons != nullptr &&
      skeletons->_skeletonList != nullptr && directory != nullptr && walk != nullptr && animations != nullptr &&
      animations->_animationList != nullptr && walkDirectory != nullptr) {
    skeletons->_skeletonList->append(skeleton);
    directory->addObject(skeletons, nullptr, "skeleton");
    directory->addObject(scene, nullptr, "skinned");
    directory->addObject(material, nullptr, Sg::kCubeMaterialName);
    animations->_animationList->append(walk);
    walkDirectory->addObject(animations, nullptr, "walk");
    // The walk is written only after the model file has succeeded, and either failure leaves the
    // result at 1.
    result = writeDirectory(directory, modelPath) == 0 && writeDirectory(walkDirectory, walkPath) == 0 ? 0 : 1;
  }
  // Released in the reverse order of their making.
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{walkDirectory, animations, walk, directory, skeletons,
                                                                  material, scene, skeleton}) {
    Core::kwObjectRelease(o);
  }
  return result;
}

}  // namespace AnimTools
