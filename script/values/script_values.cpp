/*
 * Registers the script value classes with the object system, giving each its field list, its
 * script meta object and its table of natives. The natives live in their own source files; here
 * their tables are attached to the classes, which is how a class and its functions come together.
 * A mutable class and its Const partner are registered separately, each with a table of its own.
 */
#include "script/values/script_values.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "script/vm/script_meta_object.h"
#include "script/values/color_natives.h"
#include "script/values/matrix44_natives.h"
#include "script/values/quaternion_natives.h"
#include "script/values/time_values.h"
#include "script/values/vector2_natives.h"
#include "script/values/vector3_natives.h"
#include "script/values/vector4_natives.h"

// The field list named here has to be the one the class was declared with in the header. Partners
// share a list because their storage is alike, and Vector3 borrows the list of Vector3Const for
// that reason. Vector2 alone passes a further step, which marks its operators after registration.
KW_REGISTER_CLASS(Color, KW_FIELDS_Color, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kColorNatives))
KW_REGISTER_CLASS(ColorConst, KW_FIELDS_Color, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kColorConstNatives))
KW_REGISTER_CLASS(Vector4, KW_FIELDS_Vector4, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector4Natives))
KW_REGISTER_CLASS(Vector4Const, KW_FIELDS_Vector4, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector4ConstNatives))
KW_REGISTER_CLASS(Vector2, KW_FIELDS_Vector2, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector2Natives),
                  ::Core::kwPostRegistration{&::DotNet::Vector2Natives::markFrameFreeOperators})
KW_REGISTER_CLASS(Vector2Const, KW_FIELDS_Vector2, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector2ConstNatives))
KW_REGISTER_CLASS(Vector3, KW_FIELDS_Vector3Const, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kVector3Natives))
KW_REGISTER_CLASS(Quaternion, KW_FIELDS_Quaternion, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kQuaternionNatives))
KW_REGISTER_CLASS(Matrix44, KW_FIELDS_Matrix44, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kMatrix44Natives))
KW_REGISTER_CLASS(Duration, KW_FIELDS_Duration, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kDurationNatives))
KW_REGISTER_CLASS(Time, KW_FIELDS_Time, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(::DotNet::kTimeNatives))
