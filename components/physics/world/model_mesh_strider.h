#pragma once

#include <cstdint>
#include <vector>

#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>

#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"

namespace Render {
class kwModel;
}
namespace Sg {
class kwGeometry;
class kwGeometryList;
class kwNode;
}

// The triangles of a model's geometry for Bullet's triangle meshes: one
// sub-part per node of the model's scene that is exactly a geometry node
// (depth first, children in order; a node met twice is taken once), read in
// place from its locked vertex and index buffers.
//
// Model files are outside input: each node is checked once, when the model
// is set. A node gives no triangles, with a report, unless its first
// attribute is a geometry attribute over a vertex buffer whose position
// element is three finite floats, its primitive type is a triangle list, strip or
// fan, its index data has 1-, 2- or 4-byte indices without strip headers or
// restart entries, the face count times the index stride fits the locked
// index data and every index it reads is below the vertex count. Fans (and
// geometry without indices) are read through a copied index list of
// (0, i, i + 1) triangles (32-bit).
//
// Vertices are in the model's units; the collider scales the shape.
class ModelMeshStrider : public btStridingMeshInterface {
 public:
  ModelMeshStrider();
  ~ModelMeshStrider() override;

  // Holds the model (counted) and lists its geometry nodes; null leaves the
  // list empty.
  void setModel(Render::kwModel* model);
  // The same for a scene node without a model (tests, tools).
  void setScene(Sg::kwNode* scene);

  // Triangles over all sub-parts that passed the checks.
  long getTriangleCount() const;

  void getLockedVertexIndexBase(unsigned char**, int&, PHY_ScalarType&, int&, unsigned char**, int&, int&,
                                PHY_ScalarType&, int) override {}
  void getLockedReadOnlyVertexIndexBase(const unsigned char** vertexbase, int& numverts, PHY_ScalarType& type,
                                        int& stride, const unsigned char** indexbase, int& indexstride,
                                        int& numfaces, PHY_ScalarType& indicestype, int subpart) const override;
  void unLockVertexBase(int) override {}
  void unLockReadOnlyVertexBase(int subpart) const override;
  int getNumSubParts() const override;
  void preallocateVertices(int) override {}
  void preallocateIndices(int) override {}

 private:
  // What the checks found for one geometry node.
  struct Part {
    bool usable = false;
    int faces = 0;
    int indexStride = 0;  // bytes from one triangle's first index to the next's
    PHY_ScalarType indexType = PHY_INTEGER;
    std::vector<uint32_t> copiedIndices;  // fans and non-indexed geometry
  };

  void collectGeometry(Sg::kwNode* root);
  Part checkPart(int subpart);
  Sg::kwGeometry* geometryAt(int subpart) const;

  Render::kwModel* _model = nullptr;          // counted
  mutable Gfx::kwVertexLock _vertexLock;      // of the sub-part locked now
  mutable Gfx::kwIndexArrayLock _indexLock;   // of the sub-part locked now
  Sg::kwGeometryList* _geometry = nullptr;    // counted list of counted nodes
  std::vector<Part> _parts;
  static const uint32_t kNoIndices[3];
};
