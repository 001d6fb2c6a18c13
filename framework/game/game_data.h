#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The base class of the game's own data object, which the project holds
// and the game module reads; scripts see it and may derive from it.
class GameData : public DotNet::Object {
  KW_CLASS_MEMBERS(GameData, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
