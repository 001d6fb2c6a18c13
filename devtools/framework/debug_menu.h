#pragma once

#include "audio/sound/sound_enums.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/core_enums.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "devtools/debug/string_bool_hash_table.h"
#include "script/system/system_object.h"

// The framework's developer switches and the debug menus made from them.
//
// DebugSettings keeps the switches as reflected fields. Every field with a
// DebugMenuCategoryAttribute becomes a debug-GUI entry under
// "Pyrewell/<category>/<field name>": a check box for a bool, one radio item
// per enumerator for an enum, one check box per key for a string-to-bool
// table. A change, made in the menus or written through reflection (each
// categorised field invalidates the object), is pushed into the engine and
// framework switches at the next DebugMenu::update: the debug console, the
// notify report level, the sound print switches, the performance display,
// the component update balancer, the voxel wireframes and the log channels.
//
// DebugMenu holds the settings: the stored object "debug_settings" of the
// namespace "game_debug_settings", else one of its defaults. The console
// always starts hidden, whatever was stored.
//
// Stored settings are outside input: an enum value that names no
// enumerator is reported and replaced by the field's default, a channel
// with an empty key is never listed, a stored object of another class is
// reported and not used. Main thread only.

namespace Core {
class kwMetaObject;
}

// The category of a settings field: the submenu it is shown in.
#define KW_FIELDS_DebugMenuCategoryAttribute(F) F(_value, Core::kwStringMetaField)

class DebugMenuCategoryAttribute : public Core::kwObject {
  KW_CLASS(DebugMenuCategoryAttribute, Core::kwObject, KW_FIELDS_DebugMenuCategoryAttribute)
 public:
  explicit DebugMenuCategoryAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Core::kwStringRef _value;
};

// The log channels and whether each is muted; `_dirty` is set when an
// entry changed and cleared once the log handler has them.
#define KW_FIELDS_DebugChannelHashTable(F) F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

class DebugChannelHashTable : public StringBoolHashTable {
  KW_CLASS(DebugChannelHashTable, StringBoolHashTable, KW_FIELDS_DebugChannelHashTable)
 public:
  explicit DebugChannelHashTable(Core::kwMemoryPool* pool = nullptr) : StringBoolHashTable(pool) {}

  bool _dirty = true;
};

// A field setting of the settings below: the category attribute with its
// name, and the settings' invalidate function.
struct DebugMenuCategory {
  const char* name;
  void apply(Core::kwMetaField* field) const;
};

#define KW_FIELDS_DebugSettings(F)                                                                                  \
  F(_enableConsole, Core::kwBoolMetaField, Core::kwDefault(true), DebugMenuCategory{"Reporting"})                  \
  F(_notifyLevel, Core::kwEnumMetaField, Core::kwEnumOf{&Core::getReportTypeMetaEnum}, Core::kwDefault(2),          \
    DebugMenuCategory{"Reporting"})                                                                                \
  F(_logChannelsMuted, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugChannelHashTable>(), Core::kwConstruct(),  \
    Core::kwReconstruct(), DebugMenuCategory{"Reporting"})                                                          \
  F(_printVerboseSoundInformation, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                               \
  F(_printSoundPlay, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                                             \
  F(_printSoundNotFound, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                                         \
  F(_printSoundStop, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                                             \
  F(_printSoundLoad, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                                             \
  F(_printSoundGroups, Core::kwBoolMetaField, DebugMenuCategory{"Sound"})                                           \
  F(_printPlayingSounds, Core::kwEnumMetaField, Core::kwEnumOf{&getPrintPlayingSoundsFormatMetaEnum},               \
    DebugMenuCategory{"Sound"})                                                                                    \
  F(_showPerformanceGraphs, Core::kwBoolMetaField, Core::kwDefault(true), DebugMenuCategory{"Performance"})          \
  F(_showPerformanceFpsScale, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                              \
  F(_showPerformanceMillisecondScale, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                      \
  F(_showPerformanceLegend, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                                \
  F(_showPerformanceLabels, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                                \
  F(_showOverdrawCounts, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                                   \
  F(_enableComponentUpdateBalancer, Core::kwBoolMetaField, Core::kwDefault(true), DebugMenuCategory{"Performance"})  \
  F(_disableAlphaBlending, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                                 \
  F(_forceSmallTexture, Core::kwBoolMetaField, DebugMenuCategory{"Performance"})                                    \
  F(_showVoxelWireframes, Core::kwBoolMetaField, DebugMenuCategory{"Physics"})                                      \
  F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

class DebugSettings : public Core::kwObject {
  KW_CLASS(DebugSettings, Core::kwObject, KW_FIELDS_DebugSettings)
 public:
  explicit DebugSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // A stored enum value that names no enumerator is reported and takes the
  // field's default.
  void onFileLoaded() override;

  // While `_dirty`: the switches go to the engine and the framework; the
  // channel table goes to the log handler while its own `_dirty` is set;
  // then `_dirty` is cleared.
  void apply();
  // Marks the settings changed (a null object: nothing).
  static void invalidate(Core::kwObject* object);

  // The notify level the settings give: `_notifyLevel`, raised to kNotice
  // (3) while a verbose play or stop print, or a load print, is on.
  int effectiveNotifyLevel() const;

  bool _enableConsole = true;
  int32_t _notifyLevel = 2;  // ReportType: kWarning
  DebugChannelHashTable* _logChannelsMuted = nullptr;  // created
  bool _printVerboseSoundInformation = false;
  bool _printSoundPlay = false;
  bool _printSoundNotFound = false;
  bool _printSoundStop = false;
  bool _printSoundLoad = false;
  bool _printSoundGroups = false;
  int32_t _printPlayingSounds = 0;  // PrintPlayingSoundsFormat; shown and stored only
  bool _showPerformanceGraphs = true;
  bool _showPerformanceFpsScale = false;
  bool _showPerformanceMillisecondScale = false;
  bool _showPerformanceLegend = false;
  bool _showPerformanceLabels = false;
  bool _showOverdrawCounts = false;
  bool _enableComponentUpdateBalancer = true;
  bool _disableAlphaBlending = false;  // shown and stored only
  bool _forceSmallTexture = false;     // shown and stored only
  bool _showVoxelWireframes = false;
  bool _dirty = true;
};

#define KW_FIELDS_DebugMenu(F)                                                                            \
  F(_debugSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugSettings>(), Core::kwNotPersistent()) \
  F(_reportingMenuString, Core::kwStaticMetaField,                                                        \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                           \
        &Core::kwStaticStorage<&DebugMenu::_reportingMenuString, &DebugMenu::_classMeta, Core::kwStringMetaField>}) \
  F(_debugMenuStat, Core::kwIntMetaField, Core::kwNotPersistent())

class DebugMenu : public Core::kwTSingleton<DebugMenu> {
  KW_CLASS_VIA(DebugMenu, Core::kwSingleton, Core::kwTSingleton<DebugMenu>, KW_FIELDS_DebugMenu)
 public:
  // The stored settings: namespace and name of the object.
  static constexpr const char* kSettingsHandle = "game_debug_settings.debug_settings";
  // Paths are formatted into buffers of this many characters (the last
  // one the terminator): longer ones are cut.
  static constexpr int kPathBuffer = 255;

  explicit DebugMenu(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Takes the stored settings (else makes default ones in the menu's
  // pool), hides the console, applies everything and starts the level
  // loader and the performance display.
  virtual void initialize();
  // This frame's menus, the settings applied, the level loader's menus.
  virtual void update();
  // Lets the settings and the performance display's graphs go.
  virtual void deinitialize();

  // Asks for the entries of one object's categorised fields under the
  // root path and stores what was clicked; true when a value changed. A
  // null object gives no entries.
  static bool updateObjectMenu(const char* rootPath, Core::kwObject* object);

  DebugSettings* getSettings() const { return _debugSettings; }

  DebugSettings* _debugSettings = nullptr;  // counted
  inline static Core::kwStringRef _reportingMenuString;  // "Reporting"; read by nothing
  int32_t _debugMenuStat = 0;                            // statistics handle around update
};

// The scripts' question whether the debug menus are on.
class DebugBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(DebugBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
