/*
 * Registers the three root script classes, each with a kwDotNetMetaObject as its meta and a class
 * step that attaches that class's own table of natives.
 */
#include "script/system/system_object.h"

#include "core/object/registration/class_registration.h"
#include "script/system/system_natives.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

// Object alone adds a pair of callbacks: declareObjectMethods runs after registration and
// withdrawObjectMethods undoes it at shutdown.
KW_REGISTER_CLASS(Object, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kObjectNatives>}, ::Core::kwPostRegistration{&declareObjectMethods},
                  ::Core::kwShutdownCallback{&withdrawObjectMethods})
KW_REGISTER_CLASS(MemberInfo, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kMemberInfoNatives>})
KW_REGISTER_CLASS(Type, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kTypeNatives>})

}  // namespace DotNet
