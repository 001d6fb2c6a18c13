// The transforms of the draw being set up and the matrices shaders derive
// from them. Products are row-vector products: a x b applies a first.

#include <cstring>

#include "core/object/containers/hash_traits.h"
#include "gfx/device/base_visual_context.h"

namespace Gfx {

using Math::kwMatrix44f;

namespace {

// The value of a matrix constant (identity when it has none).
kwMatrix44f matrixOf(const kwVCConstant* record) {
  kwMatrix44f m;
  if (record != nullptr && record->_value != nullptr && record->_type == kwConstantTypeMatrix) {
    std::memcpy(&m, record->_value, sizeof m);
  } else {
    m.makeIdentity();
  }
  return m;
}

bool holdsMatrix(const kwVCConstant* record) {
  return record != nullptr && record->_value != nullptr && record->_type == kwConstantTypeMatrix;
}

}  // namespace

// A derived matrix: written and marked changed on every call.
void kwBaseVisualContext::storeMatrix(kwVCConstant* record, const kwMatrix44f& m) {
  if (!holdsMatrix(record)) return;
  std::memcpy(record->_value, &m, sizeof m);
  mark(record);
}

// A compared value: written and marked only when its bytes differ.
void kwBaseVisualContext::setMatrixConstant(kwVCConstant* record, const kwMatrix44f& m) {
  if (!holdsMatrix(record) || std::memcmp(record->_value, &m, sizeof m) == 0) return;
  std::memcpy(record->_value, &m, sizeof m);
  mark(record);
}

// Kind 0 is the projection, 1 the model-view and 19 the view; 18 is stored and nothing more, and
// the other kinds mark the texture matrices. A kind outside the range is ignored. The products
// that depend on the given matrix are refreshed here, so callers set one matrix at a time, in any
// order.
void kwBaseVisualContext::setMatrix(int kind, const kwMatrix44f& matrix) {
  if (kind < 0 || kind >= kwMatrixKindCount) return;
  _matrices[kind] = matrix;
  kwMatrix44f product;
  switch (kind) {
    case 0:
      mark(_matrixProjectionConstant);
      product.multiply(_matrices[1], _matrices[0]);
      storeMatrix(_matrixModelviewProjectionConstant, product);
      product.multiply(matrixOf(_viewMatrixConstant), _matrices[0]);
      storeMatrix(_matrixViewprojConstant, product);
      return;
    case 1:
      deriveFromModelView();
      return;
    case 18:
      return;
    case 19: {
      kwMatrix44f inverse;
      inverse.invertAffine(matrix);
      // Both constants must be written before deriveFromModelView runs, because it reads the view
      // and its inverse back from them.
      setMatrixConstant(_viewMatrixConstant, matrix);
      setMatrixConstant(_inverseViewMatrixConstant, inverse);
      // With row vectors the translation sits in the last row, so row 3 of the inverse view is the
      // eye in world space: a view that only moves by (0, 0, -5) gives an eye at (0, 0, 5).
      const Math::kwVec4f eye = inverse.getRow(3);
      store16(_eyePointConstant, &eye);
      product.multiply(matrix, _matrices[0]);
      storeMatrix(_matrixViewprojConstant, product);
      deriveFromModelView();
      return;
    }
    default:
      mark(_textureMatrixConstant);
      return;
  }
}

void kwBaseVisualContext::deriveFromModelView() {
  const kwMatrix44f& modelView = _matrices[1];
  mark(_matrixModelviewConstant);
  kwMatrix44f m;
  // Model-view is model x view, so the inverse view on the right leaves the model matrix.
  m.multiply(modelView, matrixOf(_inverseViewMatrixConstant));
  storeMatrix(_matrixModelConstant, m);
  if (_computeInverseTranspose) {
    kwMatrix44f inverse;
    inverse.invertOrthogonal(modelView);
    kwMatrix44f model;
    // The inverse of (model-view x inverse view) is view x inverse model-view, which saves a
    // second inversion. It has to be formed before inverse is transposed in place.
    model.multiply(matrixOf(_viewMatrixConstant), inverse);
    inverse.transpose();
    model.transpose();
    storeMatrix(_matrixModelviewInverseTransposeConstant, inverse);
    storeMatrix(_matrixModelInverseTransposeConstant, model);
  }
  m.multiply(modelView, _matrices[0]);
  storeMatrix(_matrixModelviewProjectionConstant, m);
}

void kwBaseVisualContext::trackModelViewMatrix(const kwMatrix44f& modelView, unsigned objectKey) {
  if (_previousMVMTable[0] == nullptr || objectKey == 0) return;
  _previousMVMTable[0]->insert(objectKey, modelView, Core::kwHashTraits<unsigned int>::hash(objectKey));
  // Starts as the current matrix, so without a second table the object appears not to have moved.
  // Table 0 is written here and table 1 only read.
  kwMatrix44f previous = modelView;
  if (_previousMVMTable[1] != nullptr) _previousMVMTable[1]->lookup(objectKey, previous);
  setMatrixConstant(_matrixModelviewPreviousConstant, previous);
}

}  // namespace Gfx
