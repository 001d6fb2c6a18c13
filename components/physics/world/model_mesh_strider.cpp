/*
 * Gathers the geometry nodes of a scene graph, checks each one's vertex and index buffers once,
 * and hands the good ones to Bullet as locked memory. setModel and setScene both end in
 * collectGeometry, which fills _geometry and _parts in step, so one sub-part number indexes both.
 * The lock call relies on checkPart's findings and does not look at positions or index values
 * again, so buffers changed later need a new setModel or setScene. One pair of mutable lock
 * records serves the whole object: a sub-part has to be unlocked before the next one is locked.
 */
#include "components/physics/world/model_mesh_strider.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/runtime/text/report.h"
#include "render/attrs/geometry_attr.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"

namespace {

// Looks at the first attribute only, and isOfType has to pass before the cast. The check, the lock
// and the unlock all come through here, so they reach the same buffers.
Attrs::kwGeometryAttr* geometryAttrOf(Sg::kwGeometry* node) {
  if (node == nullptr || node->_attributes == nullptr || node->_attributes->getCount() == 0) return nullptr;
  Attrs::kwAttr* first = node->_attributes->getAt(0);
  if (first == nullptr || !first->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe())) return nullptr;
  return static_cast<Attrs::kwGeometryAttr*>(first);
}

// The position element (usage 0), or null.
const Gfx::kwVertexElement* positionElement(const Gfx::kwVertexFormat* format) {
  if (format == nullptr) return nullptr;
  const Gfx::kwVertexElement* elements = format->getElements();
  const int count = format->getElementCount();
  for (int i = 0; i < count && elements != nullptr; ++i) {
    // The result points into the format's own element array, so it is good only as long as the
    // format is.
    if (elements[i]._usage == 0) return &elements[i];
  }
  return nullptr;
}

const char* nameOf(const Sg::kwGeometry* node) {
  return node != nullptr && !node->getName().isEmpty() ? node->getName().c_str() : "(unnamed)";
}

}  // namespace

// Gives parts without triangles a non-null address for both bases; with zero vertices and zero
// faces reported, nothing has to be read from it.
const uint32_t ModelMeshStrider::kNoIndices[3] = {0, 0, 0};

ModelMeshStrider::ModelMeshStrider() = default;

ModelMeshStrider::~ModelMeshStrider() {
  Core::kwObjectRelease(_geometry);
  Core::kwObjectRelease(_model);
}

void ModelMeshStrider::setModel(Render::kwModel* model) {
  // Counted before the old one is released: when the same model is set again, releasing first
  // could drop its last reference.
  if (model != nullptr) Core::kwObjectAddRef(model);
  Core::kwObjectRelease(_model);
  _model = model;
  collectGeometry(model != nullptr ? model->getNode() : nullptr);
}

// Leaves _model as it is, so a model set earlier stays held although its nodes are no longer the
// ones listed.
void ModelMeshStrider::setScene(Sg::kwNode* scene) { collectGeometry(scene); }

void ModelMeshStrider::collectGeometry(Sg::kwNode* root) {
  Core::kwObjectRelease(_geometry);
  _geometry = Sg::kwGeometryList::instantiateFromPool(nullptr);
  // Cleared along with the list, so that a null root leaves no sub-parts and no old findings
  // behind.
  _parts.clear();
  if (root == nullptr || _geometry == nullptr) return;
  // Depth first, children in order; a graph from a file may share or loop.
  std::unordered_set<const Sg::kwNode*> seen;
  std::vector<Sg::kwNode*> stack{root};
  while (!stack.empty()) {
    Sg::kwNode* node = stack.back();
    stack.pop_back();
    // Null children end here too, and the failed insert of a node already seen is what stops a
    // loop.
    if (node == nullptr || !seen.insert(node).second) continue;
    // The class must match exactly here, while the group test below also takes derived classes.
    if (node->getMeta() == Sg::kwGeometry::getClassMetaSafe()) _geometry->append(static_cast<Sg::kwGeometry*>(node));
    if (node->isOfType(Sg::kwGroup::getClassMetaSafe())) {
      auto* group = static_cast<Sg::kwGroup*>(node);
      // Pushed last to first because the stack reverses the order: children A, B, C go on as C, B,
      // A, so A and its whole subtree come off before B.
      for (int i = group->getChildCount() - 1; i >= 0; --i) stack.push_back(group->getChild(i));
    }
  }
  // Runs once the list is complete, as checkPart finds its node by number. A node that fails still
  // gets an entry, which keeps the numbers of the later ones right.
  for (int i = 0; i < _geometry->getCount(); ++i) _parts.push_back(checkPart(i));
}

Sg::kwGeometry* ModelMeshStrider::geometryAt(int subpart) const {
  if (_geometry == nullptr || subpart < 0 || subpart >= _geometry->getCount()) return nullptr;
  return _geometry->getAt(subpart);
}

// The part starts out unusable and each early return hands it back like that; `usable` is set only
// at the end of the two ways through, copied indices and indices read in place.
ModelMeshStrider::Part ModelMeshStrider::checkPart(int subpart) {
  Part part;
  Sg::kwGeometry* node = geometryAt(subpart);
  Attrs::kwGeometryAttr* attr = geometryAttrOf(node);
  if (attr == nullptr || attr->_vertexBuffer == nullptr) {
    Core::kwReportError("Mesh collider: geometry node '%s' has no geometry attribute over vertices; it gives no triangles.",
                        nameOf(node));
    return part;
  }
  const int primitive = attr->getPrimitiveType();
  const int faces = attr->getPrimitiveCount();
  if (primitive != Gfx::KW_GFX_DRAW_TRIANGLES && primitive != Gfx::KW_GFX_DRAW_TRIANGLE_STRIP &&
      primitive != Gfx::KW_GFX_DRAW_TRIANGLE_FAN) {
    Core::kwReportError("Mesh collider: geometry node '%s' draws primitive type %d, not triangles; it gives no triangles.",
                        nameOf(node), primitive);
    return part;
  }
  // An empty node is no error, so it gives no triangles without a report.
  if (faces <= 0) return part;

  Gfx::kwVertexLock vertices;
  if (attr->_vertexBuffer->lock(vertices, Gfx::kwVertexLock::kLockRead) != 0) {
    Core::kwReportError("Mesh collider: the vertices of geometry node '%s' cannot be read; it gives no triangles.",
                        nameOf(node));
    return part;
  }
  const Gfx::kwVertexElement* position = positionElement(vertices._format);
  const unsigned vertexCount = vertices._vertexCount;
  // The order of the tests matters: the stream number is checked before it indexes _streams. The
  // last test keeps the element inside one vertex: at offset 12 in a 24-byte stream the three
  // floats end at 24 and fit, at offset 16 they would end at 28 and fail.
  const bool floats = position != nullptr && position->_type == Gfx::KW_VERTEX_TYPE_FLOAT3 &&
                      position->_stream < Gfx::kwMaxVertexStreams && vertices._streams[position->_stream] != nullptr &&
                      position->_offset + 3 * sizeof(float) <= vertices._format->getStreamSize(position->_stream);
  // The tree quantizes the positions: each must be a finite number of a
  // sane size.
  bool finite = floats;
  if (floats) {
    const unsigned stride = vertices._format->getStreamSize(position->_stream);
    const uint8_t* base = vertices._streams[position->_stream] + position->_offset;
    for (unsigned v = 0; finite && v < vertexCount; ++v) {
      float xyz[3];
      // Copied out rather than read through a float pointer, since the offset and stride need not
      // be aligned for floats.
      std::memcpy(xyz, base + static_cast<size_t>(v) * stride, sizeof(xyz));
      // A NaN or an infinity fails isfinite. At the size limit a square is 1e36, still within a
      // float's range of about 3.4e38.
      for (float c : xyz) finite = finite && std::isfinite(c) && std::fabs(c) < 1e18f;
    }
  }
  // Unlocked before the findings are judged, so no return below leaves the buffer locked.
  // `position` belongs to the lock's format and is not read after this.
  attr->_vertexBuffer->unlock(vertices);
  if (!floats) {
    Core::kwReportError("Mesh collider: geometry node '%s' has no three-float positions; it gives no triangles.",
                        nameOf(node));
    return part;
  }
  if (!finite) {
    Core::kwReportError("Mesh collider: geometry node '%s' has a position that is not a finite number; it gives no "
                        "triangles.", nameOf(node));
    return part;
  }

  // The indices of one face each, counted in indices.
  const long long perFaceStart = primitive == Gfx::KW_GFX_DRAW_TRIANGLES ? 3 : 1;
  // Four triangles read 12 indices as a list but 6 as a strip or fan. The sum is done in long long
  // because three times the face count overflows an int above 715,827,882 faces.
  const long long indicesRead = primitive == Gfx::KW_GFX_DRAW_TRIANGLES ? 3LL * faces : faces + 2LL;

  // Bullet steps from triangle to triangle by a fixed stride and reads three neighbouring indices.
  // A fan returns to its first vertex each time, which no stride can express; an indexed strip
  // can, so it stays in place.
  if (attr->_indexBuffer == nullptr || primitive == Gfx::KW_GFX_DRAW_TRIANGLE_FAN) {
    // A copied list of triangles.
    std::vector<uint32_t> source;
    if (attr->_indexBuffer == nullptr) {
      // Without an index buffer the vertices are taken in order, 0, 1, 2 and so on, and the code
      // below can treat both cases alike.
      for (long long i = 0; i < indicesRead; ++i) source.push_back(static_cast<uint32_t>(i));
    } else {
      Gfx::kwIndexArrayLock indices;
      if (attr->_indexBuffer->lock(indices, 0) != 0) {
        Core::kwReportError("Mesh collider: the indices of geometry node '%s' cannot be read; it gives no triangles.",
                            nameOf(node));
        return part;
      }
      const int size = indices._indexSize;
      // The size is tested first to avoid dividing by zero; 30 bytes of 2-byte indices make 15.
      const long long available = size > 0 ? (indices._end - indices._start) / size : 0;
      const bool plain = indices._headerSize == 0 && !indices._hasRestartIndices && (size == 1 || size == 2 || size == 4);
      if (plain && indicesRead <= available) {
        for (long long i = 0; i < indicesRead; ++i) source.push_back(Attrs::kwReadIndex(indices._start + i * size, size));
      }
      attr->_indexBuffer->unlock(indices);
      // Tested again after the unlock, so that the failing return does not leave the index buffer
      // locked.
      if (!plain || indicesRead > available) {
        Core::kwReportError("Mesh collider: geometry node '%s' needs %lld indices of %lld; it gives no triangles.",
                            nameOf(node), indicesRead, available);
        return part;
      }
    }
    std::vector<uint32_t> triangles;
    triangles.reserve(static_cast<size_t>(faces) * 3);
    // With source 5, 6, 7, 8, 9 and three faces, a fan gives (5, 6, 7), (5, 7, 8), (5, 8, 9) and a
    // strip (5, 6, 7), (6, 7, 8), (7, 8, 9).
    for (int f = 0; f < faces; ++f) {
      if (primitive == Gfx::KW_GFX_DRAW_TRIANGLE_FAN) {
        triangles.insert(triangles.end(), {source[0], source[f + 1], source[f + 2]});
      } else if (primitive == Gfx::KW_GFX_DRAW_TRIANGLE_STRIP) {
        triangles.insert(triangles.end(), {source[f], source[f + 1], source[f + 2]});
      } else {
        triangles.insert(triangles.end(), {source[3 * f], source[3 * f + 1], source[3 * f + 2]});
      }
    }
    for (uint32_t index : triangles) {
      // One index out of range rejects the whole node. For geometry without indices this is also
      // the check of the face count: a list of 4 triangles over 11 vertices fails at index 11.
      if (index >= vertexCount) {
        Core::kwReportError("Mesh collider: geometry node '%s' names vertex %u of %u; it gives no triangles.",
                            nameOf(node), index, vertexCount);
        return part;
      }
    }
    // A non-empty copy is the mark by which the lock call chooses it over the index buffer;
    // `faces` is above zero here, so it cannot be empty.
    part.copiedIndices = std::move(triangles);
    part.indexType = PHY_INTEGER;
    part.indexStride = 3 * sizeof(uint32_t);
    part.faces = faces;
    part.usable = true;
    return part;
  }

  Gfx::kwIndexArrayLock indices;
  if (attr->_indexBuffer->lock(indices, 0) != 0) {
    Core::kwReportError("Mesh collider: the indices of geometry node '%s' cannot be read; it gives no triangles.",
                        nameOf(node));
    return part;
  }
  const int size = indices._indexSize;
  const bool plain = indices._headerSize == 0 && !indices._hasRestartIndices && (size == 1 || size == 2 || size == 4);
  const long long available = size > 0 ? (indices._end - indices._start) / size : 0;
  bool sound = plain && indicesRead <= available;
  // Stops at the first bad index, so a node gets one report and not one per index.
  for (long long i = 0; sound && i < indicesRead; ++i) {
    const uint32_t index = Attrs::kwReadIndex(indices._start + i * size, size);
    if (index >= vertexCount) {
      Core::kwReportError("Mesh collider: geometry node '%s' names vertex %u of %u; it gives no triangles.",
                          nameOf(node), index, vertexCount);
      sound = false;
    }
  }
  attr->_indexBuffer->unlock(indices);
  // A bad vertex number was reported in the loop; this covers the other reasons for `sound` being
  // false.
  if (!plain || indicesRead > available) {
    Core::kwReportError("Mesh collider: geometry node '%s' needs %lld indices of %lld; it gives no triangles.",
                        nameOf(node), indicesRead, available);
  }
  if (!sound) return part;
  part.indexType = size == 4 ? PHY_INTEGER : size == 2 ? PHY_SHORT : PHY_UCHAR;
  // With 2-byte indices a list steps 6 bytes, a strip only 2, so triangle f of a strip reads
  // indices f, f + 1 and f + 2.
  part.indexStride = static_cast<int>(perFaceStart * size);
  part.faces = faces;
  part.usable = true;
  return part;
}

long ModelMeshStrider::getTriangleCount() const {
  long count = 0;
  for (const Part& part : _parts) count += part.usable ? part.faces : 0;
  return count;
}

// Counts the failed parts as well; Bullet asks for those too and is told they have zero faces.
int ModelMeshStrider::getNumSubParts() const { return _geometry != nullptr ? _geometry->getCount() : 0; }

void ModelMeshStrider::getLockedReadOnlyVertexIndexBase(const unsigned char** vertexbase, int& numverts,
                                                        PHY_ScalarType& type, int& stride,
                                                        const unsigned char** indexbase, int& indexstride,
                                                        int& numfaces, PHY_ScalarType& indicestype,
                                                        int subpart) const {
  // A part that failed its checks reads as no triangles over no vertices.
  *vertexbase = reinterpret_cast<const unsigned char*>(kNoIndices);
  numverts = 0;
  type = PHY_FLOAT;
  stride = 3 * sizeof(float);
  *indexbase = reinterpret_cast<const unsigned char*>(kNoIndices);
  indexstride = 3 * sizeof(uint32_t);
  numfaces = 0;
  indicestype = PHY_INTEGER;
  // Blank records tell the unlock call that nothing is held, whichever return is taken below.
  _vertexLock = Gfx::kwVertexLock();
  _indexLock = Gfx::kwIndexArrayLock();
  if (subpart < 0 || subpart >= static_cast<int>(_parts.size()) || !_parts[subpart].usable) return;
  const Part& part = _parts[subpart];
  Attrs::kwGeometryAttr* attr = geometryAttrOf(geometryAt(subpart));
  if (attr == nullptr || attr->_vertexBuffer->lock(_vertexLock, Gfx::kwVertexLock::kLockRead) != 0) return;
  const Gfx::kwVertexElement* position = positionElement(_vertexLock._format);
  if (position == nullptr) {
    // Unlocked and blanked together, or the unlock call that follows would unlock the buffer a
    // second time.
    attr->_vertexBuffer->unlock(_vertexLock);
    _vertexLock = Gfx::kwVertexLock();
    return;
  }
  const unsigned char* indices = nullptr;
  if (part.copiedIndices.empty()) {
    if (attr->_indexBuffer == nullptr || attr->_indexBuffer->lock(_indexLock, 0) != 0) {
      // Both buffers are locked or neither: when the indices fail, the vertex lock is undone and
      // the outputs keep their empty values.
      attr->_vertexBuffer->unlock(_vertexLock);
      _vertexLock = Gfx::kwVertexLock();
      _indexLock = Gfx::kwIndexArrayLock();
      return;
    }
    indices = _indexLock._start;
  } else {
    // This pointer needs no lock, but it ends when _parts is rebuilt.
    indices = reinterpret_cast<const unsigned char*>(part.copiedIndices.data());
  }
  *vertexbase = _vertexLock._streams[position->_stream] + position->_offset;
  numverts = static_cast<int>(_vertexLock._vertexCount);
  stride = static_cast<int>(_vertexLock._format->getStreamSize(position->_stream));
  *indexbase = indices;
  indexstride = part.indexStride;
  numfaces = part.faces;
  indicestype = part.indexType;
}

void ModelMeshStrider::unLockReadOnlyVertexBase(int subpart) const {
  Attrs::kwGeometryAttr* attr = geometryAttrOf(geometryAt(subpart));
  if (attr == nullptr) return;
  // The lock records decide what is released, not the part's findings, so the call also suits a
  // sub-part that gave no triangles. With copied indices _indexLock is still blank and only the
  // vertices are unlocked.
  if (_vertexLock._format != nullptr || _vertexLock._streams[0] != nullptr) attr->_vertexBuffer->unlock(_vertexLock);
  if (_indexLock._start != nullptr && attr->_indexBuffer != nullptr) attr->_indexBuffer->unlock(_indexLock);
  _vertexLock = Gfx::kwVertexLock();
  _indexLock = Gfx::kwIndexArrayLock();
}
