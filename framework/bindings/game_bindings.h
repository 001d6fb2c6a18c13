#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes Game, Level and SubLevel reach their engine objects
// through the natives of these binding classes (bound to Game, Level and
// SubLevel once registered). They hold no fields.

class SubLevelBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(SubLevelBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class LevelBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(LevelBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class GameBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(GameBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
