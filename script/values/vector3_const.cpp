/*
 * Registers the read-only vector class with its field list, the script meta-object type and the
 * native table that gives scripts its members.
 */
#include "script/values/vector3_const.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "script/vm/script_meta_object.h"
#include "script/values/vector3_natives.h"

KW_REGISTER_CLASS(Vector3Const, KW_FIELDS_Vector3Const, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector3ConstNatives))
