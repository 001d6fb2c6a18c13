/*
 * Gives a script class its own "_meta" field when it enters the registry and undoes its ties when
 * it leaves. Leaving tears down the fields that differ from the parent's, cuts the links to parent
 * and children and then drops the registry entry. A flag set on entry tells the final release
 * whether there is an own default to reset.
 */
#include "script/vm/script_meta_kinds.h"

#include <cstring>

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace DotNet {

KW_REGISTER_CLASS(kwDotNetDynamicMetaObject, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDotNetTypeSpecMetaObject, KW_FIELDS_kwDotNetTypeSpecMetaObject)
KW_REGISTER_CLASS(kwDotNetDynamicMetaEnum, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDotNetMetaInterface, KW_NO_FIELDS, ::Core::kwPostRegistration{&createProcessTables},
                  ::Core::kwShutdownCallback{&dropProcessTables})

void kwDotNetDynamicMetaObject::userRelease() {
  if (_ownsMetaField) resetMetaFieldValue();
  kwDotNetMetaObject::userRelease();
}

void kwDotNetDynamicMetaObject::addToRegistry() {
  kwDotNetMetaObject::addToRegistry();
  // The class's own "_meta" field: a new field in the inherited one's
  // place whose default is this class (made afresh rather than copied: a
  // copy of a field that has a default would count that default twice).
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    auto* inherited = dynamic_cast<Core::kwObjectRefMetaField*>(getMetaField(i));
    if (inherited == nullptr || std::strcmp(inherited->_fieldName.c_str(), "_meta") != 0) continue;
    Core::kwObjectRefMetaField* own = Core::kwObjectRefMetaField::instantiateFromPool(getMemoryPool());
    if (own == nullptr) continue;
    // Same offset, index and size as the inherited field, so the layout of instances does not
    // change; only the default differs.
    own->setNameAndOffset(inherited->_fieldName, inherited->_offset, this);
    own->_internalIndex = inherited->_internalIndex;
    own->_properties = inherited->_properties;
    own->_size = inherited->_size;
    own->_metaObject = inherited->_metaObject;
    own->_refCounted = inherited->_refCounted;
    own->_destruct = inherited->_destruct;
    own->setDefault(static_cast<Core::kwObject*>(this));
    replaceMetaField(i, own, nullptr);
    own->release();
  }
  _ownsMetaField = true;
}

void kwDotNetDynamicMetaObject::removeFromRegistry() {
  const int inherited = _parent != nullptr ? _parent->getMetaFieldCount() : 0;
  for (int i = 0; i < getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = getMetaField(i);
    // A field is the class's own when it lies past the parent's count or is another object than
    // the parent's at that index. This reads _parent, so it has to run before the unlink.
    if (i >= inherited || field != _parent->getMetaField(i)) field->teardown();
  }
  unlinkFromParent();
  // The siblings form a ring entered at the last child: with A, B, C the walk visits C, A, B and
  // stops when the next one is C again.
  for (Core::kwMetaObject* child = _lastChild; child != nullptr;) {
    Core::kwMetaObject* next = child->_nextSibling;
    child->_parent = nullptr;
    if (next == _lastChild) break;
    child = next;
  }
  _lastChild = nullptr;
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  if (registry == nullptr) return;
  const int k = registry->indexOfMetaObject(this);
  if (k >= 0) registry->removeMetaObjectAt(k);
}

}  // namespace DotNet
