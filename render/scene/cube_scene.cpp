/*
 * Builds small scenes and textures in memory and writes them to object files. The scene makers
 * chain model, transform, material node and geometry, and the image makers fill a locked r8g8b8a8
 * image texel by texel; both return one reference that the caller owns, or null. The writers pick
 * a saver by the path's extension, put the objects into a temporary directory and return 0 on
 * success and 1 on failure. Ownership differs between them: writeImage and kwWriteCubeSceneInfo
 * release what they are given, while writeObject leaves its object to the caller. A scene refers
 * to its material by name, so both must be written under matching names.
 */
#include "render/scene/cube_scene.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/handles/handle_name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "math/aa_box.h"
#include "render/attrs/geometry_attr.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_source3.h"

using namespace Core;

namespace Sg {

namespace {

using namespace Gfx;

// Creates the object through the class's meta object, in the given pool. The result can be null
// and otherwise carries a creation reference, which the caller has to release or hand over.
template <class T>
T* make(Core::kwMemoryPool* pool) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}
// As above, but also names the object. A failed creation is passed on as null, so callers test the
// result just once.
template <class T>
T* make(Core::kwMemoryPool* pool, const char* name) {
  T* object = make<T>(pool);
  if (object != nullptr) object->setName(name);
  return object;
}

// The axes of a face: its normal n and two edges u, v with u x v = n, in
// the order +X, -X, +Y, -Y, +Z, -Z.
struct Face {
  // n is copied as it stands into the normal element, so it must stay three packed floats.
  float n[3], u[3], v[3];
};
// Swapping u and v of a row would flip its winding and turn the face inwards. For +Y, (0,0,1) x
// (1,0,0) = (0,1,0). The row number also selects the face's entry in kCubeFaceColours.
constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};
// The corners of a face as (u, v) signs, counter-clockwise about n.
constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

kwVertexFormat* cubeFormat(Core::kwMemoryPool* pool) {
  // Four elements are filled and the fifth stays as constructed; setElements is given the array
  // without a separate count.
  kwVertexElement elements[5];
  const uint8_t types[4] = {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_UBYTE4N_COLOR,
                            KW_VERTEX_TYPE_FLOAT2};
  const uint8_t usages[4] = {KW_VERTEX_USAGE_POSITION, KW_VERTEX_USAGE_NORMAL, KW_VERTEX_USAGE_COLOR,
                             KW_VERTEX_USAGE_TEXCOORD};
  for (int i = 0; i < 4; ++i) {
    elements[i]._type = types[i];
    elements[i]._usage = usages[i];
  }
  // The caller owns the format. If the elements are refused it is released here and null is
  // returned, so a half-made format never gets out.
  auto* format = make<kwVertexFormat>(pool);
  if (format != nullptr && format->setElements(elements) != Keel::kSuccess) {
    format->release();
    return nullptr;
  }
  return format;
}

kwVertexBuffer* cubeVertices(Core::kwMemoryPool* pool) {
  kwVertexFormat* format = cubeFormat(pool);
  if (format == nullptr) return nullptr;
  auto* buffer = make<kwVertexBuffer>(pool);
  // The tests are chained so that each step runs only after the one before it succeeded: creation,
  // sizing and allocation, then the lock.
  bool ok = buffer != nullptr &&
            buffer->allocateData(buffer->configure(kCubeVertexCount, format, KW_GFX_DRAW_TRIANGLES)) == 0;
  // Dropped on success and failure alike. The code below reads the format through the buffer's own
  // `_format`, not through this pointer.
  format->release();
  kwVertexLock lock;
  ok = ok && buffer->lock(lock, kwVertexLock::kLockWrite) == 0;
  if (!ok) {
    Core::kwObjectRelease(buffer);
    return nullptr;
  }
  // Element positions and streams are looked up rather than assumed, so the writes follow whatever
  // layout cubeFormat sets up.
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* position = f->findElement(KW_VERTEX_USAGE_POSITION);
  const kwVertexElement* normal = f->findElement(KW_VERTEX_USAGE_NORMAL);
  const kwVertexElement* colour = f->findElement(KW_VERTEX_USAGE_COLOR);
  const kwVertexElement* uv = f->findElement(KW_VERTEX_USAGE_TEXCOORD);
  for (unsigned face = 0; face < 6; ++face) {
    const Face& axes = kFaces[face];
    for (unsigned corner = 0; corner < 4; ++corner) {
      // Corners are not shared between faces, because normal, colour and texture coordinates
      // belong to a face. The numbers run from 0 to 5 * 4 + 3 = 23, so kCubeVertexCount must cover
      // 24 vertices, and cubeIndices relies on the same numbering.
      const unsigned vertex = face * 4 + corner;
      float p[3];
      // Half of n plus or minus half of each edge gives a cube of edge 1 about the origin. For +X
      // and corner 0 that is 0.5 * (1, -1, -1) = (0.5, -0.5, -0.5).
      for (int k = 0; k < 3; ++k)
        p[k] = 0.5f * (axes.n[k] + kCorners[corner][0] * axes.u[k] + kCorners[corner][1] * axes.v[k]);
      std::memcpy(f->getElementPointer(position, vertex, lock._streams[position->_stream]), p, sizeof p);
      std::memcpy(f->getElementPointer(normal, vertex, lock._streams[normal->_stream]), axes.n, sizeof axes.n);
      std::memcpy(f->getElementPointer(colour, vertex, lock._streams[colour->_stream]), kCubeFaceColours[face], 4);
      // Maps the corner signs from -1..1 to 0..1, so corner 0 gets (0, 0) and corner 2 gets (1,
      // 1), and each face shows the whole texture.
      const float st[2] = {0.5f * (kCorners[corner][0] + 1.0f), 0.5f * (kCorners[corner][1] + 1.0f)};
      std::memcpy(f->getElementPointer(uv, vertex, lock._streams[uv->_stream]), st, sizeof st);
    }
  }
  buffer->unlock(lock);
  return buffer;
}

kwIndexBuffer* cubeIndices(Core::kwMemoryPool* pool, kwVertexFormat* vertexFormat) {
  auto* buffer = make<kwIndexBuffer>(pool);
  if (buffer == nullptr) return nullptr;
  unsigned counts[1] = {kCubeIndexCount};
  kwIndexArrayLock lock;
  // allocateData is true when no memory was obtained.
  const size_t size =
      buffer->configure(counts, 1, kwIndexFormat::findByName("i16"), KW_GFX_DRAW_TRIANGLES, vertexFormat);
  // The order matters: a size of 0 must not reach allocateData, and the lock needs allocated
  // memory. A failure at any point releases the buffer.
  if (size == 0 || buffer->allocateData(size) || buffer->lock(lock, 1) != 0) {
    buffer->release();
    return nullptr;
  }
  // The distance from one index to the next in bytes. Where a vertex takes several indices, only
  // the first slot of each group is written; a count of 0 is treated as 1.
  const size_t step = static_cast<size_t>(lock._indexSize) * (lock._indicesPerVertex > 0 ? lock._indicesPerVertex : 1);
  uint8_t* at = lock._start + lock._headerSize;
  for (unsigned face = 0; face < 6; ++face) {
    const unsigned base = face * 4;
    // Splits the face into two triangles along the diagonal from corner 0 to corner 2, both
    // keeping the counter-clockwise order. Face 1 gives 4, 5, 6 and 4, 6, 7. Six faces make 36
    // indices, which kCubeIndexCount must match.
    for (unsigned corner : {0u, 1u, 2u, 0u, 2u, 3u}) {
      Attrs::kwWriteIndex(at, lock._indexSize, base + corner);
      at += step;
    }
  }
  buffer->unlock(lock);
  return buffer;
}

}  // namespace

kwSceneInfo* kwMakeCubeScene(Core::kwMemoryPool* pool, const char* fileName) {
  // A null or empty name becomes "cube". The name goes to the scene info and the model and starts
  // the material's handle name.
  if (fileName == nullptr || *fileName == '\0') fileName = "cube";
  kwSceneInfo* info = make<kwSceneInfo>(pool, fileName);
  kwModelNode* model = make<kwModelNode>(pool, fileName);
  kwTransform* transform = make<kwTransform>(pool, "cubeTransform");
  auto* materialNode = make<kwFxMaterialNode>(pool, "cubeMaterialNode");
  kwGeometry* geometry = make<kwGeometry>(pool, "cubeGeometry");
  auto* attr = make<Attrs::kwGeometryAttr>(pool);
  kwVertexBuffer* vertices = cubeVertices(pool);
  // Indices are made only once there are vertices, so the test of `indices` below covers both
  // buffers.
  kwIndexBuffer* indices = vertices != nullptr ? cubeIndices(pool, vertices->_format) : nullptr;
  kwSceneInfo* result = nullptr;
  if (info != nullptr && model != nullptr && transform != nullptr && materialNode != nullptr && geometry != nullptr &&
      attr != nullptr &&
      indices != nullptr && info->_sceneGraphList != nullptr && geometry->_attributes != nullptr) {
    attr->setVertexBuffer(vertices);
    attr->setIndexBuffer(indices);
    geometry->_attributes->append(attr);
    // The geometry's box bound, so that the traversals cull the cube when
    // it is out of view.
    if (auto* box = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(pool))) {
      // Has to agree with the corners cubeVertices writes, half an edge to each side. If the box
      // cannot be created, the scene is still built, just without this bound.
      box->_min = Math::kwVec3f(-0.5f, -0.5f, -0.5f);
      box->_max = Math::kwVec3f(0.5f, 0.5f, 0.5f);
      geometry->_bound = box;  // the creation reference
    }
    // The part after the dot is the name under which kwWriteCubeSceneInfo stores the material; the
    // part before it is the scene's file name.
    const std::string material = std::string(fileName) + "." + kCubeMaterialName;
    materialNode->_materialInstance.initFromName(Core::kwHandleName(material.c_str()));
    // Links the chain from the bottom up and stops at the first append that fails. The scene info
    // gets the model only when the whole chain is joined.
    if (materialNode->appendChild(geometry) > 0 && transform->appendChild(materialNode) > 0 &&
        model->appendChild(transform) > 0) {
      info->setSceneGraph(model);
      info->_sceneGraphList->append(model);
      result = info;
      // Moves the reference to `result`, so that the releases below do not take the finished scene
      // with them.
      info = nullptr;
    }
  }
  // Success and failure both pass through here. The creation references are dropped, and on
  // success the parts live on through the links made above.
  Core::kwObjectRelease(indices);
  Core::kwObjectRelease(vertices);
  Core::kwObjectRelease(attr);
  Core::kwObjectRelease(geometry);
  Core::kwObjectRelease(materialNode);
  Core::kwObjectRelease(transform);
  Core::kwObjectRelease(model);
  Core::kwObjectRelease(info);
  if (result == nullptr) Core::kwReportError("Cube scene: out of memory");
  return result;
}

Gfx::kwImage2* kwMakeCheckerImage(Core::kwMemoryPool* pool) {
  auto* image = make<kwImage2>(pool, "image");
  if (image == nullptr) return nullptr;
  const int bytes = image->allocate(kCheckerTexels, kCheckerTexels, 1, 1, 1,
                                    kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  kwImageLevel begin;
  kwImageLevel end;
  if (bytes <= 0 || image->allocateData(bytes) != 0 || image->lock(&begin, &end, true) != 0) {
    image->release();
    return nullptr;
  }
  // Rows are stepped by the level's pitch, not by width times 4. The parity of x + y picks the
  // colour: (0, 0) and (1, 1) take entry 0, (1, 0) and (0, 1) entry 1.
  for (int y = 0; y < kCheckerTexels; ++y) {
    for (int x = 0; x < kCheckerTexels; ++x) {
      std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, kCheckerColours[(x + y) & 1], 4);
    }
  }
  image->unlock();
  return image;
}

namespace {

int writeObject(Core::kwObject* object, const char* name, const char* path, const char* what) {
  // The saver is chosen by what follows the last dot, so a null path or one without a dot ends in
  // the error below.
  const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
  Core::kwObjectSaver* saver = dot != nullptr ? Core::kwObjectSaver::findSaverByExtension(dot + 1) : nullptr;
  if (saver == nullptr) {
    Core::kwReportError("%s: '%s' names no object file kind this build writes", what, path != nullptr ? path : "");
    return 1;
  }
  auto* directory = make<Core::kwObjectDirectory>(nullptr);
  int result = 1;
  if (directory != nullptr) {
    // The directory holds this one object under `name`; the caller keeps its own reference to the
    // object and releases it afterwards.
    directory->addObject(object, nullptr, name);
    result = saver->write(directory, path, nullptr) == 0 ? 0 : 1;
    if (result != 0) Core::kwReportError("%s: '%s' could not be written", what, path);
  }
  Core::kwObjectRelease(directory);
  return result;
}

}  // namespace

Gfx::kwImage2* kwMakeSolidImage(const uint8_t (&colour)[4], Core::kwMemoryPool* pool) {
  auto* image = make<kwImage2>(pool, "image");
  if (image == nullptr) return nullptr;
  const int bytes = image->allocate(kSolidTexels, kSolidTexels, 1, 1, 1,
                                    kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  kwImageLevel begin;
  kwImageLevel end;
  if (bytes <= 0 || image->allocateData(bytes) != 0 || image->lock(&begin, &end, true) != 0) {
    image->release();
    return nullptr;
  }
  for (int y = 0; y < kSolidTexels; ++y) {
    for (int x = 0; x < kSolidTexels; ++x) std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, colour, 4);
  }
  image->unlock();
  return image;
}

int kwWriteSolidTexture(const char* path, const uint8_t (&colour)[4]) {
  Gfx::kwImage2* image = kwMakeSolidImage(colour);
  if (image == nullptr) return 1;
  const int result = writeObject(image, "image", path, "Texture");
  image->release();
  return result;
}

int kwWriteCheckerTexture(const char* path) {
  Gfx::kwImage2* image = kwMakeCheckerImage();
  if (image == nullptr) return 1;
  const int result = writeObject(image, "image", path, "Checker texture");
  image->release();
  return result;
}

namespace {

// A new r8g8b8a8 image of that size whose texel (x, y) is colour(x, y).
template <class Colour>
Gfx::kwImage2* makeImage(Core::kwMemoryPool* pool, int width, int height, Colour colour) {
  auto* image = make<kwImage2>(pool, "image");
  if (image == nullptr) return nullptr;
  const int bytes = image->allocate(width, height, 1, 1, 1, kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  kwImageLevel begin;
  kwImageLevel end;
  if (bytes <= 0 || image->allocateData(bytes) != 0 || image->lock(&begin, &end, true) != 0) {
    image->release();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t texel[4];
      // `texel` is not initialised, so the callback has to set all four bytes.
      colour(x, y, texel);
      std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, texel, 4);
    }
  }
  image->unlock();
  return image;
}

// Takes over the caller's reference and accepts null, so a maker's result can be passed straight
// in.
int writeImage(Gfx::kwImage2* image, const char* path, const char* what) {
  if (image == nullptr) return 1;
  const int result = writeObject(image, "image", path, what);
  image->release();
  return result;
}

}  // namespace

Gfx::kwImage2* kwMakeBeamImage(Core::kwMemoryPool* pool) {
  // Every row is the same: white, with an alpha that depends on the column alone. kBeamAlpha needs
  // an entry for each of the kBeamTexels columns.
  return makeImage(pool, kBeamTexels, kBeamTexels, [](int x, int, uint8_t* texel) {
    texel[0] = texel[1] = texel[2] = 255;
    texel[3] = kBeamAlpha[x];
  });
}

Gfx::kwImage2* kwMakeScorchImage(Core::kwMemoryPool* pool) {
  // Four plain frames in a 2 by 2 grid, numbered row by row. The integer divisions give 0 or 1, so
  // a texel in the second column of the second row takes colour 1 * 2 + 1 = 3.
  return makeImage(pool, 2 * kScorchFrameTexels, 2 * kScorchFrameTexels, [](int x, int y, uint8_t* texel) {
    std::memcpy(texel, kScorchColours[(y / kScorchFrameTexels) * 2 + x / kScorchFrameTexels], 4);
  });
}

int kwWriteBeamTexture(const char* path) { return writeImage(kwMakeBeamImage(), path, "Beam texture"); }

int kwWriteScorchTexture(const char* path) { return writeImage(kwMakeScorchImage(), path, "Scorch texture"); }

int kwWriteCubeSceneInfo(kwSceneInfo* info, const char* path, kwFxMaterial* given) {
  // `info` is consumed on every path, so the caller must not use it afterwards. A null `info`
  // counts as a failed creation and returns 1, which lets the makers' results be passed in
  // directly.
  if (info == nullptr) return 1;
  const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
  Core::kwObjectSaver* saver = dot != nullptr ? Core::kwObjectSaver::findSaverByExtension(dot + 1) : nullptr;
  if (saver == nullptr) {
    Core::kwReportError("Cube scene: '%s' names no object file kind this build writes", path != nullptr ? path : "");
    info->release();
    return 1;
  }
  kwFxMaterial* material = given;
  if (material != nullptr) {
    // The extra reference balances the release at the end, so a given material stays the caller's
    // while one made here is freed.
    Core::kwObjectAddRef(material);
  } else {
    material = kwMakeCubeMaterial();
  }
  auto* directory = make<Core::kwObjectDirectory>(nullptr);
  int result = 1;
  if (directory != nullptr && material != nullptr) {
    directory->addObject(info, nullptr, info->getName().c_str());
    // This name must equal the last part of the handle name that kwMakeCubeScene gives the
    // material node.
    directory->addObject(material, nullptr, kCubeMaterialName);
    result = saver->write(directory, path, nullptr) == 0 ? 0 : 1;
    if (result != 0) Core::kwReportError("Cube scene: '%s' could not be written", path);
  }
  info->release();
  Core::kwObjectRelease(material);
  Core::kwObjectRelease(directory);
  return result;
}

namespace {

// The file name of a path without folder and extension.
std::string baseName(const char* path) {
  // Cuts at the first dot, whereas the saver lookup uses the last: "out/cube.a.b" gives "cube". A
  // null path gives an empty name, which kwMakeCubeScene replaces with its default.
  std::string name = path != nullptr ? path : "";
  const size_t slash = name.find_last_of("/:\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

}  // namespace

int kwWriteCubeScene(const char* path, kwFxMaterial* material) {
  // Checked before anything is built, so an unusable path costs no scene. kwWriteCubeSceneInfo
  // checks again because it can also be called on its own.
  const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
  if (dot == nullptr || Core::kwObjectSaver::findSaverByExtension(dot + 1) == nullptr) {
    Core::kwReportError("Cube scene: '%s' names no object file kind this build writes", path != nullptr ? path : "");
    return 1;
  }
  return kwWriteCubeSceneInfo(kwMakeCubeScene(), path, material);
}

kwSceneInfo* kwMakeTurningCubeScene(const char* fileName, Core::kwMemoryPool* pool) {
  kwSceneInfo* info = kwMakeCubeScene(pool, fileName);
  if (info == nullptr) return nullptr;
  auto* model = static_cast<kwGroup*>(info->_sceneGraph);
  // The cast relies on kwMakeCubeScene having appended the transform as the model's first child; a
  // change to that chain must be followed here.
  auto* transform = model != nullptr && model->getChildCount() > 0 ? static_cast<kwTransform*>(model->getChild(0)) : nullptr;
  auto* turn = make<kwTransformSource3>(pool);
  if (transform == nullptr || turn == nullptr || turn->_data == nullptr || turn->_times == nullptr) {
    Core::kwObjectRelease(turn);
    info->release();
    Core::kwReportError("Cube scene: out of memory");
    return nullptr;
  }
  // A quarter turn about +Z over kTurnSeconds, then held: two keys of one
  // quaternion each, interpolated spherically. The source's matrix of a
  // quaternion (x, y, z, w) turns row vectors by the opposite angle of the
  // math library's, so the end key holds -sin for a turn of +X towards +Y.
  const float half = 0.5f * kTurnDegrees * 3.14159265f / 180.0f;
  // Four values per key, in the order x, y, z, w. The first key is the identity.
  turn->_dataStride = 4;
  turn->appendKey(0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
  // For a quarter turn `half` is about 0.785, which makes this key (0, 0, -0.707, 0.707), still of
  // unit length.
  turn->appendKey(kTurnSeconds, {0.0f, 0.0f, -std::sin(half), std::cos(half)});
  turn->_componentChannels = kSource3Quaternion;
  turn->_interpolationMethod[1] = 3;  // spherical
  // Equal to the time of the last key, so the clamped play mode holds the end position from there
  // on.
  turn->_duration = kTurnSeconds;
  turn->_playMode = Utils::KW_UTILS_PLAY_MODE_CLAMP;
  transform->_transformInput3 = turn;  // the creation reference
  return info;
}

int kwWriteTurningCubeScene(const char* path, kwFxMaterial* material) {
  const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
  if (dot == nullptr || Core::kwObjectSaver::findSaverByExtension(dot + 1) == nullptr) {
    Core::kwReportError("Cube scene: '%s' names no object file kind this build writes", path != nullptr ? path : "");
    return 1;
  }
  // Naming the scene after its file makes the material's handle name start with that file name.
  const std::string name = baseName(path);
  return kwWriteCubeSceneInfo(kwMakeTurningCubeScene(name.c_str()), path, material);
}

kwCubeMaterial* kwMakeCubeMaterial(Core::kwMemoryPool* pool) {
  auto* material = make<kwCubeMaterial>(pool, kCubeMaterialName);
  if (material == nullptr) return nullptr;
  // The texture is given by path and the effect by handle name.
  material->checkerTexture = Core::kwStringRef(kCubeCheckerPath);
  material->_effectHandle.initFromName(Core::kwHandleName(kCubeEffectHandle));
  return material;
}

KW_REGISTER_CLASS(kwCubeMaterial, KW_FIELDS_kwCubeMaterial)

}  // namespace Sg
