#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class of the effect component reaches it through the natives
// of this binding class (bound to EffectComponent once registered).
class EffectComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(EffectComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
