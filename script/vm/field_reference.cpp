/*
 * Makes a script value that refers to a field of an object, by pairing target and field in a
 * pooled object that the value owns.
 */
#include "script/vm/field_reference.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/script_memory.h"

namespace DotNet {

KW_REGISTER_CLASS(DotNetFieldReference, KW_FIELDS_DotNetFieldReference)

DotNetFieldReference* DotNetFieldReference::create(DotNetData& out, Core::kwObject* target, Core::kwMetaField* field) {
  DotNetFieldReference* reference = instantiateFromPool(getScriptPool());
  if (reference == nullptr) {
    out.setObject(nullptr, true);
    return nullptr;
  }
  Core::kwObjectReplaceRef(reference->_field, field);
  reference->_field = field;
  Core::kwObjectReplaceRef(reference->_target, target);
  reference->_target = target;
  out.setObject(reference, true);
  // Must follow setObject, which sets the representation anew. The added bit turns 0x10001 into a
  // low byte of 9, so number getters take their slow path instead of reading the payload.
  out._representation |= FieldReference;
  reference->release();  // the value holds it now
  return reference;
}

}  // namespace DotNet
