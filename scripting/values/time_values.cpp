#include "scripting/values/time_values.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/script_meta_object.h"

DurationPool::DurationPool(Core::kwMemoryPool* pool) : Core::kwTPool<Duration>(pool) { _autoRefCount = true; }
TimePool::TimePool(Core::kwMemoryPool* pool) : Core::kwTPool<Time>(pool) { _autoRefCount = true; }

KW_REGISTER_CLASS(Duration, KW_FIELDS_Duration, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{})
KW_REGISTER_CLASS(Time, KW_FIELDS_Time, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{})
KW_REGISTER_CLASS(Vector2, KW_FIELDS_Vector2, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{})
KW_REGISTER_CLASS(DurationPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(TimePool, KW_NO_FIELDS)
