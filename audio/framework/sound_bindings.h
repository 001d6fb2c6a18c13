#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The script binding classes of the sound layer's CSound (72 natives: its
// methods, then its properties, getter before setter) and CSoundInstance
// (53), each bound to its native class once it has registered, and the
// natives of the framework's SoundSystem (38), attached to SoundSystem
// itself.

class CSoundBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CSoundBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class CSoundInstanceBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CSoundInstanceBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

extern const DotNet::NativeTable kCSoundBindingsNatives;
extern const DotNet::NativeTable kCSoundInstanceBindingsNatives;
extern const DotNet::NativeTable kSoundSystemNatives;
