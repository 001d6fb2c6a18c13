#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class of the model component reaches it through the natives
// of this binding class (bound to ModelComponent once registered).
class ModelComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ModelComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
