#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class of the camera component reaches it through the natives
// of this binding class (bound to CameraComponent once registered).
class CameraComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CameraComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
