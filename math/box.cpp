/*
 * Registers the oriented box class and implements its plane ownership, emptiness tests and corner
 * computation. The state is six plane objects taken in opposite pairs: with opposed unit normals,
 * the two offsets of a pair add up to the box's width along that axis, which is what the emptiness
 * and volume tests read.
 */
#include "math/box.h"

#include <cfloat>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/fields/ref_kinds.h"
#include "math/constants.h"

namespace Math {

KW_REGISTER_CLASS(kwBox, KW_FIELDS_kwBox, ::Core::kwPostRegistration{&kwBox::registerVolumeFunctions})

namespace {

// The emptied box's face normals and their octants, plane k = 0 ... 5.
const kwVec3f kEmptyNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Bit 2, 1 or 0 is set for a negative x, y or z component, so (0, -1, 0) gives 2.
const uint32_t kEmptyOctants[6] = {0, 4, 0, 2, 0, 1};

}  // namespace

kwBox::kwBox() {
  getClassMetaSafe();
  for (kwPlane*& p : _planes) p = kwPlane::instantiateFromPool(nullptr);
}

// A box made by its meta object has given its planes back (the field's
// destruct step nulls them) before the destructor runs.
kwBox::~kwBox() {
  for (kwPlane*& p : _planes) {
    Core::kwObjectRelease(p);
    p = nullptr;
  }
}

Keel::kwResult kwBox::setPlane(int k, kwPlane* plane) {
  if (plane == nullptr || k < 0 || k >= 6) return Keel::kFailure;
  Core::kwObjectReplaceRef(_planes[k], plane);
  _planes[k] = plane;
  return Keel::kSuccess;
}

void kwBox::transform(const kwMatrix44f& m) {
  // Keeps an emptied box's -FLT_MAX offsets and axis normals intact for later extension.
  if (isEmpty()) return;
  for (kwPlane* p : _planes) p->transform(m);
}

void kwBox::empty() {
  for (int k = 0; k < 6; ++k) {
    _planes[k]->_norm = kEmptyNormals[k];
    _planes[k]->_offset = -FLT_MAX;
    _planes[k]->_octant = kEmptyOctants[k];
  }
}

// For x <= 3 and -x <= -1 the offsets sum to 2, the width; a sum of 0 is flat, not empty.
bool kwBox::isEmpty() const {
  for (int i = 0; i < 3; ++i) {
    if (_planes[2 * i]->_offset + _planes[2 * i + 1]->_offset < 0.0f) return true;
  }
  return false;
}

bool kwBox::hasNonzeroVolume() const {
  for (int i = 0; i < 3; ++i) {
    // Negated so that a NaN sum also counts as no volume.
    if (!(_planes[2 * i]->_offset + _planes[2 * i + 1]->_offset > 0.0f)) return false;
  }
  return true;
}

void kwBox::getCenter(kwVec3f& out) const { out = KW_VEC3F_ZERO; }

uint32_t kwBox::getCorners(kwVec3f out[8]) const {
  uint32_t valid = 0;
  // For example, k = 5 (binary 101) picks planes 1, 2 and 5.
  for (unsigned k = 0; k < 8; ++k) {
    const kwPlane* a = _planes[(k & 4) ? 1 : 0];
    const kwPlane* b = _planes[(k & 2) ? 3 : 2];
    const kwPlane* c = _planes[(k & 1) ? 5 : 4];
    if (kwPlane::getIntersectionPoint(a, b, c, out[k])) {
      valid |= 1u << k;
    } else {
      out[k] = KW_VEC3F_ZERO;
    }
  }
  return valid;
}

}  // namespace Math
