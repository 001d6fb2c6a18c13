/*
 * Answers text lookups on info objects: kwInfo checks itself and then its reference fields, while
 * kwNamedObjectInfo tries its object list first, so a listed name hides a field of the same name.
 */
#include "core/io/objects/info.h"

#include <cstring>

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"

namespace Core {

kwObject* kwInfo::getReferenceByName(const char* text) {
  if (text == nullptr) return nullptr;
  constexpr char kThis[] = "__this_";
  constexpr size_t kThisLength = sizeof(kThis) - 1;
  if (std::strncmp(text, kThis, kThisLength) == 0) {
    // A nameless info answers to the bare prefix. With the name "Scene", "__this_Scene" matches
    // here, while "__this_Other" goes on to the field lookup.
    const char* own = _name.c_str() != nullptr ? _name.c_str() : "";
    if (std::strcmp(text + kThisLength, own) == 0) return this;
  }
  kwMetaObject* meta = getMeta();
  kwMetaField* field = meta != nullptr ? meta->getMetaFieldByName(text) : nullptr;
  if (field == nullptr || field->getMeta() == nullptr || !field->getMeta()->isOfType(kwObjectRefMetaField::_classMeta)) {
    return nullptr;
  }
  return *reinterpret_cast<kwObject**>(field->valueIn(this));
}

kwObject* kwInfo::getObjectByKey(const char* key, kwDirectory* /*file*/) { return getReferenceByName(key); }

kwObject* kwNamedObjectInfo::getObjectByKey(const char* key, kwDirectory* file) {
  if (_objects != nullptr) {
    if (kwNamedObject* object = _objects->findByName(key)) return object;
  }
  return kwInfo::getObjectByKey(key, file);
}

}  // namespace Core
