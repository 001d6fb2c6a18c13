/*
 * Builds a cube scene and a turning variant of it, writes them to ram files, loads them back and
 * checks that the same tree, names and mesh come out. readMesh copies the locked buffers into
 * plain vectors, and expectCube uses them for its checks of faces, winding, colours and texture
 * coordinates; it can also hand the mesh on, so that a loaded one is compared with the built one.
 * The rest covers the text outline of shared nodes, the sampled rotation and file kinds that are
 * refused.
 */
#include "render/scene/cube_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/handle_name.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_outline.h"
#include "render/transform/transform_nodes.h"
#include "math/aa_box.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class CubeScene : public Gfx::GfxTest {};

// What a test reads of the cube's mesh.
struct Mesh {
  std::vector<float> positions, normals;  // three floats a vertex
  std::vector<std::vector<uint8_t>> colours;
  std::vector<float> uvs;  // two floats a vertex
  std::vector<uint32_t> indices;
};

// Returns what it has so far when a buffer is missing or cannot be locked, so a failure shows as
// empty vectors, which the caller catches by their sizes. A lock that succeeded is undone before
// the return.
Mesh readMesh(Attrs::kwGeometryAttr* attr) {
  using namespace Gfx;
  Mesh mesh;
  kwVertexBuffer* vertices = attr->_vertexBuffer;
  kwVertexLock lock;
  if (vertices == nullptr || vertices->lock(lock, kwVertexLock::kLockRead) != 0) return mesh;
  const kwVertexFormat* f = vertices->_format;
  const kwVertexElement* p = f->findElement(KW_VERTEX_USAGE_POSITION);
  const kwVertexElement* n = f->findElement(KW_VERTEX_USAGE_NORMAL);
  const kwVertexElement* c = f->findElement(KW_VERTEX_USAGE_COLOR);
  const kwVertexElement* uv = f->findElement(KW_VERTEX_USAGE_TEXCOORD);
  // The null checks stand in the loop condition: a format that lacks one of the four usages gives
  // no vertices at all, and the unlock below still runs.
  for (unsigned v = 0; p != nullptr && n != nullptr && c != nullptr && uv != nullptr && v < lock._vertexCount; ++v) {
    float xyz[3];
    std::memcpy(xyz, f->getElementPointer(p, v, lock._streams[p->_stream]), 12);
    mesh.positions.insert(mesh.positions.end(), xyz, xyz + 3);
    std::memcpy(xyz, f->getElementPointer(n, v, lock._streams[n->_stream]), 12);
    mesh.normals.insert(mesh.normals.end(), xyz, xyz + 3);
    const uint8_t* rgba = f->getElementPointer(c, v, lock._streams[c->_stream]);
    mesh.colours.emplace_back(rgba, rgba + 4);
    float st[2];
    std::memcpy(st, f->getElementPointer(uv, v, lock._streams[uv->_stream]), 8);
    mesh.uvs.insert(mesh.uvs.end(), st, st + 2);
  }
  vertices->unlock(lock);
  kwIndexBuffer* indices = attr->_indexBuffer;
  kwIndexArrayLock ilock;
  if (indices == nullptr || indices->lock(ilock, 0) != 0) return mesh;
  const uint8_t* at = ilock._start + ilock._headerSize;
  // One step is the index size times the indices kept for a vertex, with a count of 0 taken as 1
  // so that the pointer still moves. Two-byte indices with three for a vertex would give a step of
  // 6, and the loop reads the first of each group.
  const size_t step =
      static_cast<size_t>(ilock._indexSize) * (ilock._indicesPerVertex > 0 ? ilock._indicesPerVertex : 1);
  for (unsigned i = 0; i < kCubeIndexCount; ++i, at += step)
    mesh.indices.push_back(Attrs::kwReadIndex(at, ilock._indexSize));
  indices->unlock(ilock);
  return mesh;
}

// The cube's tree below its info, and its mesh, as the sample relies on.
void expectCube(kwSceneInfo* info, Mesh* out = nullptr) {
  // A failed ASSERT leaves only this function, not the calling test. out is filled on the last
  // line, so it then keeps what the caller put in.
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->getName().c_str(), "cube");
  ASSERT_NE(info->_sceneGraph, nullptr);
  // Comparing the meta objects accepts this exact class and no derived one, and it has to come
  // before the cast that relies on it.
  ASSERT_EQ(info->_sceneGraph->getMeta(), kwModelNode::getClassMetaSafe());
  auto* model = static_cast<kwModelNode*>(info->_sceneGraph);
  ASSERT_NE(info->_sceneGraphList, nullptr);
  ASSERT_EQ(info->_sceneGraphList->getCount(), 1);
  EXPECT_EQ(info->_sceneGraphList->getAt(0), model);
  EXPECT_TRUE(model->isVisibleGame());
  EXPECT_TRUE(model->isVisibleCull());
  ASSERT_EQ(model->getChildCount(), 1);
  ASSERT_EQ(model->getChild(0)->getMeta(), kwTransform::getClassMetaSafe());
  auto* transform = static_cast<kwTransform*>(model->getChild(0));
  EXPECT_STREQ(transform->getName().c_str(), "cubeTransform");
  // The comparison is by bytes, so a -0 in the place of a 0 would fail it too.
  EXPECT_EQ(std::memcmp(&transform->_m, &kSceneIdentity, sizeof kSceneIdentity), 0);
  EXPECT_EQ(transform->getParentCount(), 1);
  ASSERT_EQ(transform->getChildCount(), 1);
  ASSERT_EQ(transform->getChild(0)->getMeta(), kwFxMaterialNode::getClassMetaSafe());
  auto* materialNode = static_cast<kwFxMaterialNode*>(transform->getChild(0));
  EXPECT_STREQ(materialNode->getName().c_str(), "cubeMaterialNode");
  // Handles read back from a binary file keep only the names' keys.
  EXPECT_EQ(materialNode->_materialInstance.getKey(), Core::kwHandle(Core::kwHandleName("cube.cubeMaterial")).getKey());
  ASSERT_EQ(materialNode->getChildCount(), 1);
  ASSERT_EQ(materialNode->getChild(0)->getMeta(), kwGeometry::getClassMetaSafe());
  auto* geometry = static_cast<kwGeometry*>(materialNode->getChild(0));
  EXPECT_STREQ(geometry->getName().c_str(), "cubeGeometry");
  EXPECT_EQ(geometry->getParent(0), materialNode);
  EXPECT_EQ(geometry->_handle, kwGeometry::getClassMetaSafe()->_id);
  EXPECT_EQ(geometry->getTriangleCount(), 12);
  ASSERT_EQ(geometry->_attributes->getCount(), 1);
  ASSERT_EQ(geometry->_attributes->getAt(0)->getMeta(), Attrs::kwGeometryAttr::getClassMetaSafe());
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(0));
  EXPECT_EQ(attr->getVertexCount(), kCubeVertexCount);
  EXPECT_EQ(attr->getPrimitiveType(), Gfx::KW_GFX_DRAW_TRIANGLES);
  Mesh mesh = readMesh(attr);
  // These sizes have to hold before the loops below index the vectors by the cube's fixed counts.
  ASSERT_EQ(mesh.positions.size(), 3 * kCubeVertexCount);
  ASSERT_EQ(mesh.uvs.size(), 2 * kCubeVertexCount);
  ASSERT_EQ(mesh.indices.size(), kCubeIndexCount);
  // Every face: four corners at +-0.5 on the face's plane, its colour, and
  // two triangles wound counter-clockwise seen from outside.
  for (unsigned t = 0; t < kCubeIndexCount / 3; ++t) {
    // Faces take two triangles and four vertices each, in the same order: triangles 4 and 5 belong
    // to face 2 and may use vertices 8 to 11 only.
    const unsigned face = t / 2;
    float e[2][3];
    const uint32_t* tri = &mesh.indices[t * 3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(tri[k] / 4, face) << "triangle " << t;
    for (int k = 0; k < 3; ++k) {
      e[0][k] = mesh.positions[tri[1] * 3 + k] - mesh.positions[tri[0] * 3 + k];
      e[1][k] = mesh.positions[tri[2] * 3 + k] - mesh.positions[tri[0] * 3 + k];
    }
    const float cross[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                            e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    const float* n = &mesh.normals[tri[0] * 3];
    // The cross product of the two edges points outwards for a counter-clockwise triangle. A
    // flipped one gives a negative product with the normal, and one with no area gives 0, which
    // fails as well.
    EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0f) << "triangle " << t;
  }
  for (unsigned v = 0; v < kCubeVertexCount; ++v) {
    const float* p = &mesh.positions[v * 3];
    const float* n = &mesh.normals[v * 3];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p[k] < 0 ? -p[k] : p[k], 0.5f) << "vertex " << v;
      // A non-zero component marks the axis the face looks along: a normal of (0, 0, -1) needs z =
      // -0.5. As the position is 0.5 or -0.5 on each axis, the component has to be exactly 1 or
      // -1.
      if (n[k] != 0.0f) {
        EXPECT_EQ(p[k], 0.5f * n[k]) << "vertex " << v;
      }
    }
    EXPECT_EQ(mesh.colours[v], std::vector<uint8_t>(kCubeFaceColours[v / 4], kCubeFaceColours[v / 4] + 4));
  }
  // The front face (+Z) maps the texture with (0, 0) at its lower left
  // (-X, -Y) and (1, 1) at its upper right; every face maps it whole.
  for (unsigned v = 16; v < 20; ++v) {
    // Vertices 16 to 19 are the four of face 4. x = -0.5 gives u = 0 and x = 0.5 gives u = 1, both
    // exact in floats.
    EXPECT_EQ(mesh.uvs[v * 2], mesh.positions[v * 3] + 0.5f) << "vertex " << v;
    EXPECT_EQ(mesh.uvs[v * 2 + 1], mesh.positions[v * 3 + 1] + 0.5f) << "vertex " << v;
  }
  for (unsigned face = 0; face < 6; ++face) {
    std::vector<float> corners(mesh.uvs.begin() + face * 8, mesh.uvs.begin() + face * 8 + 8);
    EXPECT_EQ(corners, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1})) << "face " << face;
  }
  if (out != nullptr) *out = mesh;
}

TEST_F(CubeScene, BuiltInCodeItIsAModelOverATransformOverTheMaterialAndTheCubesGeometry) {
  kwSceneInfo* info = kwMakeCubeScene();
  expectCube(info);
  Core::kwObjectRelease(info);
}

TEST_F(CubeScene, WrittenAsEveryObjectFileKindItLoadsBackTheSame) {
  kwSceneInfo* built = kwMakeCubeScene();
  Mesh expected;
  expectCube(built, &expected);
  Core::kwObjectRelease(built);
  for (const char* extension : {"kwx", "kwb", "kwz"}) {
    SCOPED_TRACE(extension);
    const std::string file = std::string("ram:/cube.") + extension;
    ASSERT_EQ(kwWriteCubeScene(file.c_str()), 0);
    auto* in =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(in->getLostObjectCount(), 0);
    Mesh loaded;
    expectCube(static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0)), &loaded);
    // Loaded floats are compared without a tolerance, so each file kind has to keep them exactly.
    // Colours are not listed, as expectCube has held them against the table already.
    EXPECT_EQ(loaded.positions, expected.positions);
    EXPECT_EQ(loaded.normals, expected.normals);
    EXPECT_EQ(loaded.indices, expected.indices);
    EXPECT_EQ(loaded.uvs, expected.uvs);
    auto* material = static_cast<kwCubeMaterial*>(in->getObjectByType(kwCubeMaterial::getClassMetaSafe(), 0));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->getName().c_str(), kCubeMaterialName);
    EXPECT_EQ(std::string(material->checkerTexture.c_str()), kCubeCheckerPath);
    EXPECT_EQ(material->_effectHandle.getKey(), Core::kwHandle(Core::kwHandleName(kCubeEffectHandle)).getKey());
    EXPECT_EQ(kwOutlineScene(static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0))),
              "kwSceneInfo \"cube\"\n"
              "  kwModelNode \"cube\"\n"
              "    kwTransform \"cubeTransform\"\n"
              "      kwFxMaterialNode \"cubeMaterialNode\"\n"
              "        kwGeometry \"cubeGeometry\": 12 triangles, 24 vertices\n");
    // The scene and the material were fetched without taking a reference, so the directory has to
    // outlive their last use.
    Core::kwObjectRelease(in);
  }
}

TEST_F(CubeScene, OutlinesNameASharedNodeOnceAndOpenItOnce) {
  kwSceneInfo* info = kwMakeCubeScene();
  auto* model = static_cast<kwModelNode*>(info->_sceneGraph);
  auto* set = static_cast<kwAttrSet*>(kwAttrSet::getClassMetaSafe()->createInstance(nullptr));
  set->setName("shared");
  ASSERT_EQ(model->appendChild(set), 2);
  ASSERT_EQ(static_cast<kwGroup*>(model->getChild(0))->appendChild(set), 2);
  set->release();
  // The outline goes depth first. The set is met below the transform first and written out there;
  // directly under the model it only gets the mark, without its attribute count.
  EXPECT_EQ(kwOutlineNode(model),
            "kwModelNode \"cube\"\n"
            "  kwTransform \"cubeTransform\"\n"
            "    kwFxMaterialNode \"cubeMaterialNode\"\n"
            "      kwGeometry \"cubeGeometry\": 12 triangles, 24 vertices\n"
            "    kwAttrSet \"shared\": 0 attributes\n"
            "  kwAttrSet \"shared\" (shared)\n");
  Core::kwObjectRelease(info);
}

// The turning cube read back from its file: the walk's matrix of its
// transform turns +X towards +Y by 30 degrees a second (a quarter turn at 3
// seconds, held after), before the first key it is the first key's; the
// geometry keeps its box bound; the material's handle is in the file's
// namespace.
TEST_F(CubeScene, TheTurningCubesTransformTurnsItAQuarterTurnInThreeSeconds) {
  ASSERT_EQ(kwWriteTurningCubeScene("ram:/turning.kwz"), 0);
  auto* in = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(in->load("ram:/turning.kwz", Core::kBlocking, nullptr), 0);
  auto* info = static_cast<kwSceneInfo*>(in->getObjectByType(kwSceneInfo::getClassMetaSafe(), 0));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->getName().c_str(), "turning");
  auto* model = static_cast<kwGroup*>(info->_sceneGraph);
  ASSERT_NE(model, nullptr);
  auto* transform = static_cast<kwTransform*>(model->getChild(0));
  ASSERT_NE(transform->_transformInput3, nullptr);
  auto* materialNode = static_cast<kwFxMaterialNode*>(transform->getChild(0));
  EXPECT_EQ(materialNode->_materialInstance.getKey(), Core::kwHandle(Core::kwHandleName("turning.cubeMaterial")).getKey());
  auto* geometry = static_cast<kwNode*>(materialNode->getChild(0));
  ASSERT_NE(geometry->_bound, nullptr);
  ASSERT_TRUE(geometry->_bound->isOfType(Math::kwAABox::getClassMetaSafe()));
  const auto* box = static_cast<const Math::kwAABox*>(geometry->_bound);
  EXPECT_EQ(box->_min.x, -0.5f);
  EXPECT_EQ(box->_max.z, 0.5f);
  struct Case {
    float seconds;
    float degrees;
  };
  // Between 0 and 3 seconds the angle is 30 times the time, so 1.5 gives 45 and 2 gives 60; -1 and
  // 7 lie outside and must hold the angle of the nearer end.
  for (const Case& c : {Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{1.5f, 45.0f}, Case{2.0f, 60.0f}, Case{3.0f, 90.0f},
                        Case{7.0f, 90.0f}}) {
    SCOPED_TRACE(c.seconds);
    Math::kwMatrix44f m;
    transform->getMatrixAt(c.seconds, m);
    const float r = c.degrees * 3.14159265f / 180.0f;
    // Row vectors: the first row is the image of +X. The spherical
    // interpolation is the math library's fast one (within 0.2 degrees).
    EXPECT_NEAR(m.m[0][0], std::cos(r), 3e-3f);
    // The sign tells the direction: turning the other way would give the same cosine but a
    // negative sine.
    EXPECT_NEAR(m.m[0][1], std::sin(r), 3e-3f);
    EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][0], 0.0f, 1e-6f);
  }
  // Without the keyframed source the transform's own matrix holds.
  Core::kwObjectReplaceRef(transform->_transformInput3, nullptr);
  transform->_transformInput3 = nullptr;
  Math::kwMatrix44f still;
  // At this time the keys gave 45 degrees, so a diagonal of 1 shows that the source no longer has
  // a say.
  transform->getMatrixAt(1.5f, still);
  EXPECT_EQ(still.m[0][0], 1.0f);
  EXPECT_EQ(still.m[0][1], 0.0f);
  Core::kwObjectRelease(in);
}

TEST_F(CubeScene, AnUnknownFileKindIsRefused) {
  // An unknown extension and a missing one give the same result, 1, where a write that worked
  // gives 0.
  EXPECT_EQ(kwWriteCubeScene("ram:/cube.obj"), 1);
  EXPECT_EQ(kwWriteCubeScene("ram:/cube"), 1);
}

}  // namespace
}  // namespace Sg
