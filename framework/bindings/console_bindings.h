#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The scripts' housekeeping classes, never instantiated: their natives are
// static methods.
//
// Console: WriteLine, Error, Warning and Log read their texts (null
// included) and discard them; nothing is printed in this build.
//
// DotNetHelper:
//   GetMeta(object)       the object's class (its getMeta, so a script
//                         object gives its script class); null for null
//   GetMeta<T>()          the class T names: null for a simple value type or
//                         a meta that is no class; the bound engine class
//                         for a script binding class; else T's class
//   GetBuildType()        always 3
//   PyrewellMenuEnabled   false exactly while the debug GUI shows nothing
//                         (its display mode is kGuiNothing)

class Console : public DotNet::Object {
  KW_CLASS(Console, DotNet::Object, KW_NO_FIELDS)
};

class DotNetHelper : public DotNet::Object {
  KW_CLASS(DotNetHelper, DotNet::Object, KW_NO_FIELDS)
};

namespace DotNet {

extern const NativeTable kConsoleNatives;
extern const NativeTable kDotNetHelperNatives;

}  // namespace DotNet
