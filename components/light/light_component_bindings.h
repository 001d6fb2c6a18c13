#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes of the light components reach them through these
// binding classes (each bound to its component class once registered).
#define KW_LIGHT_BINDING_CLASS(Name)                                 \
  class Name : public DotNet::Object {                               \
    KW_CLASS_MEMBERS(Name, DotNet::Object, DotNet::Object, KW_NO_FIELDS) \
  };

KW_LIGHT_BINDING_CLASS(PointLightComponentBindings)
KW_LIGHT_BINDING_CLASS(SpotLightComponentBindings)
KW_LIGHT_BINDING_CLASS(DirectionalLightComponentBindings)
KW_LIGHT_BINDING_CLASS(NamedDirectionalLightComponentBindings)
KW_LIGHT_BINDING_CLASS(SunComponentBindings)

#undef KW_LIGHT_BINDING_CLASS
