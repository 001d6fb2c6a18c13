#pragma once

#include "render/scene/scene_nodes.h"

// The sample's first model: a unit cube centred on the origin (edges of
// length 1), one colour per face, as a scene:
//
//   kwSceneInfo "cube"
//     kwModelNode "cube"
//       kwTransform "cubeTransform" (identity)
//         kwGeometry "cubeGeometry": one geometry attribute, 24 vertices
//           (float3 position, float3 normal, ubyte4n colour), 36 16-bit
//           indices of a triangle list, faces counter-clockwise seen from
//           outside.
//
// Face colours (RGBA bytes): +X red, -X cyan, +Y green, -Y magenta,
// +Z blue, -Z yellow; alpha 255.

namespace Gfx {
class kwImage2;
}

namespace Sg {

inline constexpr unsigned kCubeVertexCount = 24;
inline constexpr unsigned kCubeIndexCount = 36;

// The face colours in the order +X, -X, +Y, -Y, +Z, -Z.
inline constexpr uint8_t kCubeFaceColours[6][4] = {{255, 0, 0, 255},   {0, 255, 255, 255}, {0, 255, 0, 255},
                                                   {255, 0, 255, 255}, {0, 0, 255, 255},   {255, 255, 0, 255}};

// A new scene (the caller releases it); null when memory runs out.
kwSceneInfo* kwMakeCubeScene(Core::kwMemoryPool* pool = nullptr);

// The sample's checker texture: kCheckerTexels x kCheckerTexels texels in
// r8g8b8a8, texel (x, y) of colour kCheckerColours[(x + y) & 1]. Its object
// file holds the image as the object "image", so a material names it by
// the file's name.
inline constexpr int kCheckerTexels = 4;
inline constexpr uint8_t kCheckerColours[2][4] = {{240, 200, 40, 255}, {30, 60, 200, 255}};

// A new checker image (the caller releases it); null when it cannot be made.
Gfx::kwImage2* kwMakeCheckerImage(Core::kwMemoryPool* pool = nullptr);
// Writes the checker texture to an object file chosen by the extension of
// `path` (an engine path); 0, or 1 (reported).
int kwWriteCheckerTexture(const char* path);

// Writes the cube scene to an object file chosen by the extension of
// `path` (an engine path: "kwx", "kwb" or "kwz"); 0, or 1 (reported).
int kwWriteCubeScene(const char* path);

}  // namespace Sg
