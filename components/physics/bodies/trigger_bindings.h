#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class TriggerComponent reaches its component through these
// natives (`this` is the component). The entity messages carry their own
// natives on their classes.
class TriggerComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(TriggerComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
