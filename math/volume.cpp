/*
 * Gives each volume class a small integer index and uses it to pick the function that carries out
 * an operation. createVolumeLists must run first, since it makes the lists and hooks up
 * registerClass, which stores the index in the meta object and fills the new entries with
 * defaults. A dispatched call then turns its operands into indices through typeOf and calls the
 * entry found in gVolumeFunctionLists. Registration changes these shared lists without a lock, so
 * it must be over before other threads dispatch.
 */
#include "math/volume.h"

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "math/volume_list.h"

namespace Math {

namespace {

// Post-registration step of kwVolume: the lists exist from now on (released
// by a Core shut-down callback), and every class registered so far and from
// now on passes through registerClass.
void createVolumeLists() {
  // A nonzero result means failure; neither callback is added then, so registerClass is not hooked
  // up.
  if (kwCreateVolumeFunctionLists() != 0) return;
  Core::kwAddShutdownCallback(&kwReleaseVolumeFunctionLists);
  Core::kwAddMetaObjectCallback(&kwVolume::registerClass);
}

inline uint32_t typeCount() {
  const kwVolumeFunctionLists& l = gVolumeFunctionLists;
  // The length of this one list stands for the number of types, so the other lists must grow in
  // step with it. Without lists the count is 0 and typeOf finds every class unassigned.
  return l.rayIntersection != nullptr ? l.rayIntersection->getEntryCount() : 0;
}

// The type index of a volume's dynamic class, or kwVolumeTypeUnassigned when
// its class holds none or the lists do not hold it.
inline uint32_t typeOf(const kwVolume* v, uint32_t typeCount) {
  // The range check covers the unassigned value as well as an index beyond the lists: with 3
  // types, 2 passes while 3 and 0xFFFFFFFF do not.
  const uint32_t id = kwVolume::getTypeIndex(v->getMeta());
  return id < typeCount ? id : kwVolumeTypeUnassigned;
}

}  // namespace

// kwVolume has pure virtual operations: registered abstract.
KW_REGISTER_CLASS(kwVolume, KW_NO_FIELDS, Core::kwAbstract{}, Core::kwPostRegistration{&createVolumeLists})

uint32_t kwVolume::getTypeCount() { return typeCount(); }

uint32_t kwVolume::getTypeIndex(const Core::kwMetaObject* meta) {
  // The cast turns -1 into 0xFFFFFFFF. The index is not checked against the lists here; typeOf
  // does that.
  return meta != nullptr ? static_cast<uint32_t>(meta->_id) : kwVolumeTypeUnassigned;
}

void kwVolume::registerClass(Core::kwMetaObject* meta) {
  Core::kwMetaObject* root = _classMeta;
  if (meta == nullptr || root == nullptr || meta == root || !meta->isOfType(root)) return;
  // A class seen a second time keeps its index and adds no further entries.
  if (getTypeIndex(meta) != kwVolumeTypeUnassigned) return;
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  if (l.rayIntersection == nullptr) return;
  // The count before the append becomes the new index. Pair lists hold one entry per ordered pair,
  // so t = 2 takes them from 4 entries to 9.
  const uint32_t t = l.rayIntersection->getEntryCount();
  const int end = static_cast<int>((t + 1) * (t + 1));
  // A pool that gives nothing leaves the class without an index (every
  // operation on it then takes the default entry), never with half a shell.
  const auto rollBack = [&, t]() {
    // Uses the t taken before the first append, because rayIntersection may already be longer when
    // this runs.
    const int singles = static_cast<int>(t), pairs = static_cast<int>(t * t);
    l.rayIntersection->setCount(singles);
    l.extendByRay->setCount(singles);
    l.containsRay->setCount(singles);
    l.extendByVec->setCount(singles);
    l.containsVec->setCount(singles);
    l.intersection->setCount(pairs);
    l.extendBy->setCount(pairs);
    l.contains->setCount(pairs);
  };
  // Evaluation stops at the first failure, leaving some lists grown and others not; rollBack sets
  // all eight back to their old sizes.
  if (l.rayIntersection->append(&kwVolumeIntersectRay) != 0 || l.extendByRay->append(&kwVolumeExtendByRay) != 0 ||
      l.containsRay->append(&kwVolumeContainsRay) != 0 || l.extendByVec->append(&kwVolumeExtendByVec) != 0 ||
      l.containsVec->append(&kwVolumeContainsVec) != 0 || l.intersection->setCount(end) != 0 ||
      l.extendBy->setCount(end) != 0 || l.contains->setCount(end) != 0) {
    rollBack();
    return;
  }
  // The 2t + 1 new entries are the pairs that involve the new type, entries 4 to 8 for t = 2.
  // Entries below t * t stay where they are, so functions installed earlier remain valid.
  for (uint32_t i = t * t; i < static_cast<uint32_t>(end); ++i) {
    l.intersection->set(i, &kwVolumeIntersectVolume);
    l.extendBy->set(i, &kwVolumeExtendByVolume);
    l.contains->set(i, &kwVolumeContainsVolume);
  }
  // Stored last, so the class cannot be dispatched on until every list has its entries.
  meta->_id = static_cast<int>(t);
}

// --- dispatch -----------------------------------------------------------------
// An operand whose class holds no type index takes the default entry.

bool kwVolume::intersect(const kwVolume* other) const {
  const uint32_t n = typeCount();
  const uint32_t s = typeOf(this, n), o = typeOf(other, n);
  if (s == kwVolumeTypeUnassigned || o == kwVolumeTypeUnassigned) return false;
  // The pair is ordered: a.intersect(&b) and b.intersect(&a) use different entries when the types
  // differ, so a class must install both or one direction keeps answering false.
  return gVolumeFunctionLists.intersection->get(kwVolumePairIndex(s, o))(this, other);
}

bool kwVolume::intersect(const kwRay* ray) const {
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return false;
  return gVolumeFunctionLists.rayIntersection->get(s)(this, ray);
}

KW_MATH_CONTAINMENT_RESULTS kwVolume::contains(const kwVolume* other) const {
  const uint32_t n = typeCount();
  const uint32_t s = typeOf(this, n), o = typeOf(other, n);
  // Same answer as the default entry, so callers cannot tell an unregistered class from an
  // operation that nobody implements.
  if (s == kwVolumeTypeUnassigned || o == kwVolumeTypeUnassigned) {
    return KW_MATH_CONTAINMENT_RESULTS_NONE;
  }
  return gVolumeFunctionLists.contains->get(kwVolumePairIndex(s, o))(this, other);
}

KW_MATH_CONTAINMENT_RESULTS kwVolume::contains(const kwRay* ray) const {
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  return gVolumeFunctionLists.containsRay->get(s)(this, ray);
}

KW_MATH_CONTAINMENT_RESULTS kwVolume::contains(const kwVec3f& point) const {
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  return gVolumeFunctionLists.containsVec->get(s)(this, point);
}

void kwVolume::extendBy(const kwVolume* other) {
  const uint32_t n = typeCount();
  const uint32_t s = typeOf(this, n), o = typeOf(other, n);
  if (s == kwVolumeTypeUnassigned || o == kwVolumeTypeUnassigned) return;
  gVolumeFunctionLists.extendBy->get(kwVolumePairIndex(s, o))(this, other);
}

void kwVolume::extendBy(const kwRay* ray) {
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return;
  gVolumeFunctionLists.extendByRay->get(s)(this, ray);
}

void kwVolume::extendBy(const kwVec3f* points, int count) {
  // Returns before points is touched, so the pointer may be null when count is 0.
  if (count < 1) return;
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return;
  // One lookup serves the whole array, since the type of this cannot change during the loop.
  const kwExtendByVecFunction fn = gVolumeFunctionLists.extendByVec->get(s);
  for (int i = 0; i < count; ++i) fn(this, points[i]);
}

void kwVolume::extendBy(const kwVec3f& point) {
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return;
  gVolumeFunctionLists.extendByVec->get(s)(this, point);
}

// --- default entries ----------------------------------------------------------

bool kwVolume::kwVolumeIntersectVolume(const kwVolume*, const kwVolume*) { return false; }
bool kwVolume::kwVolumeIntersectRay(const kwVolume*, const kwRay*) { return false; }
KW_MATH_CONTAINMENT_RESULTS kwVolume::kwVolumeContainsVolume(const kwVolume*, const kwVolume*) {
  return KW_MATH_CONTAINMENT_RESULTS_NONE;
}
KW_MATH_CONTAINMENT_RESULTS kwVolume::kwVolumeContainsRay(const kwVolume*, const kwRay*) {
  return KW_MATH_CONTAINMENT_RESULTS_NONE;
}
KW_MATH_CONTAINMENT_RESULTS kwVolume::kwVolumeContainsVec(const kwVolume*, const kwVec3f&) {
  return KW_MATH_CONTAINMENT_RESULTS_NONE;
}
void kwVolume::kwVolumeExtendByVolume(kwVolume*, const kwVolume*) {}
void kwVolume::kwVolumeExtendByRay(kwVolume*, const kwRay*) {}
void kwVolume::kwVolumeExtendByVec(kwVolume*, const kwVec3f&) {}

// --- instances ----------------------------------------------------------------

void kwVolume::getRegisteredVolumesCopy(kwVolumeList*& out, Core::kwMemoryPool* pool) {
  // Cleared first so that each early return leaves null; the list is handed over only once it is
  // filled.
  out = nullptr;
  Core::kwMetaObject* root = getClassMetaSafe();
  if (root == nullptr) return;
  kwVolumeList* list = kwVolumeList::instantiateFromPool(pool);
  if (list == nullptr) return;
  // Ends at the first null child. Only direct children are visited, so a class derived from
  // another volume class is not included.
  for (int i = 0; Core::kwMetaObject* child = root->getChild(i); ++i) {
    Core::kwObject* v = child->createInstance(pool);
    // Skipped classes leave no gap, so a position in the list need not match the child index.
    if (v == nullptr) continue;  // abstract, or the pool gave nothing
    list->append(v);
    v->release();  // the list holds the only reference
  }
  out = list;
}

}  // namespace Math
