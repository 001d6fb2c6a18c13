#pragma once

#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"

// The sample's first model: a unit cube centred on the origin (edges of
// length 1), one colour per face, as a scene:
//
//   kwSceneInfo "cube"
//     kwModelNode "cube"
//       kwTransform "cubeTransform" (identity)
//         kwFxMaterialNode "cubeMaterialNode" (material "cube.cubeMaterial")
//           kwGeometry "cubeGeometry" (bound: the box -0.5..0.5): one
//             geometry attribute, 24 vertices
//             (float3 position, float3 normal, ubyte4n colour, float2
//             texture coordinates), 36 16-bit indices of a triangle list,
//             faces counter-clockwise seen from outside.
//
// Face colours (RGBA bytes): +X red, -X cyan, +Y green, -Y magenta,
// +Z blue, -Z yellow; alpha 255. Each face maps the whole texture: (0, 0)
// at its (-u, -v) corner, (1, 1) at its (+u, +v) corner, u and v the face's
// edges (+Z: u = +X, v = +Y).
//
// The object file holds the scene and its material, "cubeMaterial": the
// one its writer is given (the sample's generator gives a framework
// material), or a kwCubeMaterial: the effect "cubeeffect.effect" (the
// sample's effect file "effects:/cubeeffect.kwz"), whose sampler
// "checkerSampler" binds the material's `checkerTexture`,
// "textures:/checker.kwz".

namespace Gfx {
class kwImage2;
}

namespace Sg {

inline constexpr unsigned kCubeVertexCount = 24;
inline constexpr unsigned kCubeIndexCount = 36;

inline constexpr const char kCubeMaterialName[] = "cubeMaterial";
inline constexpr const char kCubeEffectHandle[] = "cubeeffect.effect";
inline constexpr const char kCubeCheckerPath[] = "textures:/checker.kwz";

#define KW_FIELDS_kwCubeMaterial(F)                                                                \
  F(checkerTexture, kwStringMetaField, ::Sg::kwMarksMaterialDirty{})                               \
  F(_tint, ::Math::kwVec4fMetaField, kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)),          \
    ::Sg::kwMarksMaterialDirty{})

// The sample cube's material: a texture and a tint for its effect.
class kwCubeMaterial : public kwFxMaterial {
  KW_CLASS(kwCubeMaterial, kwFxMaterial, KW_FIELDS_kwCubeMaterial)
  kwCubeMaterial() = default;

  Core::kwStringRef checkerTexture;
  Math::kwVec4f _tint{1.0f, 1.0f, 1.0f, 1.0f};
};

// The face colours in the order +X, -X, +Y, -Y, +Z, -Z.
inline constexpr uint8_t kCubeFaceColours[6][4] = {{255, 0, 0, 255},   {0, 255, 255, 255}, {0, 255, 0, 255},
                                                   {255, 0, 255, 255}, {0, 0, 255, 255},   {255, 255, 0, 255}};

// A new scene (the caller releases it); null when memory runs out. The
// scene and its model take `fileName`, the name of the object file it is
// written to, which is also the namespace of its material's handle.
kwSceneInfo* kwMakeCubeScene(Core::kwMemoryPool* pool = nullptr, const char* fileName = "cube");

// The turning cube: the cube scene whose "cubeTransform" is driven by the
// keyframed source (a kwTransformSource3): a turn of kTurnDegrees about +Z
// (+X towards +Y) from time 0 to kTurnSeconds, linear in angle (spherical
// interpolation), then held (clamp). At t seconds, 0 <= t <= 3, the cube
// has turned 30 t degrees.
inline constexpr float kTurnSeconds = 3.0f;
inline constexpr float kTurnDegrees = 90.0f;
kwSceneInfo* kwMakeTurningCubeScene(const char* fileName, Core::kwMemoryPool* pool = nullptr);
// Writes a scene (its reference taken) and its material, "cubeMaterial"
// (`material`, or a new kwCubeMaterial when null), to an object file chosen
// by the extension of `path`; the scene keeps its name. 0, or 1
// (reported).
int kwWriteCubeSceneInfo(kwSceneInfo* info, const char* path, kwFxMaterial* material = nullptr);
// Writes the turning cube and its material (see kwWriteCubeScene), the
// scene named after the file; 0, or 1 (reported).
int kwWriteTurningCubeScene(const char* path, kwFxMaterial* material = nullptr);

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

// The fallback images a diffuse material draws with: "default" (no texture
// named: white) and "missing" (a named texture that does not load:
// magenta), each kSolidTexels x kSolidTexels texels of one colour, held as
// the object "image" of their files (textures:/default.kwz and
// textures:/missing.kwz), so they answer the handles "default.image" and
// "missing.image".
inline constexpr int kSolidTexels = 2;
inline constexpr uint8_t kDefaultTextureColour[4] = {255, 255, 255, 255};
inline constexpr uint8_t kMissingTextureColour[4] = {255, 0, 255, 255};
// A new image of one colour (the caller releases it); null when it cannot
// be made.
Gfx::kwImage2* kwMakeSolidImage(const uint8_t (&colour)[4], Core::kwMemoryPool* pool = nullptr);
// Writes an image of one colour as the object "image" to an object file
// chosen by the extension of `path`; 0, or 1 (reported).
int kwWriteSolidTexture(const char* path, const uint8_t (&colour)[4]);

// The sample effects' textures, held as the object "image" of their files
// like the checker. The beam's (textures:/beamglow.kwz): kBeamTexels x
// kBeamTexels texels of white whose alpha is kBeamAlpha[x] across the
// ribbon's width, so the edges fade. The scorch's (textures:/scorchframes.kwz):
// a flip-book of 2 x 2 frames, each kScorchFrameTexels square texels of
// one colour, frame (column, row) of kScorchColours[row * 2 + column].
inline constexpr int kBeamTexels = 4;
inline constexpr uint8_t kBeamAlpha[kBeamTexels] = {96, 255, 255, 96};
inline constexpr int kScorchFrameTexels = 2;
inline constexpr uint8_t kScorchColours[4][4] = {
    {70, 40, 20, 255}, {90, 50, 25, 255}, {60, 30, 15, 255}, {80, 45, 10, 255}};
// New images (the caller releases them); null when they cannot be made.
Gfx::kwImage2* kwMakeBeamImage(Core::kwMemoryPool* pool = nullptr);
Gfx::kwImage2* kwMakeScorchImage(Core::kwMemoryPool* pool = nullptr);
// Write them as the object "image" to an object file chosen by the
// extension of `path`; 0, or 1 (reported).
int kwWriteBeamTexture(const char* path);
int kwWriteScorchTexture(const char* path);

// A new cube material naming the sample's effect and checker texture (the
// caller releases it); null when memory runs out.
kwCubeMaterial* kwMakeCubeMaterial(Core::kwMemoryPool* pool = nullptr);

// Writes the cube scene and its material (`material`, or a new
// kwCubeMaterial when null) to an object file chosen by the extension of
// `path` (an engine path: "kwx", "kwb" or "kwz"); 0, or 1 (reported).
int kwWriteCubeScene(const char* path, kwFxMaterial* material = nullptr);

}  // namespace Sg
