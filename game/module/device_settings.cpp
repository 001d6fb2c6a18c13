/*
 * Registers the per-device settings classes and picks the settings object for the running device.
 * A lookup goes from the project to its game data, checks the type, then maps the device kind to a
 * slot, with the default slot as fallback. A registration step ties the two switches to the one
 * word that stores them.
 */
#include "game/module/device_settings.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/device_system.h"
#include "framework/app/project.h"
#include "game/bindings/game_bindings.h"
#include "script/bindings/binding_support.h"

namespace {

// The two switches over `_settingsBitfield`, each starting on.
void bindDeviceSwitches(Core::kwMetaObject* meta) {
  struct Bit {
    const char* name;
    unsigned shift;
  };
  static const Bit kBits[] = {{"_isHighEndDevice", 0}, {"_unloadOverworld", 1}};
  Core::kwMetaField* storage = meta->getMetaFieldByName("_settingsBitfield");
  if (storage == nullptr) return;
  for (const Bit& bit : kBits) {
    // The lookup is by text, so a field renamed only in the header would be skipped here without a
    // report, and would get neither its bit position nor its default.
    auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(bit.name));
    if (field == nullptr) continue;
    field->_shift = bit.shift;
    field->_bits = 1;
    field->bindStorage(storage);
    Core::kwBoolMetaField* assignment =
        Core::kwBoolMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
    field->setAssignmentMetaField(assignment);
    // Drops this function's own reference, now that the field has been given the object.
    Core::kwObjectRelease(assignment);
    field->setDefault(true);
  }
}

}  // namespace

void Wyl3DeviceSettingsFirst::apply(Core::kwMetaField*) const { Wyl3DeviceSettings::getClassMetaSafe(); }

int Wyl3GameData::currentDeviceKind() { return DeviceSystem::getDeviceKind(); }

Wyl3DeviceSettings* Wyl3GameData::getSettingsForKind(int kind) const {
  Wyl3DeviceSettings* chosen = nullptr;
  switch (kind) {
#define KW_GAME_DEVICE_SLOT_CASE(name, slotKind) \
  case slotKind:                                 \
    chosen = name;                               \
    break;
    // Expands to one case per slot: kind 12 picks _settingsIphone4s, while 13 has no case and ends
    // at _settingsDefault. Two slots with the same kind would not compile.
    KW_GAME_DEVICE_SLOTS(KW_GAME_DEVICE_SLOT_CASE)
#undef KW_GAME_DEVICE_SLOT_CASE
    default:
      break;
  }
  return chosen != nullptr ? chosen : _settingsDefault;
}

Wyl3DeviceSettings* Wyl3GameData::getDeviceSettings() {
  Project* project = Project::findInstance();
  GameData* data = project != nullptr ? project->getGameData() : nullptr;
  // The type test has to come first, as the static_cast below checks nothing.
  if (data == nullptr || !data->isOfType(Wyl3GameData::getClassMetaSafe())) return nullptr;
  return static_cast<Wyl3GameData*>(data)->getWyl3DeviceSettings();
}

KW_REGISTER_CLASS(Wyl3DeviceSettings, KW_FIELDS_Wyl3DeviceSettings, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&bindDeviceSwitches}, KW_BINDING_NATIVES(kWyl3DeviceSettingsNatives))
KW_REGISTER_CLASS(Wyl3GameData, KW_FIELDS_Wyl3GameData, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kWyl3GameDataNatives))
