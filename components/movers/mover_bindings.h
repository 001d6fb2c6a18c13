#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes of the attach, spawner, fly, follow, look-at,
// snap-to-mouse and spline-follow components reach them through these
// binding classes (each bound to its component class once registered).
#define KW_MOVER_BINDING_CLASS(Name)                                     \
  class Name : public DotNet::Object {                                   \
    KW_CLASS_MEMBERS(Name, DotNet::Object, DotNet::Object, KW_NO_FIELDS) \
  };

KW_MOVER_BINDING_CLASS(AttachComponentBindings)
KW_MOVER_BINDING_CLASS(SpawnerComponentBindings)
KW_MOVER_BINDING_CLASS(FlyComponentBindings)
KW_MOVER_BINDING_CLASS(FollowComponentBindings)
KW_MOVER_BINDING_CLASS(LookAtComponentBindings)
KW_MOVER_BINDING_CLASS(SnapToMouseComponentBindings)
KW_MOVER_BINDING_CLASS(SplineFollowComponentBindings)

#undef KW_MOVER_BINDING_CLASS

namespace Core {
class kwMetaObject;
}
// The class step that gives SplineControlPoint its own natives.
void attachSplineControlPointNatives(Core::kwMetaObject* meta);
