#include "script/system/delegate.h"

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

KW_REGISTER_CLASS(Delegate, KW_FIELDS_Delegate, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{})
KW_REGISTER_CLASS(DelegateList, KW_NO_FIELDS, ::Core::kwHolds<Delegate>{})
KW_REGISTER_CLASS(MulticastDelegate, KW_FIELDS_MulticastDelegate, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{})

}  // namespace DotNet
