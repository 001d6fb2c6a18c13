/*
 * Registers GameData, without fields of its own, under the script meta-object type.
 */
#include "framework/game/game_data.h"

#include "core/object/registration/class_registration.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(GameData, KW_NO_FIELDS, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{})
