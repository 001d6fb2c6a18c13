#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class RigidBodyComponent reaches its component through these
// natives (`this` is the component; forces and impulses in physics units,
// positions and velocities in engine units).
class RigidBodyComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(RigidBodyComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

void installRigidBodyBindingClasses();
