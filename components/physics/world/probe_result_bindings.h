#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script class ProbeResult reads and writes a probe's answer through
// these natives (`this` is the result). The hit component is read through
// its weak link: null once the component was released.
class ProbeResultBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ProbeResultBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The script class of the engine ray (origin, direction, length), which
// scripts hand to the probes.
class kwRayBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(kwRayBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

void installProbeResultBindingClasses();
