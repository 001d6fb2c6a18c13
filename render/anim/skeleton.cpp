/*
 * Checks and searches bone hierarchies, and binds a skeleton's bones to animation tracks with
 * optional left/right mirroring. After loading, a skeleton's matrices are moved to aligned memory
 * if needed, then it is validated and the result kept as its refused flag. Child queries scan the
 * flat bone list through getNextChildBone(), as no child links are stored. For a binding the order
 * of calls matters: setSkeleton() zeroes the track indices, so tracks have to be written after it
 * and before mirrorBonePairs(), which swaps the entries it finds. getTransformSourceIndex() then
 * reads the outcome.
 */
#include "render/anim/skeleton.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Anim {

KW_REGISTER_CLASS(kwSkeletonBone, KW_FIELDS_kwSkeletonBone)
KW_REGISTER_CLASS(kwSkeletonBoneList, KW_NO_FIELDS, Core::kwHolds<kwSkeletonBone>{})
KW_REGISTER_CLASS(kwSkeleton2, KW_FIELDS_kwSkeleton2)
KW_REGISTER_CLASS(kwSkeleton2List, KW_NO_FIELDS, Core::kwHolds<kwSkeleton2>{})
KW_REGISTER_CLASS(kwSkeleton2Info, KW_FIELDS_kwSkeleton2Info)
KW_REGISTER_CLASS(kwAppearanceInfo, KW_FIELDS_kwAppearanceInfo)
KW_REGISTER_CLASS(kwAnimationBinding2, KW_FIELDS_kwAnimationBinding2)
KW_REGISTER_CLASS(kwAnimationBinding2List, KW_NO_FIELDS, Core::kwHolds<kwAnimationBinding2>{})

Core::kwMetaEnum* getReflectionTypeMetaEnum() {
  // Registered on the first call and reused afterwards; a null result is not kept, so the next
  // call tries again.
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    static const char* const names[] = {"kReflectNone", "kReflectPlaneYZ", "kReflectPlaneXZ", "kReflectPlaneXY"};
    static const int32_t values[] = {kReflectNone, kReflectPlaneYZ, kReflectPlaneXZ, kReflectPlaneXY};
    metaEnum = Core::kwMetaEnum::registerEnum("ReflectionType", names, values, 4, false, nullptr);
  }
  return metaEnum;
}

namespace {

// Turns a missing object or a null name into empty text, so the comparisons and reports here can
// use the result unchecked.
const char* nameOf(const Core::kwNamedObject* object) {
  const char* text = object != nullptr ? object->getName().c_str() : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Skeleton

void kwSkeleton2::userRelease() {
  Core::kwObjectReleaseAndClear(_boneList);
  _inverseJointArray.release();
  Core::kwNamedObject::userRelease();
}

void kwSkeleton2::onFileLoaded() {
  Core::kwNamedObject::onFileLoaded();
  // A file's readers give the matrices wherever their pool put them: the
  // concatenation reads them as 16-byte aligned matrices.
  const size_t bytes = _inverseJointArray.getSize();
  if (bytes != 0 && reinterpret_cast<uintptr_t>(_inverseJointArray.getData()) % 16 != 0) {
    // The bytes are copied out first because release() gives up the block they lie in before the
    // aligned one is allocated.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(_inverseJointArray.getData()),
                              static_cast<const uint8_t*>(_inverseJointArray.getData()) + bytes);
    _inverseJointArray.release();
    if (_inverseJointArray.allocateAligned(bytes, 16, getMemoryPool()) == 0) {
      std::memcpy(_inverseJointArray.getData(), copy.data(), bytes);
    } else {
      Core::kwReportError("Anim: skeleton \"%s\": no room for its inverse joint matrices", nameOf(this));
    }
  }
  // Runs last so that it judges the matrices as they stand after the move, including when the move
  // found no memory.
  _refused = validate() != 0;
}

// Stops at the first fault. Since each parent must come earlier in the list, one forward pass over
// the bones meets every parent before its children, and the hierarchy cannot contain a cycle.
int kwSkeleton2::validate() const {
  const int n = getBoneCount();
  const int joints = getInverseJointCount();
  int used = 0;
  for (int i = 0; i < n; ++i) {
    const kwSkeletonBone* bone = getBone(i);
    if (bone == nullptr) {
      Core::kwReportError("Anim: skeleton \"%s\": bone %d is missing", nameOf(this), i);
      return 1;
    }
    if (i == 0) continue;  // the root is never concatenated
    if (bone->_parentIndex < 0 || bone->_parentIndex >= i) {
      Core::kwReportError("Anim: skeleton \"%s\": bone %d (\"%s\") has parent %d, not an earlier bone", nameOf(this),
                          i, nameOf(bone), bone->_parentIndex);
      return 1;
    }
    const int k = bone->_blendMatrixIndex;
    // A bone that deforms nothing needs no matrix and does not count towards `used`.
    if (k == -1) continue;
    // Besides the range of each index, the number of bones using a matrix is limited to the number
    // of matrices: with 2 matrices, bones with indices 0, 0 and 1 are refused at the third,
    // although each index is in range.
    if (k < 0 || k >= joints || ++used > joints) {
      Core::kwReportError("Anim: skeleton \"%s\": bone %d (\"%s\") has blend matrix %d of %d inverse joint matrices",
                          nameOf(this), i, nameOf(bone), k, joints);
      return 1;
    }
  }
  return 0;
}

// The old matrices are dropped first, so they are gone even when the allocation fails. A count of
// 0 or less just leaves the array empty and succeeds.
int kwSkeleton2::setInverseJointCount(int count) {
  _inverseJointArray.release();
  if (count <= 0) return 0;
  if (_inverseJointArray.allocateAligned(sizeof(Math::kwMatrix44f) * static_cast<size_t>(count), 16,
                                         getMemoryPool()) != 0) {
    return 1;
  }
  auto* m = static_cast<Math::kwMatrix44f*>(_inverseJointArray.getData());
  for (int i = 0; i < count; ++i) m[i].makeIdentity();
  return 0;
}

// A missing bone compares as empty text, so a null or empty name finds the first bone that is
// unnamed or missing.
int kwSkeleton2::getBoneIndex(const char* name) const {
  const char* wanted = name != nullptr ? name : "";
  for (int i = 0; i < getBoneCount(); ++i) {
    if (Core::kwStricmp(nameOf(getBone(i)), wanted) == 0) return i;
  }
  return -1;
}

// Start with cursor 0 and pass the same variable back each time. With parents -1, 0, 0, 1 and
// parentIndex 0, the calls return 1 (cursor 2), 2 (cursor 3), then -1 (cursor 4). A parentIndex of
// -1 finds the root.
int kwSkeleton2::getNextChildBone(int parentIndex, int& cursor) const {
  const int n = getBoneCount();
  for (int i = cursor < 0 ? 0 : cursor; i < n; ++i) {
    cursor = i + 1;
    const kwSkeletonBone* bone = getBone(i);
    if (bone != nullptr && bone->_parentIndex == parentIndex) return i;
  }
  return -1;
}

int kwSkeleton2::getChildBoneCount(int parentIndex) const {
  int count = 0;
  int cursor = 0;
  while (getNextChildBone(parentIndex, cursor) >= 0) ++count;
  return count;
}

// Rescans from the first bone on each call, so walking all children is cheaper with
// getNextChildBone() and a kept cursor.
int kwSkeleton2::getChildBone(int parentIndex, int n) const {
  if (n < 0) return -1;
  int cursor = 0;
  for (int i = 0;; ++i) {
    const int child = getNextChildBone(parentIndex, cursor);
    if (child < 0 || i == n) return child;
  }
}

void kwSkeleton2Info::userRelease() {
  Core::kwObjectReleaseAndClear(_skeletonList);
  Core::kwInfo::userRelease();
}

void kwAppearanceInfo::userRelease() {
  Core::kwObjectReleaseAndClear(_skinGraphList);
  Core::kwInfo::userRelease();
}

// ---------------------------------------------------------------------------
// Binding

void kwAnimationBinding2::userRelease() {
  Core::kwObjectReleaseAndClear(_skeleton);
  _boneTransformSourceIndexArray.release();
  Core::kwObjectReleaseAndClear(_chainSwapList);
  Core::kwObjectReleaseAndClear(_reflectionMask);
  Core::kwObject::userRelease();
}

// The array grows before the skeleton is replaced, so a failed allocation returns 1 with the old
// skeleton still bound. It never shrinks: getIndexCount() can exceed the bone count, and entries
// past the new bones keep their old values.
int kwAnimationBinding2::setSkeleton(kwSkeleton2* skeleton) {
  const int bones = skeleton != nullptr ? skeleton->getBoneCount() : 0;
  if (getIndexCount() < bones) {
    if (_boneTransformSourceIndexArray.reallocate(sizeof(int32_t) * static_cast<size_t>(bones), getMemoryPool()) !=
        0) {
      return 1;
    }
  }
  if (bones > 0) std::memset(getIndices(), 0, sizeof(int32_t) * static_cast<size_t>(bones));
  Core::kwObjectReplaceRef(_skeleton, skeleton);
  _skeleton = skeleton;
  return 0;
}

void kwAnimationBinding2::setReflectionType(int bone, int type) {
  if (bone < 0) return;
  if (_reflectionMask == nullptr) {
    // Sized for the whole skeleton at once, because later calls do not grow the mask: a bone
    // beyond it is ignored. Without a skeleton it reaches only as far as this first bone.
    const int bones = _skeleton != nullptr ? _skeleton->getBoneCount() : bone + 1;
    _reflectionMask = Core::kwBitMask::instantiateFromPool(getMemoryPool());
    if (_reflectionMask == nullptr) return;
    if (_reflectionMask->setBitCount(2u * static_cast<uint32_t>(bones > bone ? bones : bone + 1)) != 0) return;
    _reflectionMask->clearAll();
  }
  if (2u * static_cast<uint32_t>(bone) + 1u >= _reflectionMask->getBitCount() || bone / 16 >= _reflectionMask->getCount()) {
    return;
  }
  // Types 1 and 2 become codes 2 and 3; type 3 wraps to (3 + 1) & 3 = 0, the same code as no
  // reflection, and any other type gives 0 as well.
  const uint32_t code = type >= kReflectPlaneYZ && type <= kReflectPlaneXY ? static_cast<uint32_t>(type + 1) & 3u : 0u;
  uint32_t& word = _reflectionMask->getData()[bone / 16];
  const uint32_t shift = 2u * static_cast<uint32_t>(bone % 16);
  // Clears the bone's two bits before setting them, leaving the other 15 bones of the word alone.
  // Bone 17 with type 2 lies in word 1 at shift 2, so code 3 fills bits 2 and 3.
  word = (word & ~(3u << shift)) | (code << shift);
}

int kwAnimationBinding2::getReflectionType(int bone) const {
  if (_reflectionMask == nullptr || bone < 0 ||
      2u * static_cast<uint32_t>(bone) + 1u >= _reflectionMask->getBitCount() ||
      bone / 16 >= _reflectionMask->getCount()) {
    return kReflectNone;
  }
  const uint32_t code = (_reflectionMask->getData()[bone / 16] >> (2u * static_cast<uint32_t>(bone % 16))) & 3u;
  // Codes 2 and 3 give back types 1 and 2; code 1, which setReflectionType() does not write, would
  // read as 0, also none.
  return code == 0 ? kReflectNone : static_cast<int>(code) - 1;
}

void kwAnimationBinding2::appendChainSwap(int a, int b, int type) {
  if (_chainSwapList == nullptr) {
    _chainSwapList = Core::kwIntList::instantiateFromPool(getMemoryPool());
    if (_chainSwapList == nullptr) return;
  }
  const int triple[3] = {a, b, type};
  _chainSwapList->append(3, triple);
}

// Pairs names that match, ignoring case, around the token. With tokens " L " and " R ", "Bip L
// Arm" has the token at 3 and the rest "Arm", so "Bip R Arm" is its partner. Track entries are
// exchanged in place, so repeating the call on the same one-to-one pairs swaps them back while
// appending the triples again.
int kwAnimationBinding2::mirrorBonePairs(const char* left, const char* right, int type) {
  if (_skeleton == nullptr || left == nullptr || right == nullptr) return 0;
  const int n = _skeleton->getBoneCount();
  const int leftLength = static_cast<int>(std::strlen(left));
  const int rightLength = static_cast<int>(std::strlen(right));
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const char* ni = nameOf(_skeleton->getBone(i));
    const int p = Core::kwStringFindNoCase(ni, left);
    if (p >= 0) {
      const char* restL = ni + p + leftLength;
      const int restLength = static_cast<int>(std::strlen(restL));
      for (int j = 0; j < n; ++j) {
        const char* nj = nameOf(_skeleton->getBone(j));
        // The right token must stand at the same position as the left one; this also rejects names
        // without it, as -1 never equals p here.
        if (Core::kwStringFindNoCase(nj, right) != p) continue;
        if (p > 0 && Core::kwStrnicmp(ni, nj, p) != 0) continue;
        if (Core::kwStrnicmp(nj + p + rightLength, restL, restLength) != 0) continue;
        appendChainSwap(-i, -j, type);
        setReflectionType(i, type);
        setReflectionType(j, type);
        // A pair outside the index array still gets its triple and reflection codes and is
        // counted; only the track swap is left out.
        if (i < getIndexCount() && j < getIndexCount()) {
          int32_t* indices = getIndices();
          const int32_t kept = indices[i];
          indices[i] = indices[j];
          indices[j] = kept;
        }
        ++count;
        break;
      }
    } else if (Core::kwStringFindNoCase(ni, right) < 0) {
      // A bone with neither token lies on the middle line: it is recorded as its own partner and
      // reflected, but keeps its track and is not counted. Bones with only the right token are
      // passed over here, since their left partner handles them.
      appendChainSwap(-i, -i, type);
      setReflectionType(i, type);
    }
  }
  return count;
}

// The limit is checked on each read because a stored index may come from another animation's track
// count; -1 entries and bones outside the array give -1 too.
int kwAnimationBinding2::getTransformSourceIndex(int bone, int trackCount) const {
  if (bone < 0 || bone >= getIndexCount()) return -1;
  const int32_t k = getIndices()[bone];
  return k >= 0 && k < trackCount ? k : -1;
}

}  // namespace Anim
