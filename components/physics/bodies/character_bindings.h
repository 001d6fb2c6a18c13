#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class CharacterControllerComponent reaches its component
// through these natives (`this` is the component; engine units). The
// fields are read-only to scripts. The physics controller carries its
// natives on its own class.
class CharacterControllerComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CharacterControllerComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
