/*
 * Supplies the conversions and transforms that bindings run, and manages the shared instances of
 * the static ones. Registering kwDataTransform creates two lists and a class callback; the
 * callback makes one instance per concrete static class and files it in the lists, where
 * findConverter searches. Shut-down undoes this, unbinding handles before the instances are
 * released. The indexer and accessor transforms work on object references and carry their own
 * settings.
 */
#include "core/utils/data_transform.h"

#include <cstring>

#include "core/object/fields/property_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/fields/static_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/pool_ids.h"

namespace Utils {

namespace {
void installStaticTransforms();
void releaseStaticTransforms();
}  // namespace

// These constants are the binding steps that the header's field list hands to the static fields.
// The object references are registered as not counted, so the lists are released explicitly in
// releaseStaticTransforms.
void (*const kDataTransformNamespaceStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDataTransform::_dataTransformNamespace, &kwDataTransform::_classMeta,
                           Core::kwStringMetaField, Core::kwNotPersistent>;
void (*const kDataTransformListStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDataTransform::_dataTransformList, &kwDataTransform::_classMeta, Core::kwObjectRefMetaField,
                           Core::kwRefersTo<kwDataTransformList>, Core::kwNotCounted, Core::kwNotPersistent>;
void (*const kTypeConverterListStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDataTransform::_typeConverterList, &kwDataTransform::_classMeta, Core::kwObjectRefMetaField,
                           Core::kwRefersTo<kwDataTransformList>, Core::kwNotCounted, Core::kwNotPersistent>;
void (*const kDefaultConverterStorage)(Core::kwStaticMetaField*) =
    &Core::kwStaticStorage<&kwDataTransform::_defaultConverter, &kwDataTransform::_classMeta, Core::kwObjectRefMetaField,
                           Core::kwRefersTo<kwDataTransform>, Core::kwNotCounted, Core::kwNotPersistent>;

KW_REGISTER_CLASS(kwDataTransform, KW_FIELDS_kwDataTransform, Core::kwAbstract{},
                  Core::kwPostRegistration{&installStaticTransforms}, Core::kwShutdownCallback{&releaseStaticTransforms})
KW_REGISTER_CLASS(kwDataTransformList, KW_NO_FIELDS, Core::kwHolds<kwDataTransform>{})
KW_REGISTER_CLASS(kwDataTransformStatic, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(kwDataTransformTypeConversion, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformDataListIndexer, KW_FIELDS_kwDataTransformDataListIndexer, Core::kwAbstract{})
KW_REGISTER_CLASS(kwDataTransformObjectListIndexer, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDataTransformFieldAccessor, KW_FIELDS_kwDataTransformFieldAccessor)
KW_REGISTER_CLASS(kwDataTransformStringFieldAccessor, KW_NO_FIELDS)

namespace {

// Used both as the system namespace and as the first part of the handle names, which have to
// agree.
constexpr const char kStaticNamespace[] = "kwDataTransformStatic";

// One shared instance of every concrete static transform class, met once
// each (those registered before the callback and every later one).
void makeStaticTransform(Core::kwMetaObject* meta) {
  // The callback sees unrelated and abstract classes too and skips them. After
  // releaseStaticTransforms has cleared the list, the null check turns further calls into no-ops.
  if (meta == nullptr || meta->isAbstract() || kwDataTransform::_dataTransformList == nullptr) return;
  Core::kwMetaObject* staticClass = kwDataTransformStatic::_classMeta;
  if (staticClass == nullptr || !meta->isOfType(staticClass)) return;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  auto* transform = static_cast<kwDataTransform*>(meta->createInstance(pool));
  if (transform == nullptr) return;
  kwDataTransform::_dataTransformList->append(transform);  // the list holds it
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    Core::kwHandle handle;
    handles->add(handle, transform, Core::kwHandleName(Core::kwName(kStaticNamespace), Core::kwName(meta->getName().c_str())), false);
  }
  Core::kwMetaObject* conversion = kwDataTransformTypeConversion::_classMeta;
  if (conversion != nullptr && meta->isOfType(conversion)) {
    // A conversion that leaves a kind unset can't be matched by findConverter. The plain
    // kwDataTransformTypeConversion sets neither, so it stays off this list and serves as the
    // default instead.
    if (transform->_sourceType != nullptr && transform->_destinationType != nullptr &&
        kwDataTransform::_typeConverterList != nullptr) {
      kwDataTransform::_typeConverterList->append(transform);
    }
    // An exact class match, so that derived conversions don't take the default's place. The
    // pointer isn't counted and stays valid only while _dataTransformList holds the instance.
    if (meta == conversion) kwDataTransform::_defaultConverter = transform;
  }
  // Gives up the creation reference; from here on the lists alone keep the instance alive.
  transform->release();
}

void installStaticTransforms() {
  // A second run would add the callback again and give the static classes duplicate instances.
  if (kwDataTransform::_dataTransformList != nullptr) return;
  kwDataTransform::_dataTransformNamespace = Core::kwStringRef(kStaticNamespace);
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    handles->addSystemNamespace(kwDataTransform::_dataTransformNamespace);
  }
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  kwDataTransform::_dataTransformList = kwDataTransformList::instantiateFromPool(pool);
  kwDataTransform::_typeConverterList = kwDataTransformList::instantiateFromPool(pool);
  // Has to come last: classes registered earlier are handed to the callback as well, and
  // makeStaticTransform ignores them while the list is null.
  Core::kwAddMetaObjectCallback(&makeStaticTransform);
}

void releaseStaticTransforms() {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (kwDataTransformList* list = kwDataTransform::_dataTransformList) {
    // Handles are unbound while the list still keeps the transforms alive. Without a handle
    // manager the loop doesn't run.
    for (int i = 0; handles != nullptr && i < list->getCount(); ++i) {
      if (Core::kwObject* transform = list->getAt(i)) handles->removeObject(transform);
    }
  }
  // Cleared before the lists go, since it would otherwise point to a released transform.
  kwDataTransform::_defaultConverter = nullptr;
  Core::kwObjectReleaseAndClear(kwDataTransform::_typeConverterList);
  Core::kwObjectReleaseAndClear(kwDataTransform::_dataTransformList);
  // The namespace goes after the handles in it, and its name is cleared only after this call has
  // used it.
  if (handles != nullptr && !kwDataTransform::_dataTransformNamespace.isEmpty()) {
    handles->removeSystemNamespace(kwDataTransform::_dataTransformNamespace);
  }
  kwDataTransform::_dataTransformNamespace.clear();
}

Core::kwMetaField* objectRefKind() { return kwGenericField("kwObjectRefMetaField"); }

Core::kwObject* objectOf(const kwVariant& value) {
  // Without this test the bytes of another kind, such as an int, would be read as a pointer. Null
  // is returned both for a wrong kind and for a null reference.
  if (kwVariantStorageOf(value.getType()) != kwVariantStorage::ObjectRef) return nullptr;
  return *static_cast<Core::kwObject* const*>(value.storage());
}

}  // namespace

// A transform class without its own apply thus makes kwDataBinding::update stop with 1.
int kwDataTransform::apply(const kwVariant&, kwVariant&) { return 1; }

kwDataTransform* kwDataTransform::findConverter(Core::kwMetaField* from, Core::kwMetaField* to) {
  if (from == nullptr || to == nullptr) return nullptr;
  if (kwSameKind(from, to)) return nullptr;
  if (_typeConverterList != nullptr) {
    for (int i = 0; i < _typeConverterList->getCount(); ++i) {
      kwDataTransform* converter = _typeConverterList->getTransform(i);
      // The first match in list order wins, and a listed converter takes precedence over the
      // default one.
      if (converter != nullptr && kwSameKind(converter->_destinationType, to) && kwSameKind(converter->_sourceType, from)) {
        return converter;
      }
    }
  }
  if (_defaultConverter == nullptr) return nullptr;
  // The shared instance is rewritten at every lookup (main thread only).
  _defaultConverter->_destinationType = to;
  _defaultConverter->_sourceType = from;
  // Apply the result before the next lookup. After a request for int to string and then one for
  // string to float, the first pointer would convert to float as well.
  return _defaultConverter;
}

int kwDataTransformTypeConversion::apply(const kwVariant& input, kwVariant& output) {
  // Equal kinds are copied directly, without the detour through text.
  if (kwSameKind(input.getType(), _destinationType)) {
    output = input;
    return 0;
  }
  if (_destinationType == nullptr || input.getType() == nullptr) return 1;
  kwVariant converted(nullptr, _destinationType);
  Core::kwStringRef text;
  input.getType()->valueToString(text, input.storage(), nullptr);
  const int parsed = _destinationType->parseValue(converted.storage(), text.c_str(), nullptr);
  // output is overwritten even when parsing failed, so callers must go by the result. parseValue
  // reports success as non-zero, the reverse of apply.
  output = converted;
  return parsed != 0 ? 0 : 1;
}

void kwDataTransformDataListIndexer::onConstructed(bool constructing) {
  kwDataTransform::onConstructed(constructing);
  // Fills in the kind only if none is set. update reads it to convert the incoming value to an
  // object reference before calling apply.
  if (_sourceType == nullptr) _sourceType = objectRefKind();
}

void kwDataTransformObjectListIndexer::onConstructed(bool constructing) {
  kwDataTransformDataListIndexer::onConstructed(constructing);
  if (_destinationType == nullptr) _destinationType = objectRefKind();
}

kwVariant applyListIndexer(const kwVariant& input, int index) {
  Core::kwObject* object = objectOf(input);
  if (object == nullptr || !object->isOfType(Core::kwObjectList::getClassMetaSafe())) return input;
  auto* list = static_cast<Core::kwObjectList*>(object);
  // With three elements, index 2 gives the last one, while 3 or -1 returns the input unchanged.
  if (index < 0 || index >= list->getCount()) return input;
  // The variant is built from the address of a value, so the pointer needs a local of its own.
  Core::kwObject* element = list->getAt(index);
  return kwVariant(&element, objectRefKind());
}

int kwDataTransformObjectListIndexer::apply(const kwVariant& input, kwVariant& output) {
  output = applyListIndexer(input, _index);
  return 0;
}

void kwDataTransformFieldAccessor::onConstructed(bool constructing) {
  kwDataTransform::onConstructed(constructing);
  if (_sourceType == nullptr) _sourceType = objectRefKind();
}

int kwDataTransformFieldAccessor::apply(const kwVariant& input, kwVariant& output) {
  // Unlike the list indexer, a missing object or field is a failure here and ends the binding's
  // update.
  Core::kwObject* object = objectOf(input);
  if (object == nullptr || object->getMeta() == nullptr) return 1;
  // Looked up on each call, so a changed _fieldName takes effect at once, whereas a binding entity
  // keeps the field it resolved.
  Core::kwMetaField* field = object->getMeta()->getMetaFieldByName(_fieldName.c_str());
  if (field == nullptr) return 1;
  if (field->isOfType(Core::kwPropertyFieldMetaField::getClassMetaSafe())) {
    auto* property = static_cast<Core::kwPropertyFieldMetaField*>(field);
    // The accessor writes straight into the variant's storage, which is laid out for the inner
    // kind rather than the property kind.
    kwVariant read(nullptr, property->_innerMetaField);
    property->getValueThroughAccessor(object, read.storage());
    output = read;
    return 0;
  }
  output = kwVariant(field->valueIn(object), field);
  return 0;
}

void kwDataTransformStringFieldAccessor::onConstructed(bool constructing) {
  kwDataTransformFieldAccessor::onConstructed(constructing);
  // apply is inherited, so the output still has the kind of the field that was read.
  if (_destinationType == nullptr) _destinationType = kwGenericField("kwStringMetaField");
}

}  // namespace Utils
