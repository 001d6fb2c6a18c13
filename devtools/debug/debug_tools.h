#pragma once

#include <map>
#include <string>

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The developer tools the frame drives: the debug menus, the memory report
// and the run/edit state. The debug GUI they draw on is devtools/gui.
//
// First form: the debug menus, the memory report and the state manager
// hold no entries. The framework's debug tools complete them: the
// framework's menus and reports.

#define KW_FIELDS_DebugSettings(F)                                               \
  F(_enableComponentUpdateBalancer, Core::kwBoolMetaField, Core::kwDefault(true)) \
  F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

// The settings of the developer tools. They are applied when the debug
// menus initialise, and at their update while `_dirty` is set: the
// component update balancer is switched on or off, and `_dirty` cleared.
class DebugSettings : public Core::kwTSingleton<DebugSettings> {
  KW_CLASS_VIA(DebugSettings, Core::kwSingleton, Core::kwTSingleton<DebugSettings>, KW_FIELDS_DebugSettings)
 public:
  explicit DebugSettings(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void apply();

  bool _enableComponentUpdateBalancer = true;
  bool _dirty = true;
};

#define KW_FIELDS_DebugMenu(F)                                     \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())  \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class DebugMenu : public Core::kwTSingleton<DebugMenu> {
  KW_CLASS_VIA(DebugMenu, Core::kwSingleton, Core::kwTSingleton<DebugMenu>, KW_FIELDS_DebugMenu)
 public:
  explicit DebugMenu(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Both apply the debug settings (the update only while they are dirty).
  virtual void initialize();
  virtual void update();
  virtual void deinitialize() { _initialized = false; }

  bool _initialized = false;
  int _updateCount = 0;
};

#define KW_FIELDS_DebugMemoryReport(F) F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class DebugMemoryReport : public Core::kwTSingleton<DebugMemoryReport> {
  KW_CLASS_VIA(DebugMemoryReport, Core::kwSingleton, Core::kwTSingleton<DebugMemoryReport>,
               KW_FIELDS_DebugMemoryReport)
 public:
  explicit DebugMemoryReport(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update() { ++_updateCount; }

  int _updateCount = 0;
};

// The run/edit state: 0 edit, 1 run (the values of ELiveEditState). The
// live-edit tool switches it through the exposed functions
// "mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities" and
// "mirabelGetLiveEditState", called by name over the debug link (each takes
// the object, or none for the singleton, and its argument texts).
//
// First form: resetting the entities to their loaded state is counted only;
// the developer tools complete it with the rest of the manager.
#define KW_FIELDS_LiveEditStateManager(F)                     \
  F(_state, Core::kwIntMetaField, Core::kwNotPersistent())    \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent()) \
  F(_resetCount, Core::kwIntMetaField, Core::kwNotPersistent())

class LiveEditStateManager : public Core::kwTSingleton<LiveEditStateManager> {
  KW_CLASS_VIA(LiveEditStateManager, Core::kwSingleton, Core::kwTSingleton<LiveEditStateManager>,
               KW_FIELDS_LiveEditStateManager)
 public:
  explicit LiveEditStateManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update() { ++_updateCount; }
  int getState() const { return _state; }
  // Entering run mode (1) tells the game.
  virtual void setState(int state);

  int _state = 0;
  int _updateCount = 0;
  int _resetCount = 0;  // resets the tool asked for
};
