#pragma once

// Built-in pool ids: a pool id names a use of memory; the pool bound to it is
// found through the calling thread's pool frames (see memory_context.h).
// Ids from 43 up are free for applications.

namespace Core {

class kwMemoryPool;

// X(id, enumerator, name as stored in the frames' name tables)
#define KW_BUILTIN_POOL_IDS(X)            \
  X(0, Bootstrap, "Bootstrap")            \
  X(1, System, "System")                  \
  X(2, Static, "Static")                  \
  X(3, MetaData, "MetaData")              \
  X(4, String, "String")                  \
  X(5, Kernel, "Kernel")                  \
  X(6, Debug, "Debug")                    \
  X(7, Default, "Default")                \
  X(8, Current, "Current")                \
  X(9, Fast, "Fast")                      \
  X(10, AGP, "AGP")                       \
  X(11, VRAM, "VRAM")                     \
  X(12, Auxiliary, "Auxiliary")           \
  X(13, VisualContext, "VisualContext")   \
  X(14, Actor, "Actor")                   \
  X(15, AnimationData, "AnimationData")   \
  X(16, Geometry, "Geometry")             \
  X(17, Vertex, "Vertex")                 \
  X(18, VertexObject, "VertexObject")     \
  X(19, Image, "Image")                   \
  X(20, ImageObject, "ImageObject")       \
  X(21, Attribute, "Attribute")           \
  X(22, Node, "Node")                     \
  X(23, Audio, "Audio")                   \
  X(24, AudioVolatile, "AudioVolatile")   \
  X(25, Video, "Video")                   \
  X(26, Temporary, "Temporary")           \
  X(27, DMA, "DMA")                       \
  X(28, Shader, "Shader")                 \
  X(29, ShaderBinary, "ShaderBinary")     \
  X(30, RenderList, "RenderList")         \
  X(31, Texture, "Texture")               \
  X(32, DriverData, "DriverData")         \
  X(33, Handles, "Handles")               \
  X(34, List, "List")                     \
  X(35, Exporter, "Exporter")             \
  X(36, Optimizer, "Optimizer")           \
  X(37, Network, "Network")               \
  X(38, SO, "SO")                         \
  X(39, VRAMTopDown, "VRAMTopDown")       \
  X(40, DotNet, "DotNet")                 \
  X(41, VramA, "VramA")                   \
  X(42, VramB, "VramB")

enum kwPoolId : int {
#define KW_POOL_ID_ENUM(id, e, name) kwPoolId##e = id,
  KW_BUILTIN_POOL_IDS(KW_POOL_ID_ENUM)
#undef KW_POOL_ID_ENUM
  kwPoolIdBuiltinCount = 43,  // also "no id configured" for defaultPoolId
};

// The pool bound to the id for the calling thread; null only when neither the
// id nor "Default" (7) is bound anywhere.
kwMemoryPool* kwGetMemoryPool(int id);

// The pool at a pool index (the index stored in object headers); see
// kwMemoryContext::getPoolByIndex.
kwMemoryPool* kwGetPoolByIndex(int index);

}  // namespace Core
