#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/stream.h"
#include "math/matrix44.h"
#include "render/scene/scene_containers.h"

// Shared blend matrices: the matrices a skinned draw uses, picked out of a
// skeleton's palette by a blend-matrix select's index list and copied into
// frame memory when the walk's commands are replayed (main thread). A copy
// is cached by its tag (select node and palette), so every pass that draws
// the same skinned node in a frame shares one; with
// "Sg/@useSharedBlendMatrices" one cache serves every traversal. A copy
// made in frame N stays valid through frame N + 1 (the draw thread reads
// it) and is dropped at the reset of frame N + 2.
//
// The unit also hands out per-frame palette memory for animation systems
// whose matrix arrays are empty (dynamic bones), from one buffer of
// "Sg/@dynamicBoneBlendMatricesBufferSize" bytes or, past it, from the
// general pool; it is valid until the next frame reset.

namespace Attrs {
class kwBlendMatricesAttr;
}

namespace Sg {

class kwTraversalInstance;
class kwCommonTraversal;

#define KW_FIELDS_kwBlendMatrixTraversalInfo(F)                                                                  \
  F(_blendMatrixTable, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<kwUnsignedLongRawRefHashTable>(),      \
    ::Core::kwConstruct(), ::Core::kwReconstruct())                                                              \
  F(_outputMatrices, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStream>(), ::Core::kwConstruct(), \
    ::Core::kwReconstruct())                                                                                     \
  F(_outputMatricesBuffered, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStream>(),              \
    ::Core::kwConstruct(), ::Core::kwReconstruct())

class kwBlendMatrixTraversalInfo : public Core::kwObject {
  KW_CLASS(kwBlendMatrixTraversalInfo, Core::kwObject, KW_FIELDS_kwBlendMatrixTraversalInfo)
  explicit kwBlendMatrixTraversalInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // Binds both streams to the traversal heap (32768-byte blocks) and gives
  // the table 128 slots.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // Command 1: points the attribute at the copy of palette[index] for every
  // index of [begin, end) (made once per tag and frame). An index outside the
  // palette's length leaves the attribute without matrices (reported once),
  // as does a stream that cannot grow.
  void copyMatrices(Attrs::kwBlendMatricesAttr* attr, const Math::kwMatrix44f* palette, int paletteLength,
                    const int* begin, const int* end);
  // Swaps the streams, resets the one that is now current and empties the
  // table.
  void rotate();

  kwUnsignedLongRawRefHashTable* _blendMatrixTable = nullptr;  // counted; tag to copy
  Core::kwStream* _outputMatrices = nullptr;                    // counted; this frame's copies
  Core::kwStream* _outputMatricesBuffered = nullptr;            // counted; last frame's

 private:
  void bindHeap();
  inline static bool _indexReported = false;
};

// The 64-bit tag of a select node under a palette: both full addresses
// hashed (FNV-1a over their 16 bytes, 64-bit).
uint64_t kwBlendMatrixTag(const void* node, const void* palette);

// The shared info (null unless "Sg/@useSharedBlendMatrices"); made when the
// common traversal class registers, released at shut-down.
kwBlendMatrixTraversalInfo* kwGetSharedBlendMatrixInfo();
// Reads the settings: the shared info and the dynamic buffer (once).
void kwSetUpBlendMatrices();
// The info a traversal's command 1 uses: the shared one, else its own.
kwBlendMatrixTraversalInfo* kwMakeBlendMatrixInfoFor(Core::kwMemoryPool* pool);

// Command 1 as the traversal replays it.
void kwReplayBlendMatrixCommand(kwTraversalInstance* instance, Core::kwStream* stream);

// Dynamic palettes: gives an empty block count identity matrices (nothing
// for a block with data or a count of 0), from the buffer while it lasts.
void kwAllocateDynamicPalette(Core::kwMemory& block, int count);
// Forgets a block handed out (its owner goes away before the frame reset).
void kwForgetDynamicPalette(Core::kwMemory& block);
// Once per frame: rotates the shared info and takes every dynamic palette
// back.
void kwResetBlendMatricesFrame();
// Sizes the dynamic buffer (bytes; 0: none). Tests and start-up.
void kwSetDynamicPaletteBufferSize(int bytes);
unsigned kwGetDynamicPaletteOffset();
unsigned kwGetDynamicPaletteHighWater();
int kwGetDynamicPaletteCount();
const void* kwGetDynamicPaletteBuffer();
// Makes (on) or drops the shared info. Tests and start-up.
void kwSetSharedBlendMatrices(bool on);

}  // namespace Sg
