/*
 * Carries transforms and morph weights between attribute objects and the visual context. apply
 * sends the held value to the context, and where synchronizeDefault is overridden it copies the
 * context's current value back into the attribute. The per-unit classes work on _cachedUnitID,
 * while onFileLoaded hands the loaded _unitID to takeLoadedUnit. Blend matrices have storage of
 * variable size: setMatrices fills a cache, and apply sends as many matrices as both the count and
 * the cache allow.
 */
#include "render/attrs/matrix_attrs.h"

#include <cstring>

#include "core/object/registration/class_registration.h"
#include "gfx/device/capability_manager.h"
#include "gfx/device/visual_context.h"
#include "render/attrs/attr_support.h"

using namespace Core;

namespace Attrs {

KW_REGISTER_CLASS(kwModelViewMatrixAttr, KW_FIELDS_kwMatrixAttr)
KW_REGISTER_CLASS(kwProjectionMatrixAttr, KW_FIELDS_kwMatrixAttr)
KW_REGISTER_CLASS(kwViewMatrixAttr, KW_FIELDS_kwMatrixAttr)
KW_REGISTER_CLASS(kwPreviousModelViewMatrixAttr, KW_FIELDS_kwPreviousModelViewMatrixAttr)
KW_REGISTER_CLASS(kwTextureMatrixAttr, KW_FIELDS_kwTextureMatrixAttr)
KW_REGISTER_CLASS(kwTextureMatrixStateAttr, KW_FIELDS_kwTextureMatrixStateAttr)
KW_REGISTER_CLASS(kwBlendMatricesAttr, KW_FIELDS_kwBlendMatricesAttr)
KW_REGISTER_CLASS(kwMorphTargetWeightAttr, KW_FIELDS_kwMorphTargetWeightAttr)
KW_REGISTER_CLASS(kwPreviousMorphTargetWeightAttr, KW_FIELDS_kwPreviousMorphTargetWeightAttr)

namespace {

// The same number is the kind given to setMatrix and the index into the context's _matrices, so
// apply and synchronizeDefault must use the same constant.
constexpr int kKindProjection = 0;
constexpr int kKindModelView = 1;
constexpr int kKindTexture0 = 2;
constexpr int kKindView = 19;
// Units the per-unit static handles reserve.
constexpr int kTextureHandleUnits = 32;

}  // namespace

void kwModelViewMatrixAttr::apply(Gfx::kwVisualContext* vc) { vc->setMatrix(kKindModelView, _m); }
void kwModelViewMatrixAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _m = vc->_matrices[kKindModelView]; }
// The range is half-open: this class takes 1, and the projection class starts at 2. A changed
// range must not run into its neighbours.
bool kwModelViewMatrixAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 1, 2); }

void kwProjectionMatrixAttr::apply(Gfx::kwVisualContext* vc) { vc->setMatrix(kKindProjection, _m); }
void kwProjectionMatrixAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _m = vc->_matrices[kKindProjection]; }
bool kwProjectionMatrixAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 2, 3); }

void kwViewMatrixAttr::apply(Gfx::kwVisualContext* vc) { vc->setMatrix(kKindView, _m); }
void kwViewMatrixAttr::synchronizeDefault(Gfx::kwVisualContext* vc) { _m = vc->_matrices[kKindView]; }
bool kwViewMatrixAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 3, 4); }

void kwPreviousModelViewMatrixAttr::apply(Gfx::kwVisualContext* vc) { vc->trackModelViewMatrix(_m, _tag); }
bool kwPreviousModelViewMatrixAttr::getStaticHandleParameters(int* first, int* end) const {
  return kwStaticHandleRange(first, end, 118, 119);
}

void kwTextureMatrixAttr::apply(Gfx::kwVisualContext* vc) {
  // Unit 3 maps to kind 2 + 3 = 5 and unit 15 to 17. Without the upper bound, unit 17 would map to
  // 19 and overwrite the view matrix; -1 would map to the model-view matrix.
  if (_cachedUnitID < 0 || _cachedUnitID >= kMatrixUnits) return;
  vc->setMatrix(kKindTexture0 + _cachedUnitID, _m);
}
void kwTextureMatrixAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  // The same bounds guard the array read; outside them _m keeps its value.
  if (_cachedUnitID < 0 || _cachedUnitID >= kMatrixUnits) return;
  _m = vc->_matrices[kKindTexture0 + _cachedUnitID];
}
int kwTextureMatrixAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
// The 85 - 53 = 32 handles match kTextureHandleUnits, not the 16 units that have a matrix.
bool kwTextureMatrixAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 53, 85); }
void kwTextureMatrixAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  takeLoadedUnit(_unitID, kTextureHandleUnits);
}

void kwTextureMatrixStateAttr::apply(Gfx::kwVisualContext* vc) {
  // The device keeps one switch per texture unit; others are ignored.
  vc->setTextureMatrixState(_cachedUnitID, _enabled);
}
void kwTextureMatrixStateAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  const Gfx::kwVCConstant* record = vc->_textureMatrixEnableConstant;
  // Without a record, a value or a switch for this unit, _enabled keeps what it had.
  if (record == nullptr || record->_value == nullptr || _cachedUnitID < 0 ||
      static_cast<uint32_t>(_cachedUnitID) >= record->elementCount()) {
    return;
  }
  _enabled = static_cast<const int*>(record->_value)[_cachedUnitID] != 0;
}
int kwTextureMatrixStateAttr::getUnitCount(Gfx::kwCapabilityManager* capabilities) { return kwTextureUnitCount(capabilities); }
void kwTextureMatrixStateAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  takeLoadedUnit(_unitID, kTextureHandleUnits);
}

unsigned kwBlendMatricesAttr::getUsableCount() const {
  // The count is a field of its own and can exceed the cache. With 64-byte matrices, 200 bytes
  // hold 3 whole ones, so a count of 5 yields 3.
  const unsigned held = static_cast<unsigned>(_matrixCache.getSize() / sizeof(Math::kwMatrix44f));
  return _currentMatrixCount < held ? _currentMatrixCount : held;
}

void kwBlendMatricesAttr::apply(Gfx::kwVisualContext* vc) {
  // The 64-bit tag travels as its low half, then its high half: 0x0000000200000005 is passed as 5
  // and 2.
  vc->setBlendMatricesTag(static_cast<uint32_t>(_tag), static_cast<uint32_t>(_tag >> 32), _usePrevious);
  const unsigned count = getUsableCount();
  vc->setBlendMatrices(static_cast<int>(count),
                       count > 0 ? static_cast<const Math::kwMatrix44f*>(_matrixCache.getData()) : nullptr);
}

int kwBlendMatricesAttr::setMatrices(unsigned count, const Math::kwMatrix44f* matrices) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(Math::kwMatrix44f);
  // A block that is large enough is reused, so the cache does not shrink. Growing releases the old
  // block first, which loses its contents; the source must therefore not point into this cache.
  if (_matrixCache.getSize() < bytes) {
    _matrixCache.release();
    if (count > 0 && _matrixCache.allocateAligned(bytes, 16, getMemoryPool()) != 0) {
      // Clearing the count makes a later apply send no matrices instead of counting on the
      // released block.
      _currentMatrixCount = 0;
      return 1;
    }
  }
  if (count > 0) std::memcpy(_matrixCache.getData(), matrices, bytes);
  _currentMatrixCount = count;
  return 0;
}

bool kwBlendMatricesAttr::getStaticHandleParameters(int* first, int* end) const { return kwStaticHandleRange(first, end, 4, 5); }

void kwMorphTargetWeightAttr::apply(Gfx::kwVisualContext* vc) {
  // Clamps the count to the array: -3 becomes 0 and 40 becomes 32, so the count passed on stays
  // within _weights.
  const int count = _weightCount < 0 ? 0 : (_weightCount > kMaxWeights ? kMaxWeights : _weightCount);
  vc->setMorphTargetWeights(_weights, count);
}
bool kwMorphTargetWeightAttr::getStaticHandleParameters(int* first, int* end) const {
  return kwStaticHandleRange(first, end, 119, 120);
}

void kwPreviousMorphTargetWeightAttr::apply(Gfx::kwVisualContext* vc) {
  const float weights[4] = {_weights.x, _weights.y, _weights.z, _weights.w};
  vc->setPreviousMorphTargetWeights(weights, _tag);
}
bool kwPreviousMorphTargetWeightAttr::getStaticHandleParameters(int* first, int* end) const {
  return kwStaticHandleRange(first, end, 120, 121);
}

}  // namespace Attrs
