// libFuzzer target: a skeleton and a compressed animation stream. The
// skeleton is checked and, when usable, posed (rest pose and concatenation
// into its bone and skinning matrices, which are then read); the stream is
// loaded through the validating loader and, when accepted, decoded forwards
// frame by frame to past its end, backwards frame by frame, and at times
// drawn from the input; every key that comes out is read.
//
// Input: byte 0 the bone count b (taken mod 64), then b pairs of signed
// bytes (parent index, blend-matrix index), one byte the inverse-joint
// count (mod 64), 16 bytes that fill the inverse joint matrices (repeated),
// then the stream's bytes (header first).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "render/anim/anim_stream.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/skeleton.h"

namespace {

// Reports of damaged input are expected; they are not printed.
int quietReports(int, const char*) { return 0; }

float sum = 0.0f;

void readKeys(const Anim::PgAnimationContext& c, int tracks) {
  for (int t = 0; t < tracks; ++t) {
    const Anim::PgAnimationKey& a = c.GetCurrentKey(t);
    const Anim::PgAnimationKey& b = c.GetPreviousKey(t);
    for (int k = 0; k < 4; ++k) sum += a.rotation[k] - b.rotation[k];
    for (int k = 0; k < 3; ++k) sum += a.translation[k] - b.translation[k];
    sum += a.time + b.time;
  }
}

// Consumes the skeleton part of the input; false when too short.
bool poseSkeleton(const uint8_t*& data, size_t& size) {
  if (size < 1) return false;
  const int bones = data[0] % 64;
  const size_t need = 1 + 2 * static_cast<size_t>(bones) + 1 + 16;
  if (size < need) return false;
  auto* skeleton = static_cast<Anim::kwSkeleton2*>(Anim::kwSkeleton2::getClassMetaSafe()->createInstance(nullptr));
  for (int i = 0; i < bones; ++i) {
    auto* bone =
        static_cast<Anim::kwSkeletonBone*>(Anim::kwSkeletonBone::getClassMetaSafe()->createInstance(nullptr));
    bone->_parentIndex = static_cast<int8_t>(data[1 + 2 * i]);
    bone->_blendMatrixIndex = static_cast<int8_t>(data[2 + 2 * i]);
    skeleton->_boneList->append(bone);
    bone->release();
  }
  const int joints = data[1 + 2 * bones] % 64;
  const uint8_t* fill = data + 2 + 2 * bones;
  if (skeleton->setInverseJointCount(joints) == 0 && joints > 0) {
    auto* m = static_cast<Math::kwMatrix44f*>(skeleton->_inverseJointArray.getData());
    for (int j = 0; j < joints; ++j) {
      for (int e = 0; e < 16; ++e) {
        m[j].m[e / 4][e % 4] = static_cast<float>(static_cast<int8_t>(fill[(e + j) % 16])) / 16.0f;
      }
    }
  }
  skeleton->onFileLoaded();
  auto* combiner =
      static_cast<Anim::kwAnimationCombiner2*>(Anim::kwAnimationCombiner2::getClassMetaSafe()->createInstance(nullptr));
  combiner->setSkeleton(skeleton);
  for (int bone = -1; bone <= bones; ++bone) combiner->setRestPose(bone);
  combiner->concatenateMatrices();
  for (int i = 0; i < combiner->getBoneMatrixCount(); ++i) sum += combiner->getBoneMatrices()[i].m[3][1];
  for (int i = 0; i < combiner->getBlendMatrixCount(); ++i) sum += combiner->getBlendMatrices()[i].m[3][1];
  combiner->release();
  skeleton->release();
  data += need;
  size -= need;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    Anim::kwRegisterAnimClasses();
    return true;
  }();
  (void)ready;
  if (!poseSkeleton(data, size)) return 0;
  Anim::PgAnimationStream stream;
  if (stream.load(data, size, "fuzz", 64) != 0) return 0;
  const int tracks = stream.GetTrackCount();
  // Long streams of many frames decode correctly but slowly: bound the work.
  const double frames = static_cast<double>(stream.GetDuration()) * stream.getRate();
  if (frames * (tracks + 1) > 20000.0) return 0;
  const int last = frames > 0.0 ? static_cast<int>(frames) + 2 : 2;
  const size_t bytes = (Anim::PgAnimationContext::ComputeSize(tracks) + 15) & ~size_t{15};
  void* memory = std::aligned_alloc(16, bytes);
  Anim::PgAnimationContext* c = Anim::PgAnimationContext::Construct(memory, tracks);
  if (c->SetStream(&stream) == 0) {
    const float fd = c->getFrameDuration();
    for (int f = 0; f <= last; ++f) {
      c->DecodeToTime(static_cast<float>(f) * fd);
      readKeys(*c, tracks);
    }
    for (int f = last; f >= 1; --f) {
      c->DecodeToTime((static_cast<float>(f) - 0.5f) * fd);
      readKeys(*c, tracks);
    }
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    for (int i = 0; i < 32; ++i) {
      h = h * 1664525u + 1013904223u;
      const float t = (static_cast<float>(h >> 8) / 16777216.0f) * (stream.GetDuration() + 1.0f) - 0.5f;
      c->DecodeToTime(t);
      readKeys(*c, tracks);
    }
  }
  std::free(memory);
  return 0;
}
