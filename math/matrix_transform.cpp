/*
 * Applies the matrix to row vectors, so a point becomes x row0 + y row1 + z row2 + w row3 and the
 * translation sits in row 3. The single-element forms and three of the array forms hand the
 * arithmetic to the vector classes, while the other two array forms combine the rows in registers.
 * Boxes are handled per axis from the matrix elements.
 */
#include <algorithm>

#include "math/matrix44.h"
#include "math/simd4.h"

// Point, vector and box transforms of kwMatrix44f. The array forms hold the
// matrix in locals for the whole walk; each element is read completely before
// its result is stored, so in and out may be the same array.

namespace Math {

void kwMatrix44f::transformPoint(const kwVec3f& p, kwVec3f& out) const { out.transformPoint(p, *this); }

void kwMatrix44f::transformPoint(const kwVec3f& p, kwVec4f& out) const {
  out.transformPointVec3(p, *this);
}

void kwMatrix44f::transformPoint(const kwVec4f& p, kwVec4f& out) const { out.transformPoint(p, *this); }

void kwMatrix44f::transformVector(const kwVec3f& v, kwVec3f& out) const {
  out.transformVector(v, *this);
}

void kwMatrix44f::transformVector(const kwVec4f& v, kwVec4f& out) const {
  out.transformVector(v, *this);
}

void kwMatrix44f::transformPoints(const kwVec3f* in, kwVec3f* out, unsigned count) const {
  // The copy keeps the matrix fixed even if out overlaps its storage.
  const kwMatrix44f mm = *this;
  for (unsigned i = 0; i < count; ++i) out[i].transformPoint(in[i], mm);
}

void kwMatrix44f::transformPoints(const kwVec4f* in, kwVec4f* out, unsigned count) const {
  const kwFloat4 r0 = kwLoadRow(*this, 0), r1 = kwLoadRow(*this, 1), r2 = kwLoadRow(*this, 2),
                 r3 = kwLoadRow(*this, 3);
  for (unsigned i = 0; i < count; ++i) {
    const kwVec4f p = in[i];
    // The stored w weights the translation, and the result is not divided by its own w.
    kwStore4(out[i], p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3);
  }
}

void kwMatrix44f::transformPointsIgnoringW(const kwVec4f* in, kwVec4f* out, unsigned count) const {
  const kwFloat4 r0 = kwLoadRow(*this, 0), r1 = kwLoadRow(*this, 1), r2 = kwLoadRow(*this, 2),
                 r3 = kwLoadRow(*this, 3);
  for (unsigned i = 0; i < count; ++i) {
    const kwVec4f p = in[i];
    // Row 3 is added whole, as if w were 1: under a translation by (5, 0, 0), (1, 2, 3, 0) gives
    // (6, 2, 3, 1), where transformPoints gives (1, 2, 3, 0).
    kwStore4(out[i], p.x * r0 + p.y * r1 + p.z * r2 + r3);
  }
}

void kwMatrix44f::transformVectors(const kwVec3f* in, kwVec3f* out, unsigned count) const {
  const kwMatrix44f mm = *this;
  for (unsigned i = 0; i < count; ++i) out[i].transformVector(in[i], mm);
}

void kwMatrix44f::transformVectors(const kwVec4f* in, kwVec4f* out, unsigned count) const {
  const kwMatrix44f mm = *this;
  for (unsigned i = 0; i < count; ++i) out[i].transformVector(in[i], mm);
}

// Gives the bounds of the eight transformed corners without visiting them. Column 3 is ignored, so
// the matrix must be affine.
void kwMatrix44f::transformAABox(kwVec3f& min, kwVec3f& max) const {
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float nlo[3] = {m[3][0], m[3][1], m[3][2]};
  float nhi[3] = {m[3][0], m[3][1], m[3][2]};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const float e = m[i][j] * lo[i];
      const float g = m[i][j] * hi[i];
      // A negative element swaps the ends: with m00 = -2, x from 1 to 3 and translation 10, the
      // terms -2 and -6 give 4 to 8. An inverted input box therefore comes out as an ordinary one.
      nlo[j] += std::min(e, g);
      nhi[j] += std::max(e, g);
    }
  }
  min = kwVec3f(nlo[0], nlo[1], nlo[2]);
  max = kwVec3f(nhi[0], nhi[1], nhi[2]);
}

}  // namespace Math
