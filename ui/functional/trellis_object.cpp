/*
 * Registers the UI base classes, gives objects loaded from a file the sub-objects they still lack,
 * and words the warning for a cut ring. userInstantiate passes a loaded object to
 * makeMissingObjects, which goes through the fields its class registers. reportRing has describe
 * write both object names into buffers on its own stack.
 */
#include "ui/functional/trellis_object.h"

#include <cstdio>

#include "core/object/handles/object_handle_manager.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

KW_REGISTER_CLASS(TrellisBehavior, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisObject, KW_FIELDS_TrellisObject)
KW_REGISTER_CLASS(TrellisObjectList, KW_NO_FIELDS, Core::kwHolds<TrellisObject>{})

void TrellisObject::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (fromFile) Trellis::makeMissingObjects(this);
}

namespace Trellis {

void makeMissingObjects(Core::kwObject* object) {
  const Core::kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  if (meta == nullptr) return;
  Core::kwMetaObject* refKind = Core::kwObjectRefMetaField::getClassMetaSafe();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    // The type test must come before the unchecked cast below. Static fields belong to the class
    // rather than to this object, and arrays of references are passed over.
    if (field == nullptr || field->getStatic() || field->getArrayCount() != 1 || !field->isOfType(refKind)) continue;
    auto* reference = static_cast<Core::kwObjectRefMetaField*>(field);
    // For a loaded TrellisDialog a null _optionsList is made here, while a null _dialogInfo stays
    // null because it is registered without kwConstruct.
    if (!reference->_construct || reference->loadPointer(object) != nullptr) continue;
    reference->instantiateValue(object);
  }
}

const char* describe(const Core::kwObject* object, char* buffer, int size) {
  if (object == nullptr) {
    std::snprintf(buffer, static_cast<size_t>(size), "(null)");
    return buffer;
  }
  const Core::kwMetaObject* meta = object->getMeta();
  const char* className = meta != nullptr ? meta->getName().c_str() : "?";
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (object->hasHandle() && handles != nullptr) {
    Core::kwHandleName name;
    handles->getHandleName(name, const_cast<Core::kwObject*>(object));
    const char* ns = name._namespace.getText();
    const char* text = name._name.getText();
    // A handle without name text falls through to the address form; a null namespace only leaves
    // its part empty, as in "TrellisMenu .main".
    if (text != nullptr) {
      std::snprintf(buffer, static_cast<size_t>(size), "%s %s.%s", className, ns != nullptr ? ns : "", text);
      return buffer;
    }
  }
  std::snprintf(buffer, static_cast<size_t>(size), "%s %p", className, static_cast<const void*>(object));
  return buffer;
}

void reportRing(const char* what, const Core::kwObject* from, const Core::kwObject* to) {
  // describe returns the buffer it was given, so two names in one call need two buffers; text
  // beyond 159 characters is cut.
  char a[160];
  char b[160];
  Core::kwReportWarning("Trellis: %s: %s leads back to %s; the ring is cut there.", what, describe(from, a, sizeof(a)),
                        describe(to, b, sizeof(b)));
}

}  // namespace Trellis
