#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The natives of the scripts' Component, TransformComponent and
// PropertiesComponent, each class bound to its binding class once it has
// registered.
//
// A native without a component in slot 0 (or with one of another class)
// does nothing and stores its empty result: null, false, 0. An object
// argument that is missing or of another class (a vector, quaternion,
// matrix, duration, message, entity, component or handle list) makes the
// native do nothing in the same way. Every vector, quaternion and matrix
// answered is a fresh value of the script value pools, written in full, so
// a script may keep or change it without touching the component.
//
// The transform natives use the default spaces of the transform: getters
// answer in world space except the rotation angles (parent space); setters
// write parent space except setScale (world space). The forms whose names
// end in "Wrapped1" (and moveWrapped3) take the space as their last
// argument; a value outside the three spaces reads as the world.

class ComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class TransformComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(TransformComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class PropertiesComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(PropertiesComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
