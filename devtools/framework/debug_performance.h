#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "math/vec4uc.h"
#include "script/system/system_object.h"

// The frame-time display along the bottom of the screen and the overdraw
// counter in its top-right corner, drawn through the debug GUI when the
// scripts call DebugPerformance::update (the sample's game script does so
// every frame).
//
// A bar per measured thread (the CPU's, and the GPU's while rendering runs
// on the draw thread) shows the frame time on an axis from 0 to 0.2 s
// across the screen less 10 units on either side: each segment of the
// bar's graph takes its share of the primary segment's time, the primary
// fills what they leave. A segment's time is that of the statistic (of the
// calling thread) named after it, its last finished frame (real time, see
// framework/app/frame_statistics.h); a primary segment named after no
// statistic takes the whole frame's, "Pyrewell/Frame". The layouts come
// from data: the DebugGraph objects "cpuGraph" and "gpuGraph" of the
// namespace "pyrewell_debug_graphs". Frames-per-second markers (5 to 30 in
// fives, 45, 60) and millisecond markers (every 10 ms) cross the bars.
//
// The overdraw counter reads the back buffer back as RGBA bytes: a pixel
// whose green byte is below 127 counts its blue byte (96 adds 2, 255 adds
// 8 and counts as saturated); a ring of the last 20 samples gives the mean,
// a peak is held for 600 samples. Counts are shown in percent of 2^19.
//
// Graph data is outside input: an object of another class under a graph's
// name, and list entries that are no segments, are reported once and
// skipped. Main thread only.

#define KW_FIELDS_DebugGraphSegment(F)                                                                     \
  F(_name, Core::kwStringMetaField,                                                                        \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})            \
  F(_color, ::Math::kwVec4fMetaField, Core::kwDefault(::Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))

class DebugGraphSegment : public Core::kwObject {
  KW_CLASS(DebugGraphSegment, Core::kwObject, KW_FIELDS_DebugGraphSegment)
 public:
  explicit DebugGraphSegment(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // The colour as bytes: each channel times 255, kept to 0..255 (a
  // channel that is no number reads 0).
  Math::kwVec4uc getColorBytes() const;

  Core::kwStringRef _name;
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

#define KW_FIELDS_DebugGraph(F) \
  F(_primarySegment, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugGraphSegment>())

// The segments of one bar, in order, and the one that stands for the whole
// frame.
class DebugGraph : public Core::kwTObjectList<DebugGraphSegment> {
  KW_CLASS_VIA(DebugGraph, Core::kwObjectList, Core::kwTObjectList<DebugGraphSegment>, KW_FIELDS_DebugGraph)
 public:
  explicit DebugGraph(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<DebugGraphSegment>(pool) {}
  void userRelease() override;

  // The i-th entry when it is a segment, else null.
  DebugGraphSegment* segmentAt(int i) const;

  DebugGraphSegment* _primarySegment = nullptr;  // counted
};

#define KW_FIELDS_DebugPerformance(F)                                                                               \
  F(_showGraphs, Core::kwBoolMetaField, Core::kwDefault(true))                                                     \
  F(_showFpsScale, Core::kwBoolMetaField)                                                                          \
  F(_showMillisecondScale, Core::kwBoolMetaField)                                                                  \
  F(_showLegend, Core::kwBoolMetaField)                                                                            \
  F(_showLabels, Core::kwBoolMetaField)                                                                            \
  F(_showOverdrawCounts, Core::kwBoolMetaField)                                                                    \
  F(_cpuGraph, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugGraph>(), Core::kwNotPersistent())                \
  F(_gpuGraph, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugGraph>(), Core::kwNotPersistent())                \
  F(_overdrawCountBuffer, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwUnsignedIntList>(),                 \
    Core::kwConstruct(), Core::kwReconstruct())                                                                    \
  F(_overdrawBufferPos, Core::kwIntMetaField)                                                                      \
  F(_overdrawPixelCount, Core::kwUnsignedIntMetaField)                                                             \
  F(_overdrawSaturatedPixelCount, Core::kwUnsignedIntMetaField)                                                    \
  F(_overdrawPeakTimeout, Core::kwUnsignedIntMetaField)                                                            \
  F(_overdrawPeak, Core::kwUnsignedIntMetaField)                                                                   \
  F(_overdrawAverage, Core::kwFloatMetaField)                                                                      \
  F(_screenWidth, Core::kwStaticMetaField,                                                                         \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                    \
        &Core::kwStaticStorage<&DebugPerformance::_screenWidth, &DebugPerformance::_classMeta, Core::kwIntMetaField>}) \
  F(_screenHeight, Core::kwStaticMetaField,                                                                        \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                    \
        &Core::kwStaticStorage<&DebugPerformance::_screenHeight, &DebugPerformance::_classMeta, Core::kwIntMetaField>})

class DebugPerformance : public Core::kwTSingleton<DebugPerformance> {
  KW_CLASS_VIA(DebugPerformance, Core::kwSingleton, Core::kwTSingleton<DebugPerformance>, KW_FIELDS_DebugPerformance)
 public:
  // The axis, the layout and the overdraw scale.
  static constexpr float kAxisStart = 0.0f;
  static constexpr float kAxisEnd = 0.2f;
  static constexpr float kMargin = 10.0f;
  static constexpr float kBarHeight = 2.0f;
  static constexpr float kMarkerWidth = 1.0f;
  static constexpr int kRingLength = 20;
  static constexpr float kOverdrawScale = 524288.0f;  // 2^19 counts are 100 %
  static constexpr uint32_t kPeakHold = 600;
  // The graphs' handle names.
  static constexpr const char* kCpuGraphHandle = "pyrewell_debug_graphs.cpuGraph";
  static constexpr const char* kGpuGraphHandle = "pyrewell_debug_graphs.gpuGraph";

  explicit DebugPerformance(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // The window's size, the graphs of the data (reported and left out when
  // of another class), the overdraw ring emptied to 20 zeros.
  virtual void initialize();
  // Lets the graphs go (their file may be unloaded next).
  virtual void deinitialize();
  // This frame's overdraw counter and graphs.
  virtual void update();
  // One overdraw sample of the back buffer.
  virtual void updateOverdrawCounts();
  // One overdraw sample of RGBA pixels (rows of `stride` bytes): the
  // counts, the ring, the mean and the peak.
  void countOverdraw(const uint8_t* pixels, int width, int height, int stride);

  // The width a time takes on the axis (without the left margin).
  float timeToPositionX(float seconds) const;
  // A segment's time in seconds for this frame (0 for none, and for a
  // time that is no number or below 0).
  float getSegmentTime(const DebugGraph* graph, const DebugGraphSegment* segment) const;

  // The drawing steps; positions in GUI units, y growing downward.
  void drawSegment(const DebugGraph* graph, const DebugGraphSegment* segment, Math::kwVec2f position, Math::kwVec2f size,
                   bool label);
  Math::kwVec2f drawGraph(const DebugGraph* graph, Math::kwVec2f position, bool label);
  Math::kwVec2f drawLegend(const DebugGraph* graph, Math::kwVec2f position);
  Math::kwVec2f drawLegendEntry(const DebugGraph* graph, Math::kwVec2f position, const DebugGraphSegment* segment);
  void drawScaleMarker(float seconds, const Math::kwVec4uc& color, bool label, bool isFps);
  // The overdraw text's colour for cur percent: green to 50, red above
  // 100, mixed between.
  static Math::kwVec4uc overdrawColor(float cur);

  bool _showGraphs = true;
  bool _showFpsScale = false;
  bool _showMillisecondScale = false;
  bool _showLegend = false;
  bool _showLabels = false;
  bool _showOverdrawCounts = false;
  DebugGraph* _cpuGraph = nullptr;  // counted
  DebugGraph* _gpuGraph = nullptr;  // counted
  Core::kwUnsignedIntList* _overdrawCountBuffer = nullptr;  // created
  int32_t _overdrawBufferPos = 0;
  uint32_t _overdrawPixelCount = 0;
  uint32_t _overdrawSaturatedPixelCount = 0;
  uint32_t _overdrawPeakTimeout = 0;
  uint32_t _overdrawPeak = 0;
  float _overdrawAverage = 0.0f;
  inline static int32_t _screenWidth = 0;
  inline static int32_t _screenHeight = 0;

  // The running sum of the legend's entries (one for every graph).
  inline static float sLegendSum = 0.0f;

 private:
  void readWindowSize();
  DebugGraph* findGraph(const char* handle);
};

// The scripts' reach of the display.
class DebugPerformanceBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(DebugPerformanceBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
