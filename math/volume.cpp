#include "math/volume.h"

#include "math/volume_list.h"

namespace Math {

namespace {


// Post-registration step of kwVolume: the lists exist from now on, and every
// class registered so far and from now on passes through registerClass.
// First form: the release at Core shut-down (kwReleaseVolumeFunctionLists)
// joins the Core shut-down callbacks once they exist.
void createVolumeLists() {
  kwCreateVolumeFunctionLists();
  kwAddVolumeClassCallback(&kwVolume::registerClass);
}

kwVolumeClass gVolumeClass("kwVolume", nullptr, nullptr, &createVolumeLists);

// The type index of a volume, or kwVolumeTypeUnassigned when its class has
// none (never registered) or the lists do not hold it.
inline uint32_t typeOf(const kwVolume* v, uint32_t typeCount) {
  const uint32_t id = v->getVolumeClass()->_id;
  return id < typeCount ? id : kwVolumeTypeUnassigned;
}

inline uint32_t typeCount() {
  const kwVolumeFunctionLists& l = gVolumeFunctionLists;
  return l.rayIntersection != nullptr ? l.rayIntersection->getCount() : 0;
}

}  // namespace

kwVolumeClass* kwVolume::getVolumeClassSafe() {
  if (!gVolumeClass._registered) kwRegisterVolumeClass(&gVolumeClass);
  return &gVolumeClass;
}

uint32_t kwVolume::getTypeCount() { return typeCount(); }

void kwVolume::registerClass(kwVolumeClass* cls) {
  if (cls == &gVolumeClass || !cls->isOfType(&gVolumeClass)) return;
  if (cls->_id != kwVolumeTypeUnassigned) return;
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  const uint32_t t = l.rayIntersection->getCount();
  cls->_id = t;
  l.rayIntersection->append(&kwVolumeIntersectRay);
  l.extendByRay->append(&kwVolumeExtendByRay);
  l.containsRay->append(&kwVolumeContainsRay);
  l.extendByVec->append(&kwVolumeExtendByVec);
  l.containsVec->append(&kwVolumeContainsVec);
  const uint32_t first = t * t, end = (t + 1) * (t + 1);
  l.intersection->setCount(end);
  l.extendBy->setCount(end);
  l.contains->setCount(end);
  for (uint32_t i = first; i < end; ++i) {
    l.intersection->set(i, &kwVolumeIntersectVolume);
    l.extendBy->set(i, &kwVolumeExtendByVolume);
    l.contains->set(i, &kwVolumeContainsVolume);
  }
}

// --- dispatch -----------------------------------------------------------------
// An operand whose class holds no type index takes the default entry.

bool kwVolume::intersect(const kwVolume* other) const {
  const uint32_t n = typeCount();
  const uint32_t s = typeOf(this, n), o = typeOf(other, n);
  if (s == kwVolumeTypeUnassigned || o == kwVolumeTypeUnassigned) return false;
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
  if (count < 1) return;
  const uint32_t s = typeOf(this, typeCount());
  if (s == kwVolumeTypeUnassigned) return;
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

void kwVolume::getRegisteredVolumesCopy(kwVolumeList*& out, Core::kwMemoryPool* /*pool*/) {
  kwVolumeClass* root = getVolumeClassSafe();
  out = new kwVolumeList();
  out->markHeapInstance();
  for (kwVolumeClass* c = root->_firstChild; c != nullptr; c = c->_nextSibling) {
    if (c->_instantiate == nullptr) continue;
    kwVolume* v = c->_instantiate();
    out->append(v);
    v->release();  // the list holds the only reference
  }
}

void kwVolume::destroy() {
  if (!_heapInstance) {
    kwObject::destroy();
    return;
  }
  userRelease();
  delete this;
}

}  // namespace Math
