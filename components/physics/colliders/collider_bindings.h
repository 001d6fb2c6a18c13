#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes of the collider components reach them through the
// natives of these binding classes (each bound to its collider class once
// registered). They hold no fields. The capsule collider has none.

class ColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
class BoxColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(BoxColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
class CylinderColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(CylinderColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
class ModelColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ModelColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
class SphereColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(SphereColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
class StaticPlaneColliderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(StaticPlaneColliderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// Gives the framework's class list the binding classes.
void installColliderBindingClasses();
