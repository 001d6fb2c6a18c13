#pragma once

#include <cstdint>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/attrs/attr.h"
#include "render/scene/render_package_builder.h"

// Orders the render packages of a walk and flattens them into one display
// list. Packages go into one bucket per render type (opaque, alpha-tested,
// transparent); buckets marked for sorting are ordered by descending key
// (stable); the flattened list holds only the attributes that change from
// one package to the next, and stacks a package no longer sets are put back
// to their defaults, so the list leaves the same state in any order.

namespace Core {
class kwMemoryPool;
class kwStream;
}

namespace Sg {

class kwAttrStackManager;

enum TRANSPARENCY_DRAW_MODE : int { TRANSPARENCY_DRAW_DEPTH_WRITE = 0, TRANSPARENCY_DRAW_NO_DEPTH_WRITE = 1 };

struct kwSorterBucket {
  bool sort = false;
  bool depthWriteOff = false;
  bool enabled = true;
  std::vector<kwRenderPackageHeader> packages;
  // Where each run of packages added by appendRun ends. Each run is in
  // drawing order already (descending key, equal keys in walk order) when
  // the bucket sorts; the runs cover packages[0, runEnds.back()), and the
  // flush merges them instead of sorting when they cover the whole bucket.
  std::vector<uint32_t> runEnds;
};

// Sort flags of `_mode`.
inline constexpr int kSortOpaqueMask = 0x60;
inline constexpr int kSortAlphaTestMask = 0x300;
inline constexpr int kSortTransparentMask = 0x18;
// Packages sorted without heap scratch.
inline constexpr int kSorterStackRecords = 1024;
// Free entries ensured before each package is flattened (and the step the
// list grows by).
inline constexpr int kSorterListHeadroom = 256;

#define KW_FIELDS_kwSorter(F)                                                                                   \
  F(_mode, kwIntMetaField)                                                                                      \
  F(_useZSort, kwBoolMetaField)                                                                                 \
  F(_transparencyDrawMode, kwIntMetaField, kwDefault(1))                                                        \
  F(_depthWriteDisable, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttr>())                                    \
  F(_compoundPackageType, kwIntMetaField)                                                                       \
  F(_compoundPackageSortId, kwUnsignedIntMetaField)                                                             \
  F(_compoundPackageHasSortId, kwBoolMetaField)                                                                 \
  F(_compoundPackageStart, kwIntMetaField)                                                                      \
  F(_compoundPackageNestCount, kwIntMetaField)                                                                  \
  F(_dlist, kwObjectRefMetaField, kwRefersTo<::Attrs::kwDisplayListAttr>(), kwConstruct(), kwReconstruct())     \
  F(_addClearAttr, kwBoolMetaField, kwDefault(true))                                                            \
  F(_analyzeAttrs, kwBoolMetaField)                                                                             \
  F(_printOutputState, kwBoolMetaField, kwNotPersistent())                                                      \
  F(_peakOutputCount, kwIntMetaField, kwNotPersistent())                                                        \
  F(_lockOutputCount, kwBoolMetaField)                                                                          \
  F(_warnOnResize, kwBoolMetaField)

// `_depthWriteDisable` (a depth-write state attribute, switched off) is
// made with the sorter; transparent buckets flatten inside its bracket.
//
// `_printOutputState`, `_analyzeAttrs`, `_warnOnResize` and the
// compound-package fields are carried for the tools that set them; the
// sorter itself does not act on them.
class kwSorter : public Core::kwNamedObject {
  KW_CLASS(kwSorter, Core::kwNamedObject, KW_FIELDS_kwSorter)
  kwSorter() = default;

  void userInstantiate(bool fromFile) override;
  void userDeallocateFields() override;

  // Bucket sort flags from `_mode`.
  void updateSortFlags();
  // Reads every package header of a walk's package stream (from its read
  // position) into the buckets of the sorters it names.
  static void collectPackages(Core::kwStream* packages);
  // Reads a walk's package stream (from its start) into one vector per
  // render type, for the one sorter it names (*sorter; null when it names
  // none). False, with the vectors empty, when it names a second sorter or
  // a render type past the buckets: collectPackages takes it then.
  static bool readRuns(Core::kwStream* packages, kwSorter** sorter,
                       std::vector<kwRenderPackageHeader> (&runs)[kRenderTypeCount]);
  // Puts one walk's packages in drawing order for the buckets that sort:
  // descending key, equal keys in the order given (what the bucket's sort
  // gives them). Any thread may call it; it reads only the sort flags.
  void sortRuns(std::vector<kwRenderPackageHeader> (&runs)[kRenderTypeCount]) const;
  // Appends one walk's packages of a render type as a run (sorted by
  // sortRuns when the bucket sorts).
  void appendRun(int renderType, const kwRenderPackageHeader* first, size_t count);
  // Sorts, flattens into `_dlist` and empties the buckets.
  void flush(kwAttrStackManager* manager);
  // Stable descending sort by key (keys are left complemented). False when
  // more than 1024 records found no scratch memory (the order is kept).
  static bool sortPackages(kwRenderPackageHeader* first, kwRenderPackageHeader* last);
  // The same sort; the sorted records are at *sorted: first, or heap
  // scratch (then *scratchPool is its pool, which the caller gives it back
  // to once read).
  static bool sortPackagesAt(kwRenderPackageHeader* first, kwRenderPackageHeader* last,
                             kwRenderPackageHeader** sorted, Core::kwMemoryPool** scratchPool);
  // Empties the display list and the buckets (a new frame).
  void reset();

  int getPackageCount() const;
  kwSorterBucket& getBucket(int renderType) { return _packageBuckets[renderType]; }

  kwSorterBucket _packageBuckets[kRenderTypeCount];
  int _mode = 0;
  bool _useZSort = false;
  int _transparencyDrawMode = TRANSPARENCY_DRAW_NO_DEPTH_WRITE;
  Attrs::kwAttr* _depthWriteDisable = nullptr;  // counted
  int _compoundPackageType = RENDER_TYPE_OPAQUE;
  uint32_t _compoundPackageSortId = 0;
  bool _compoundPackageHasSortId = false;
  int _compoundPackageStart = 0;
  int _compoundPackageNestCount = 0;
  Attrs::kwDisplayListAttr* _dlist = nullptr;  // created with the sorter
  const kwRenderPackageStateRecord* _prevList = nullptr;
  const kwRenderPackageStateRecord* _prevListEnd = nullptr;
  bool _addClearAttr = true;
  bool _analyzeAttrs = false;
  bool _printOutputState = false;
  int _peakOutputCount = 0;
  bool _lockOutputCount = false;
  bool _warnOnResize = false;
  int _lastPackageCount = 0;  // packages the last flush drew

 private:
  // Flattens `count` packages: packages[0..count) in turn, or in `order`
  // when given (index i of the drawing order in the low 32 bits of
  // order[i]).
  void flatten(kwAttrStackManager* manager, const kwRenderPackageHeader* packages, const uint64_t* order, size_t count);
  void appendDefaultOf(kwAttrStackManager* manager, const char* className);
  std::vector<uint32_t> _mergeEnds;  // the flush's merge passes' run ends
  bool _unsortedReported = false;
  bool _dropped = false;  // a locked list dropped packages this flush
};

}  // namespace Sg
