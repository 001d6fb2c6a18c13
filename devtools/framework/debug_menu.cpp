/*
 * Shows the fields of an object as debug menu entries, chosen by a category attribute, and passes
 * the changed settings on to the systems they control. DebugMenu finds or makes the DebugSettings
 * at initialize; on each update updateObjectMenu writes clicks straight into the object's fields,
 * and apply then copies the values to the console, sound, performance, balancer, query and log
 * code. Two dirty flags, one on the settings and one on the muted-channel table, decide what apply
 * sends. A script binding reports whether the debug menu is enabled.
 */
#include "devtools/framework/debug_menu.h"

#include <cstdint>
#include <cstring>

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "components/input/input_services.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "devtools/framework/debug_level_loader.h"
#include "devtools/framework/debug_performance.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/app/build_data.h"
#include "framework/app/project.h"
#include "framework/report/debug_console.h"
#include "framework/systems_level/query_system.h"
#include "framework/timers/script_args.h"
#include "script/bindings/binding_support.h"

using namespace Core;

// Marks a field for updateObjectMenu, which skips fields without this attribute, and gives it the
// function that marks the settings dirty.
void DebugMenuCategory::apply(kwMetaField* field) const {
  if (DebugMenuCategoryAttribute* attribute = kwAddAttribute<DebugMenuCategoryAttribute>(field)) {
    attribute->_value = kwStringRef(name);
  }
  field->setInvFunction(&DebugSettings::invalidate);
}

// The category class carries the runtime marker, as the attribute classes
// that scripts may read do.
KW_REGISTER_CLASS(DebugMenuCategoryAttribute, KW_FIELDS_DebugMenuCategoryAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})

KW_REGISTER_CLASS(DebugChannelHashTable, KW_FIELDS_DebugChannelHashTable)
KW_REGISTER_CLASS(DebugSettings, KW_FIELDS_DebugSettings)

// ---- DebugSettings ----

namespace {

// Whether the meta enum names the value.
bool namesValue(kwMetaEnum* metaEnum, int32_t value) {
  // Without an enum no value counts as named, so keepEnumValue then falls back whatever was
  // stored.
  if (metaEnum == nullptr) return false;
  for (int i = 0; i < metaEnum->getCount(); ++i) {
    if (metaEnum->getValue(i) == value) return true;
  }
  return false;
}

void keepEnumValue(int32_t& value, int32_t fallback, kwMetaEnum* metaEnum, const char* field) {
  if (namesValue(metaEnum, value)) return;
  kwReportWarning("DebugSettings: the stored %s (%d) names no value of its enum; %d is used.", field,
                  static_cast<int>(value), static_cast<int>(fallback));
  value = fallback;
}

}  // namespace

// The base class goes first. The two enum values are then checked, since a file can hold any
// number, and both dirty flags are set so that the next apply sends all that was loaded.
void DebugSettings::onFileLoaded() {
  kwObject::onFileLoaded();
  keepEnumValue(_notifyLevel, kWarning, getReportTypeMetaEnum(), "_notifyLevel");
  keepEnumValue(_printPlayingSounds, kPrintFormatNone, getPrintPlayingSoundsFormatMetaEnum(), "_printPlayingSounds");
  _dirty = true;
  if (_logChannelsMuted != nullptr) _logChannelsMuted->_dirty = true;
}

// Takes a plain object because it serves as a field function; null and objects of other types are
// ignored.
void DebugSettings::invalidate(kwObject* object) {
  if (object != nullptr && object->isOfType(DebugSettings::getClassMetaSafe())) static_cast<DebugSettings*>(object)->_dirty = true;
}

// Sound prints need notices to get through, so a level up to kWarning becomes kNotice while they
// are on; a level above kWarning is kept. _printSoundLoad is enough by itself, while play and stop
// count just with verbose information on. The stored _notifyLevel does not change.
int DebugSettings::effectiveNotifyLevel() const {
  const bool soundPrints = (_printVerboseSoundInformation && (_printSoundPlay || _printSoundStop)) || _printSoundLoad;
  return soundPrints && _notifyLevel <= kWarning ? kNotice : _notifyLevel;
}

void DebugSettings::apply() {
  if (_dirty) {
    if (DebugConsole* console = DebugConsole::findInstance()) console->_consoleEnabled = _enableConsole;
    kwSetNotifyReportLevel(effectiveNotifyLevel());
    CSoundSystem::_debugPrint = _printVerboseSoundInformation;
    // Play prints go to one of the two sound systems, not both: with _printSoundPlay on, verbose
    // information selects CSoundSystem, and without it SoundSystem prints.
    CSoundSystem::_debugPrintPlay = _printVerboseSoundInformation && _printSoundPlay;
    SoundSystem::_printSoundPlay = !_printVerboseSoundInformation && _printSoundPlay;
    SoundSystem::_printSoundNotFound = _printSoundNotFound;
    CSoundSystem::_debugPrintStop = _printSoundStop;
    CSoundSystem::_debugPrintLoad = _printSoundLoad;
    CSoundSystem::_debugPrintSoundGroups = _printSoundGroups;
    if (DebugPerformance* performance = DebugPerformance::getInstance()) {
      performance->_showGraphs = _showPerformanceGraphs;
      performance->_showFpsScale = _showPerformanceFpsScale;
      performance->_showMillisecondScale = _showPerformanceMillisecondScale;
      performance->_showLegend = _showPerformanceLegend;
      performance->_showLabels = _showPerformanceLabels;
      performance->_showOverdrawCounts = _showOverdrawCounts;
    }
    if (ComponentUpdateBalancer* balancer = ComponentUpdateBalancer::getInstance()) {
      balancer->_enabled = _enableComponentUpdateBalancer;
    }
    QuerySystem::setShowWireframes(_showVoxelWireframes);
  }
  // Outside the block above because the table has its own flag: a change to another setting does
  // not send every channel again, and a change to the table alone is still sent.
  if (DebugChannelHashTable* channels = _logChannelsMuted; channels != nullptr && channels->_dirty) {
    if (kwLogHandler* log = kwLogHandler::getInstance()) {
      const kwStringRef* keys = channels->getKeys();
      const bool* values = channels->getValues();
      // Missing arrays give a capacity of 0, so the loop does not run. It goes over slots, not
      // entries, hence the test for an empty key.
      const int capacity = keys != nullptr && values != nullptr ? channels->getCapacity() : 0;
      for (int i = 0; i < capacity; ++i) {
        if (!keys[i].isEmpty()) log->setChannelMuted(keys[i].c_str(), values[i]);
      }
    }
    channels->_dirty = false;
  }
  _dirty = false;
}

// ---- DebugMenu ----

namespace {

// Arrays are refused, as the menu reads and writes a single value per field.
bool isKind(const kwMetaField* field, kwMetaObject* kind) {
  return field != nullptr && field->getMeta() != nullptr && field->getMeta()->isOfType(kind) &&
         field->getArrayCount() == 1;
}

// Read as a byte, since a bool holding anything but 0 or 1 is undefined in C++; any other value
// than 0 counts as on. writeByte stores 0 or 1.
bool readByte(const kwMetaField* field, const kwObject* object) {
  uint8_t byte = 0;
  std::memcpy(&byte, field->valueIn(object), 1);
  return byte != 0;
}

void writeByte(const kwMetaField* field, kwObject* object, bool value) {
  const uint8_t byte = value ? 1 : 0;
  std::memcpy(field->valueIn(object), &byte, 1);
}

const char* textOr(const kwStringRef& text, const char* otherwise) {
  return text.isEmpty() || text.c_str() == nullptr ? otherwise : text.c_str();
}

// One check box per key of the table under the path; true when one was
// clicked (its value stored).
bool updateTableMenu(Gui::kwGuiContext* gui, const char* path, StringBoolHashTable* table) {
  if (table == nullptr) return false;
  const kwStringRef* keys = table->getKeys();
  // Points into the table itself, so a click below changes the stored value in place. No key is
  // added or removed, and the slots stay put during the loop.
  bool* values = table->getValues();
  const int capacity = keys != nullptr && values != nullptr ? table->getCapacity() : 0;
  bool changed = false;
  for (int i = 0; i < capacity; ++i) {
    if (keys[i].isEmpty()) continue;
    kwStackStringBuf<DebugMenu::kPathBuffer> entry("%s/%s", path, textOr(keys[i], "(null)"));
    Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox(entry.c_str(), values[i]);
    bool state = values[i];
    if (box != nullptr && box->getClicked(state)) {
      values[i] = state;
      changed = true;
    }
  }
  return changed;
}

// The table an object-reference field holds, when it is a string-to-bool
// table (another object, or none, gives null).
StringBoolHashTable* tableIn(const kwObjectRefMetaField* field, const kwObject* object) {
  // The object is checked as well as the field's declared class, because the cast needs the
  // object's real type.
  auto* target = static_cast<kwObject*>(field->loadPointer(object));
  return target != nullptr && target->isOfType(StringBoolHashTable::getClassMetaSafe())
             ? static_cast<StringBoolHashTable*>(target)
             : nullptr;
}

}  // namespace

// Walks the object's meta fields and offers check boxes for bools, radio entries for enums and one
// check box per key for string-to-bool tables; other kinds are passed over. An entry's path joins
// the root, the category and the field name with slashes. The result is true when a click stored a
// value, which the caller uses to mark the settings dirty.
bool DebugMenu::updateObjectMenu(const char* rootPath, kwObject* object) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  if (gui == nullptr || meta == nullptr) return false;
  kwMetaObject* categoryClass = DebugMenuCategoryAttribute::getClassMetaSafe();
  kwMetaObject* boolKind = kwBoolMetaField::getClassMetaSafe();
  kwMetaObject* enumKind = kwEnumMetaField::getClassMetaSafe();
  kwMetaObject* refKind = kwObjectRefMetaField::getClassMetaSafe();
  kwMetaObject* channelTable = DebugChannelHashTable::getClassMetaSafe();
  kwMetaObject* boolTable = StringBoolHashTable::getClassMetaSafe();
  const char* root = rootPath != nullptr ? rootPath : "";
  bool changed = false;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    auto* category = field != nullptr ? static_cast<DebugMenuCategoryAttribute*>(field->getAttribute(categoryClass)) : nullptr;
    if (category == nullptr) continue;
    kwStackStringBuf<kPathBuffer> path("%s/%s/%s", root, textOr(category->_value, ""), textOr(field->_fieldName, ""));
    if (isKind(field, boolKind)) {
      const bool on = readByte(field, object);
      Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox(path.c_str(), on);
      bool state = on;
      if (box != nullptr && box->getClicked(state)) {
        writeByte(field, object, state);
        changed = true;
      }
    } else if (isKind(field, enumKind)) {
      kwMetaEnum* metaEnum = static_cast<kwEnumMetaField*>(field)->getMetaEnum();
      int32_t current = 0;
      // Enum fields are read and written as 32 bits. The value is read once, so after a click the
      // remaining radio entries are still marked by the old value, and the new one shows on the
      // next call.
      std::memcpy(&current, field->valueIn(object), sizeof current);
      const int count = metaEnum != nullptr ? metaEnum->getCount() : 0;
      for (int e = 0; e < count; ++e) {
        const int32_t value = metaEnum->getValue(e);
        kwStackStringBuf<kPathBuffer> item("%s/%s", path.c_str(), textOr(metaEnum->getName(e), "(null)"));
        Gui::kwGuiMenuRadioWidget* radio = gui->menuRadio(item.c_str(), value == current);
        if (radio != nullptr && radio->get_Clicked()) {
          std::memcpy(field->valueIn(object), &value, sizeof value);
          changed = true;
        }
      }
    } else if (isKind(field, refKind)) {
      auto* ref = static_cast<kwObjectRefMetaField*>(field);
      kwMetaObject* target = ref->_metaObject;
      // The class the field is declared to refer to decides whether it gets a menu, before the
      // held object is looked at.
      if (target == nullptr || !target->isOfType(boolTable)) continue;
      StringBoolHashTable* table = tableIn(ref, object);
      // A null table also ends here, so the table is known to exist below.
      if (!updateTableMenu(gui, path.c_str(), table)) continue;
      if (target->isOfType(channelTable) && table->isOfType(channelTable)) {
        // Needed besides the returned true: apply sends the mutes by the table's own flag, which
        // marking the settings dirty does not set.
        static_cast<DebugChannelHashTable*>(table)->_dirty = true;
      }
      changed = true;
    }
  }
  return changed;
}

namespace {

void setReportingMenuString() { DebugMenu::_reportingMenuString = kwStringRef("Reporting"); }
// The text goes with the string pool it lives in.
void clearReportingMenuString() { DebugMenu::_reportingMenuString = kwStringRef(); }

}  // namespace

KW_REGISTER_CLASS(DebugMenu, KW_FIELDS_DebugMenu, ::Core::kwPostRegistration{&setReportingMenuString},
                  ::Core::kwShutdownCallback{&clearReportingMenuString}, ::Core::kwInstancePool{"PyrewellDebug"})

void DebugMenu::userRelease() {
  // Released before the base class finishes, in case deinitialize was not called; after
  // deinitialize the pointer is already null.
  kwObjectReleaseAndClear(_debugSettings);
  kwTSingleton::userRelease();
}

void DebugMenu::initialize() {
  // A repeated initialize gives up the settings of the one before.
  kwObjectReleaseAndClear(_debugSettings);
  kwObject* stored = nullptr;
  if (kwObjectHandleManager* handles = kwObjectHandleManager::findInstance()) {
    stored = handles->find(kwHandleName(kSettingsHandle));
  }
  if (stored != nullptr && stored->isOfType(DebugSettings::getClassMetaSafe())) {
    _debugSettings = static_cast<DebugSettings*>(stored);
    // Settings found by handle get a reference of their own, to balance the release in
    // deinitialize, userRelease or the next initialize. Settings instantiated below are kept
    // without a further one.
    kwObjectAddRef(_debugSettings);
  } else {
    if (stored != nullptr) {
      kwReportWarning("DebugMenu: \"%s\" is a %s, not debug settings; the defaults are used.", kSettingsHandle,
                      stored->getTypeName());
    }
    _debugSettings = DebugSettings::instantiateFromPool(getMemoryPool());
  }
  if (kwStatisticContext* statistics = kwStatisticContext::getInstance()) {
    _debugMenuStat = statistics->getHandle("Pyrewell/DebugMenu", true);
  }
  if (_debugSettings != nullptr) {
    // The console starts hidden, and everything stored is applied once.
    _debugSettings->_enableConsole = false;
    _debugSettings->_dirty = true;
    // Comes before the performance tool's initialize, so its display flags are already set by
    // then.
    _debugSettings->apply();
  }
  if (DebugLevelLoader* levels = DebugLevelLoader::getInstance()) levels->initialize();
  if (DebugPerformance* performance = DebugPerformance::getInstance()) performance->initialize();
}

void DebugMenu::update() {
  // A handle of 0 means there is no statistic. The context is looked up once, so that start and
  // stop reach the same one.
  kwStatisticContext* statistics = _debugMenuStat != 0 ? kwStatisticContext::findInstance() : nullptr;
  if (statistics != nullptr) statistics->start(_debugMenuStat);
  if (_debugSettings != nullptr) {
    // Marked before apply, so a click takes effect in the same update. apply runs every time,
    // since invalidate or a loaded file may have set a flag in between.
    if (updateObjectMenu("Pyrewell", _debugSettings)) _debugSettings->_dirty = true;
    _debugSettings->apply();
  }
  if (DebugLevelLoader* levels = DebugLevelLoader::getInstance()) levels->update();
  if (statistics != nullptr) statistics->stop(_debugMenuStat);
}

void DebugMenu::deinitialize() {
  // An update after this skips the settings, as the pointer is null, but still runs the level
  // loader.
  kwObjectReleaseAndClear(_debugSettings);
  // The graphs come from a file that may be unloaded next.
  if (DebugPerformance* performance = DebugPerformance::findInstance()) performance->deinitialize();
}

// ---- DebugBindings ----

namespace {

using namespace DotNet;

int debugMenuEnabled(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  const BuildData* build = BuildData::getInstance();
  const Project* project = Project::findInstance();
  const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr;
  // Both switches must be on, the build's and the project's; if the build data, the project or its
  // settings are absent, the answer is false.
  return returnBool(result, build != nullptr && settings != nullptr && build->_debugMenuEnabled && settings->_drawDebugGui);
}

// Pairs the name scripts call with the function above; the table made from it is attached when
// DebugBindings is registered.
constexpr NativeEntry kDebugEntries[] = {
    {"debugMenuEnabled_Internal", &debugMenuEnabled, "debugMenuEnabled", ""},
};

}  // namespace

KW_NATIVE_TABLE(kDebugBindingsNatives, "DebugBindings", kDebugEntries);
KW_REGISTER_CLASS(DebugBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kDebugBindingsNatives))
