/*
 * Registers Time with a script meta object as its meta, exposing its _storage field.
 */
#include "scripting/values/time_values.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(Time, KW_FIELDS_Time, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{})
