#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes of the level systems reach them through the natives
// of these binding classes (bound to CameraSystem, PhysicsSystem,
// QuerySystem and UISystem once registered). They hold no fields.

class CameraSystemBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CameraSystemBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class PhysicsSystemBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(PhysicsSystemBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class QuerySystemBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(QuerySystemBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class UISystemBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(UISystemBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
