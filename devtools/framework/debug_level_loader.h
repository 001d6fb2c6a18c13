#pragma once

#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/vec2.h"

// Two developer tools on the debug GUI: the level loader's menus under
// "Pyrewell/Levels" and the memory report under "Pyrewell/Memory".
//
// The level loader offers each level of the build data that lies in a
// folder of its own name (levels:/Castle/Castle.kwz as "/Castle",
// levels:/Forest/Camp/Camp.kwz as "/Forest/Camp"), to load at once or in
// the background, and for each loaded level after the first ("Global")
// entries to unload it, enable or pause it, set its time scale (0 to 4 in
// steps of 0.1) and print its entities. "Unload All" unloads the last
// level, by its object, until one is left (or a step changes nothing).
// Build-data paths are outside input: one that does not read as a path is
// reported and not offered.
//
// The memory report shows, while switched on and while the memory context
// is active, one row per memory pool (the unnamed ones first, then the
// named ones by name ignoring case) with its size, allocated, peak and
// free kilobytes, and a totals row. Main thread only.

namespace Core {
class kwMemoryPool;
}

#define KW_FIELDS_DebugLevelLoader(F)                                                                              \
  F(_levelPathList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct(),     \
    Core::kwReconstruct())                                                                                         \
  F(_levelNameList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct(),     \
    Core::kwReconstruct())

class DebugLevelLoader : public Core::kwTSingleton<DebugLevelLoader> {
  KW_CLASS_VIA(DebugLevelLoader, Core::kwSingleton, Core::kwTSingleton<DebugLevelLoader>, KW_FIELDS_DebugLevelLoader)
 public:
  // Entry paths are formatted into buffers of this many characters.
  static constexpr int kPathBuffer = 512;

  explicit DebugLevelLoader(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // The offered levels from the build data's level list (none without
  // build data); the lists are made again on each call.
  virtual void initialize();
  // This frame's level menus, acting on what was clicked.
  virtual void update();

  // The menu name of a level path ("/Castle"), or false when the path does
  // not lie in a folder of its own name; `enginePath` gets the full path
  // with '/' separators.
  static bool describeLevel(const char* path, Core::kwStringRef& menuName, Core::kwStringRef& enginePath);

  Core::kwStringRefList* _levelPathList = nullptr;  // created
  Core::kwStringRefList* _levelNameList = nullptr;  // created; entry i names path i
};

#define KW_FIELDS_DebugMemoryReport(F) F(_displayReport, Core::kwBoolMetaField)

class DebugMemoryReport : public Core::kwTSingleton<DebugMemoryReport> {
  KW_CLASS_VIA(DebugMemoryReport, Core::kwSingleton, Core::kwTSingleton<DebugMemoryReport>, KW_FIELDS_DebugMemoryReport)
 public:
  // The columns: base widths (for a screen 1024 pixels wide) and the gap
  // after each.
  static constexpr int kColumnCount = 9;
  static constexpr float kColumnGap = 10.0f;

  explicit DebugMemoryReport(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // The toggle entry; the report drawn while it is on.
  virtual void update();
  // The table drawn upward from a position in GUI units: nothing while the
  // memory context is not active.
  void drawReport(Math::kwVec2f position);
  // One row of nine columns.
  void drawReportLine(Math::kwVec2f position, const char* name, uint64_t size, uint64_t allocated, uint64_t peak,
                      uint64_t available);
  // A column's width: its base width scaled by the screen width over 1024.
  static float columnWidth(int column);

  bool _displayReport = false;
};
