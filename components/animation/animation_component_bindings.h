#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class of the animation component reaches it through the
// natives of this binding class (bound to AnimationComponent once
// registered).
class AnimationComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(AnimationComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
