#include "script/vm/script_meta_kinds.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace DotNet {

KW_REGISTER_CLASS(kwDotNetDynamicMetaObject, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDotNetTypeSpecMetaObject, KW_FIELDS_kwDotNetTypeSpecMetaObject)
KW_REGISTER_CLASS(kwDotNetDynamicMetaEnum, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDotNetMetaInterface, KW_NO_FIELDS, ::Core::kwPostRegistration{&createProcessTables},
                  ::Core::kwShutdownCallback{&dropProcessTables})

// The two steps of the engine's dynamic metas (this kind derives from the
// script meta, not from theirs): entering the registry gives the class its
// own "_meta" field, and its release resets only that one.
void kwDotNetDynamicMetaObject::userRelease() {
  resetOwnMetaFieldValue();
  kwDotNetMetaObject::userRelease();
}

void kwDotNetDynamicMetaObject::addToRegistry() {
  kwDotNetMetaObject::addToRegistry();
  specializeMetaField();
}

}  // namespace DotNet
