/*
 * Takes a draw request to GL calls. draw picks the path; drawProgrammable swaps in a
 * software-blended vertex array if needed, folds the unpack transforms into the context's
 * matrices, binds shaders, textures and geometry, and leaves the strips to drawPrimitives. The
 * matrices are changed only for the length of the draw and are put back at its end. Blend matrices
 * set beforehand raise a dirty flag, and the next skinned draw then rebuilds the inverse
 * transposes used for normals.
 */
#include <cstring>

#include "gfx/device/ogl_visual_context.h"
#include "gfx/device/vertex_buffer.h"

// The programmable draw path: software skinning, unpack transforms,
// shader and texture binding, the geometry and one draw call per strip.

namespace Gfx {

namespace {

GLenum drawMode(int type) {
  switch (type) {
    case KW_GFX_DRAW_POINTS: return GL_POINTS;
    case KW_GFX_DRAW_LINES: return GL_LINES;
    case KW_GFX_DRAW_LINE_STRIP: return GL_LINE_STRIP;
    case KW_GFX_DRAW_TRIANGLES: return GL_TRIANGLES;
    case KW_GFX_DRAW_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case KW_GFX_DRAW_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    // This is no valid GL mode.
    default: return 0xFFFFFFFFu;
  }
}

}  // namespace

void kwOglVisualContext::draw(KW_GFX_DRAW type, int count, int start) {
  // drawMode has no entry for quads, so they are dropped before any state or statistic changes.
  if (type == KW_GFX_DRAW_QUADS) return;
  if (hasProgrammableSupport()) {
    drawProgrammable(type, count, start);
  } else {
    drawFixedFunction(type, count, start);
  }
}

void kwOglVisualContext::computeInverseTransposes() {
  if (!_inverseTransposeState || _blendMatrices == nullptr || !_inverseTranspose.hasData()) return;
  auto* out = static_cast<Math::kwMatrix44f*>(_inverseTranspose.getData());
  // Limited by both the matrices given and the room in the buffer: 40 matrices with room for 32
  // fill 32 entries.
  const int count = _blendMatricesCount < static_cast<int>(_inverseTransposeCount) ? _blendMatricesCount
                                                                                   : static_cast<int>(_inverseTransposeCount);
  for (int i = 0; i < count; ++i) {
    Math::kwMatrix44f m;
    m.invertOrthogonal(_blendMatrices[i]);
    // Normals must not be moved, so the translation is cleared. This comes before the transpose,
    // which would otherwise carry it into the fourth column.
    m.m[3][0] = 0.0f;
    m.m[3][1] = 0.0f;
    m.m[3][2] = 0.0f;
    m.transpose();
    out[i] = m;
  }
}

void kwOglVisualContext::setBlendMatrices(int count, const Math::kwMatrix44f* matrices) {
  kwBaseVisualContext::setBlendMatrices(count, matrices);
  // The inverse transposes are left for the next skinned draw, so several calls before one draw
  // cost a single computation.
  _blendMatricesDirty = true;
}

void kwOglVisualContext::drawProgrammable(KW_GFX_DRAW type, int count, int start) {
  kwVertexArray* array = _vertexArray;
  if (array == nullptr) return;
  // 1. Skinning.
  if (array->_skinned && word(_vertexBlendingEnableConstant) != 0) {
    if (_blendMatricesDirty) {
      computeInverseTransposes();
      _blendMatricesDirty = false;
    }
    kwVertexArray* blended = getBlendedVertexArray(array, nullptr, nullptr);
    // The blended array has to become the current one because drawPrimitives takes its strips from
    // _vertexArray. When blending was not possible the source comes back and is drawn as it is.
    if (blended != array) setVertexArray(blended);
    array = blended;
  }
  // 2. Unpack transforms ride on the matrices for the draw.
  kwVertexFormat* format = array->_format;
  // The format is read after skinning, since a blended array has a different format from its
  // source.
  const kwVertexElement* elements = format != nullptr ? format->getElements() : nullptr;
  const kwVertexAttributeRecord* records = format != nullptr ? format->getAttributeRecords() : nullptr;
  const int elementCount = format != nullptr ? format->getElementCount() : 0;
  const size_t recordCount = format != nullptr ? format->_platformData.getSize() / sizeof(kwVertexAttributeRecord) : 0;
  // Gives the matrix kind that carries an element's unpack transform, or -1 for none: position
  // uses the model-view, kind 1, and texture coordinate set 3 uses kind 3 + 2 = 5. The restore
  // loop at the end calls it again and relies on getting the same answers.
  auto unpackKind = [&](int i) -> int {
    if ((elements[i]._packTypeAndFracHint & 7u) == 0 || records == nullptr || static_cast<size_t>(i) >= recordCount) return -1;
    if (elements[i]._usage == KW_VERTEX_USAGE_POSITION) return 1;
    if (elements[i]._usage == KW_VERTEX_USAGE_TEXCOORD && elements[i]._usageIndex < 16) return elements[i]._usageIndex + 2;
    return -1;
  };
  for (int i = 0; i < elementCount; ++i) {
    const int kind = unpackKind(i);
    if (kind < 0) continue;
    _vertexUnpackMatrices[kind] = _matrices[kind];
    Math::kwMatrix44f working;
    // The unpack transform comes first in the product, so packed values are expanded before the
    // usual matrix applies. The untouched matrix was saved just above, and setMatrix also
    // refreshes the products derived from it.
    working.multiply(records[i]._unpack, _matrices[kind]);
    setMatrix(kind, working);
  }
  // 3-5. Shaders.
  selectShaderVariants();
  bindShaderProgram();
  // 6. Textures.
  applyTextureBindings();
  // 7. Geometry.
  if (array->_arrayObject != 0) {
    // An array object already holds the attribute pointers. Without one, the buffer must be bound
    // before the pointers are set, because GL takes them relative to the bound buffer, or as
    // memory addresses when buffer 0 is bound.
    kwGl->glBindVertexArrayOES(array->_arrayObject);
  } else {
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, array->_bufferObject != nullptr ? array->_bufferObject->_glVertexBufferObject : 0);
    array->setAttributePointers();
  }
  // 8-9. Statistics and the draw calls.
  _drawCallCount += 1;
  // Counts the primitives asked for and, below, the vertices of the whole array, not what the
  // strips really yield.
  _primitiveCount += count;
  _vertexCount += static_cast<int>(array->_vertexCount);
  drawPrimitives(type, count, start);
  // 10. Unbind.
  if (kwVertexArray::_invalidArrayObject != 0) {
    // Moves off the drawn array's object so that later attribute calls cannot change it.
    kwGl->glBindVertexArrayOES(static_cast<GLuint>(kwVertexArray::_invalidArrayObject));
  } else {
    kwGl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    const int locations = _maxActiveAttributes < 16 ? _maxActiveAttributes : 16;
    for (int i = 0; i < locations; ++i) kwGl->glDisableVertexAttribArray(static_cast<GLuint>(i));
  }
  // 11. Restore the matrices changed for the unpack transforms.
  for (int i = 0; i < elementCount; ++i) {
    const int kind = unpackKind(i);
    // Going through setMatrix again also rebuilds the derived constants from the restored matrix.
    if (kind >= 0) setMatrix(kind, _vertexUnpackMatrices[kind]);
  }
}

void kwOglVisualContext::drawPrimitives(KW_GFX_DRAW type, int count, int start) {
  const unsigned* strips = nullptr;
  uint32_t stripCount = 0;
  GLenum indexType = 0;
  int indexSize = 0;
  kwIndexArray2* indices = _indexArray2;
  if (indices != nullptr) {
    // With an index array the strip lengths count indices; otherwise they count vertices.
    kwGl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->_bufferObject);
    const bool shorts = indices->_format != nullptr && indices->_format->_indexType == 2;
    indexType = shorts ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    indexSize = shorts ? 2 : 1;
    strips = indices->_indexCountArray;
    stripCount = indices->_indexCounts;
  } else if (_vertexArray != nullptr) {
    strips = _vertexArray->_vertexCountArray;
    stripCount = _vertexArray->_vertexCounts;
  }
  if (type > KW_GFX_DRAW_TRIANGLE_FAN || type < 0 || strips == nullptr) return;
  const GLenum mode = drawMode(type);
  const int64_t c = count;
  const int64_t s = stripCount;
  // The number of elements to draw, worked out from primitives. A strip or fan of k elements makes
  // k - 2 triangles, so strips of 5 and 6 hold 7 triangles and need 7 + 2 * 2 = 11 elements. The
  // 64-bit type keeps 3 * c from overflowing.
  int64_t n = 0;
  switch (type) {
    case KW_GFX_DRAW_POINTS: n = c; break;
    case KW_GFX_DRAW_LINES: n = 2 * c; break;
    case KW_GFX_DRAW_LINE_STRIP: n = c + s; break;
    case KW_GFX_DRAW_TRIANGLES: n = 3 * c; break;
    default: n = c + 2 * s; break;
  }
  // p is the element position across all strips. For triangles with strips of 6 and 9, start 3 and
  // count 3, n is 9: the first strip draws 3 elements from position 3, the second draws 6 from
  // position 6.
  int64_t p = 0;
  for (uint32_t i = 0; i < stripCount && n > 0; ++i) {
    int64_t k = strips[i];
    if (p < start) {
      // A strip that ends before start is skipped whole, which leaves k at 0 and draws nothing.
      const int64_t skip = start - p < k ? start - p : k;
      p += skip;
      k -= skip;
    }
    if (p >= start && k >= 1) {
      const int64_t m = k < n ? k : n;
      if (indices != nullptr) {
        // With an element buffer bound, the pointer argument is a byte offset: position 6 with
        // 2-byte indices is offset 12.
        kwGl->glDrawElements(mode, static_cast<GLsizei>(m), indexType,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(p * indexSize)));
      } else {
        kwGl->glDrawArrays(mode, static_cast<GLint>(p), static_cast<GLsizei>(m));
      }
      p += m;
      n -= m;
      k -= m;
    }
    // Elements of the strip that were not drawn still take their places.
    p += k;
  }
}

// Returns a blended copy of source, or source itself whenever blending cannot be done, so callers
// compare the two to see what they got.
kwVertexArray* kwOglVisualContext::getBlendedVertexArray(kwVertexArray* source, kwVertexArray* destination, bool* dirty) {
  if (source == nullptr) return nullptr;
  // A tag other than 0 names the current set of blend matrices, so an array already blended under
  // that tag is reused. Tag 0 turns the cache off for both lookup and storing.
  if (_blendMatricesTag != 0 && _cachedBlendedVertexArrays != nullptr) {
    for (const kwCachedBlendedVertexArray& entry : *_cachedBlendedVertexArrays) {
      if (entry._tag == _blendMatricesTag && entry._source == source) return entry._destination;
    }
  }
  if (dirty != nullptr && *dirty) {
    computeInverseTransposes();
    *dirty = false;
  }
  kwVertexFormat* format = source->_format;
  if (format == nullptr || format->_softwareBlendedFormat == nullptr || format->_blender == nullptr) return source;
  if (destination == nullptr) {
    // The copy keeps the source's strip lengths and primitive type, so the same draw arguments fit
    // it.
    destination = createVertexArray(source->_vertexCountArray, source->_vertexCounts, format->_softwareBlendedFormat,
                                    static_cast<KW_GFX_DRAW>(source->_primitiveType), true);
    if (destination == nullptr) return source;
  }
  kwVertexArray* result = source;
  kwVertexLock read;
  kwVertexLock write;
  if (source->lock(read, kwVertexLock::kLockRead) != 0) return source;
  if (destination->lock(write, kwVertexLock::kLockWrite) == 0) {
    // Without inverse transposes the normals are blended with the blend matrices themselves.
    const Math::kwMatrix44f* normals =
        _inverseTransposeState && _inverseTranspose.hasData() ? static_cast<const Math::kwMatrix44f*>(_inverseTranspose.getData())
                                                              : _blendMatrices;
    if (_blendMatrices != nullptr &&
        format->_blender->blend(write, read, _blendMatrices, normals, _blendMatricesCount) == 0) {
      // Done while the write lock is still held, because the update works from the locked data.
      if (kwVertexFormatPlatform* platform = format->_softwareBlendedFormat->getPlatformFormat()) {
        platform->updateUnpackMatrices(write);
      }
      destination->unlock(write);
      result = destination;
    } else {
      destination->unlock(write);
      releaseVertexArray(destination);
    }
  } else {
    releaseVertexArray(destination);
  }
  source->unlock(read);
  // Only a successful blend is remembered; after a failure the next call tries again.
  if (_blendMatricesTag != 0 && result != source && _cachedBlendedVertexArrays != nullptr) {
    _cachedBlendedVertexArrays->append(kwCachedBlendedVertexArray{_blendMatricesTag, source, result});
  }
  return result;
}

void kwOglVisualContext::setMorphTargetWeights(const float* weights, int count) {
  if (count < 0) count = 0;
  if (count > 32) count = 32;
  _morphTargetCount = count;
  storeScalar(_hasMorphTargetsConstant, count != 0);
  mark(_morphTargetWeightsConstant);
  if (weights != nullptr && count > 0) std::memcpy(_morphTargetWeights, weights, static_cast<size_t>(count) * sizeof(float));
  // Zeroes the rest of the last group of four so that no stale weight is left in it: a count of 5
  // clears slots 5, 6 and 7, and a count of 32 clears none.
  for (int i = count; i < ((count + 3) & ~3); ++i) _morphTargetWeights[i] = 0.0f;
}

void kwOglVisualContext::setPreviousMorphTargetWeights(const float* weights, uint32_t objectId) {
  if (weights == nullptr || objectId == 0 || _previousMorphWeightsTable[0] == nullptr) return;
  // Exactly four weights are read, so the caller must supply at least that many.
  Math::kwVec4f given(weights[0], weights[1], weights[2], weights[3]);
  _previousMorphWeightsTable[0]->insert(objectId, given, Core::kwHashTraits<unsigned int>::hash(objectId));
  // Falls back to the weights just given when there is no second table, so the shape shows no
  // change since the previous draw.
  Math::kwVec4f previous = given;
  if (_previousMorphWeightsTable[1] != nullptr) _previousMorphWeightsTable[1]->lookup(objectId, previous);
  store16(_morphTargetWeightsPreviousConstant, &previous);
}

}  // namespace Gfx
