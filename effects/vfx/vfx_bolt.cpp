/*
 * Keeps an attachment's matrix, orientation, scale and velocity. Activation resets the placement
 * to identity and takes the keep flags from the effect, or sets both without one. Later placements
 * go through setMatrix, which setMatrixAndVelocity wraps to compare the positions before and after
 * it.
 */
#include <cmath>

#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_runtime_objects.h"

// Bolts: where an effect is attached.

namespace Vfx {

namespace {

constexpr float kZero = 5e-7f;

}  // namespace

void kwVfxBolt::activate(kwVfxManager* manager) { activateWithEffect(manager, nullptr); }

void kwVfxBolt::activateWithEffect(kwVfxManager* /*manager*/, kwVfxEffect* effect) {
  _matrix.makeIdentity();
  _orientation = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  _scale = 1.0f;
  _isValid = true;
  _hasUpdated = false;
  _isCulled = false;
  _keepScale = effect != nullptr ? effect->_keepBoltScale : true;
  _keepVisibility = effect != nullptr ? effect->_keepBoltVisibility : true;
}

void kwVfxBolt::setMatrix(const Math::kwMatrix44f& matrix) {
  Math::kwMatrix44f rotation;
  matrix.getRotation(rotation, true);
  _orientation.setMatrix(rotation);
  // Scales of 1, 2 and 4 have determinant 8, so _scale is 2 while the matrix keeps all three.
  if (_keepScale) {
    _matrix = matrix;
    // The cube root of the determinant's magnitude: a mirrored placement
    // (negative determinant) keeps its mirror in the matrix and a real
    // scale.
    _scale = std::cbrt(std::fabs(matrix.determinant3x3()));
  } else {
    _matrix = rotation;
    _matrix.m[3][0] = matrix.m[3][0];
    _matrix.m[3][1] = matrix.m[3][1];
    _matrix.m[3][2] = matrix.m[3][2];
    _scale = 1.0f;
  }
}

void kwVfxBolt::setMatrixAndVelocity(const Math::kwMatrix44f& matrix, const float* dt) {
  const Math::kwVec3f before = _matrix.getTranslationVector();
  setMatrix(matrix);
  const Math::kwVec3f after = _matrix.getTranslationVector();
  // The first call after activation has no earlier position from this method, so it derives no
  // velocity.
  if (!_hasUpdated) {
    _hasUpdated = true;
    return;
  }
  const float step = dt != nullptr ? *dt : 0.0f;
  // Negated so that a NaN step also ends here, before the division.
  if (!(std::fabs(step) > kZero)) {
    _velocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    return;
  }
  // Moving from x 1 to x 3 in a step of 0.5 gives 4.
  _velocity = Math::kwVec3f((after.x - before.x) / step, (after.y - before.y) / step, (after.z - before.z) / step);
}

}  // namespace Vfx
