#pragma once

#include <cstdint>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "framework/game/game_data.h"
#include "script/system/system_object.h"

// The game's per-device tuning, authored in the project data.
//
// Wyl3DeviceSettings is a set of switches kept as bits of
// `_settingsBitfield`: bit 0 `_isHighEndDevice`, bit 1 `_unloadOverworld`
// (read by the game rules only). Each switch is a one-bit field of its own
// in object files and starts on: a settings object that does not give a
// switch has it on.
#define KW_FIELDS_Wyl3DeviceSettings(F)                     \
  F(_settingsBitfield, ::Core::kwUnsignedIntMetaField)      \
  F(_isHighEndDevice, ::Core::kwBitFieldMetaField)          \
  F(_unloadOverworld, ::Core::kwBitFieldMetaField)

class Wyl3DeviceSettings : public DotNet::Object {
  KW_CLASS_MEMBERS(Wyl3DeviceSettings, DotNet::Object, DotNet::Object, KW_FIELDS_Wyl3DeviceSettings)
 public:
  static constexpr uint32_t kHighEndBit = 1u << 0;
  static constexpr uint32_t kUnloadOverworldBit = 1u << 1;

  // False for a null settings object.
  static bool isHighEndDevice(const Wyl3DeviceSettings* settings) {
    return settings != nullptr && (settings->_settingsBitfield & kHighEndBit) != 0;
  }
  static bool getUnloadOverworld(const Wyl3DeviceSettings* settings) {
    return settings != nullptr && (settings->_settingsBitfield & kUnloadOverworldBit) != 0;
  }

  uint32_t _settingsBitfield = 0;
  static constexpr int _isHighEndDevice = 0;  // bit 0 of _settingsBitfield
  static constexpr int _unloadOverworld = 0;  // bit 1 of _settingsBitfield
};

// One settings object per supported device model plus a default, in the
// project's game-data slot.
#define KW_GAME_DEVICE_SLOTS(X)          \
  X(_settingsDefault, -1)                \
  X(_settingsIpodTouch3, 6)              \
  X(_settingsIpodTouch4, 7)              \
  X(_settingsIphone3gs, 10)              \
  X(_settingsIphone4, 11)                \
  X(_settingsIphone4s, 12)               \
  X(_settingsIpad, 14)                   \
  X(_settingsIpad2, 15)                  \
  X(_settingsIpad3, 16)

// Registers the settings class before the first field refers to it, so that
// it gets its own (script) kind of meta rather than a plain placeholder.
struct Wyl3DeviceSettingsFirst {
  void apply(Core::kwMetaField*) const;
};

#define KW_FIELDS_Wyl3GameData(F)                                                          \
  F(_settingsDefault, ::Core::kwObjectRefMetaField, Wyl3DeviceSettingsFirst{},                   \
    ::Core::kwRefersTo<Wyl3DeviceSettings>())                                                    \
  F(_settingsIpodTouch3, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>()) \
  F(_settingsIpodTouch4, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>()) \
  F(_settingsIphone3gs, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())  \
  F(_settingsIphone4, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())    \
  F(_settingsIphone4s, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())   \
  F(_settingsIpad, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())       \
  F(_settingsIpad2, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())      \
  F(_settingsIpad3, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<Wyl3DeviceSettings>())

// The game's data object of the project. The settings of a device kind are
// its own slot's, else `_settingsDefault` (kinds without a slot of their
// own, and slots left null, take the default, which may itself be null).
class Wyl3GameData : public GameData {
  KW_CLASS_MEMBERS(Wyl3GameData, GameData, GameData, KW_FIELDS_Wyl3GameData)
 public:
  // The settings of the device the program runs on, from the project's
  // game data; null before the project data is loaded or when its game
  // data is not a Wyl3GameData (native callers read null as a device that
  // is not high-end).
  static Wyl3DeviceSettings* getDeviceSettings();
  // The same choice on this object.
  Wyl3DeviceSettings* getWyl3DeviceSettings() const { return getSettingsForKind(currentDeviceKind()); }
  // The choice for a KW_CORE_DEVICE kind.
  Wyl3DeviceSettings* getSettingsForKind(int kind) const;
  // The kind found at start-up.
  static int currentDeviceKind();

#define KW_GAME_DEVICE_SLOT_MEMBER(name, kind) Wyl3DeviceSettings* name = nullptr;  // counted
  KW_GAME_DEVICE_SLOTS(KW_GAME_DEVICE_SLOT_MEMBER)
#undef KW_GAME_DEVICE_SLOT_MEMBER
};
