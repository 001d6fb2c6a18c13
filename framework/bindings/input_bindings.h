#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The natives of the scripts' class `Input` (bound to the engine's Input):
// static queries of inputs by id or name, of axes, of device positions,
// and the axis reset. Every native of an id family takes any input id: the
// device in its name only labels the script API. Without a player the
// global scope (-1) is asked.
class InputBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(InputBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The natives of the scripts' `InputManager` (the singleton itself),
// attached to the manager's class when it registers. With a null `this`
// the queries give their empty answers, getKey leaves its out arguments as
// they are and the registrations do nothing.
extern const DotNet::NativeTable kInputManagerNatives;
