#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The game module's script natives.
//
// Each native is a meta function of its class named after the script member
// with "_Internal" (properties "get_"/"set_" and the name, overloads the
// method's name with 1, 2, ... appended). Slot 0 is `this`: a null or
// foreign `this` stores the default result (false, 0.0, null, the empty
// string) or does nothing. Float arguments are their slot's bits as they
// are, objects the slot's 64-bit pointer; a float argument that is not
// finite is refused (reported) where it would become a field's value.
// Vectors are answered as fresh read-only script vectors from the script
// value pools.
//
// The natives of SaveData, Wyl3DeviceSettings, Wyl3GameData and the scripted
// list are those classes' own; the three binding classes carry the natives
// of components the scripts see under the components' names.

extern const DotNet::NativeTable kSaveDataNatives;
extern const DotNet::NativeTable kWyl3DeviceSettingsNatives;
extern const DotNet::NativeTable kWyl3GameDataNatives;
extern const DotNet::NativeTable kWyl3TrellisScriptedListNatives;

class WindManagerComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(WindManagerComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class RendererSettingsComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(RendererSettingsComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class AnimationViewerComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(AnimationViewerComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
