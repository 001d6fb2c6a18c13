#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/handles/handle.h"

#include "core/utils/data_transform.h"

// Data bindings: each update pass copies one value from a source (a field of
// an object, a constant or a generating transform) through an optional chain
// of transforms into a field of a destination object. Type converters bridge
// kinds that differ. Every failure is silent: result 1, destination untouched.
//
// An entity names its object by pointer, else by handle (`_objectHandle`,
// used while `_object` is null). The manager is a singleton whose list
// holds every live binding without keeping any alive.

namespace Utils {

#define KW_FIELDS_kwDataBindingEntity(F)                                                                   \
  F(_object, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted(),          \
    Core::kwDeepCopy{Core::kwCopyShared})                                                                   \
  F(_objectHandle, Core::kwHandleMetaField, Core::kwDeepCopy{Core::kwCopyShared})                           \
  F(_field, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaField>(), Core::kwNotPersistent())     \
  F(_fieldName, Core::kwStringMetaField)                                                                    \
  F(_constant, kwVariantMetaField)                                                                          \
  F(_transform, Core::kwObjectRefMetaField, Core::kwRefersTo<kwDataTransform>())

class kwDataBindingEntity : public Core::kwObject {
  KW_CLASS(kwDataBindingEntity, Core::kwObject, KW_FIELDS_kwDataBindingEntity)
  // 0 when the entity can give or take a value (its field resolved from
  // `_fieldName` on first use), 1 otherwise.
  virtual int resolve();

  // The bound object: `_object`, else the object of `_objectHandle`.
  Core::kwObject* getObject();

  Core::kwObject* _object = nullptr;
  Core::kwHandle _objectHandle;
  Core::kwMetaField* _field = nullptr;
  Core::kwStringRef _fieldName;
  // In use when its type is set.
  kwVariant _constant{nullptr, nullptr};
  kwDataTransform* _transform = nullptr;
};

#define KW_FIELDS_kwDataBinding(F)                                                         \
  F(_destination, Core::kwObjectRefMetaField, Core::kwRefersTo<kwDataBindingEntity>())       \
  F(_source, Core::kwObjectRefMetaField, Core::kwRefersTo<kwDataBindingEntity>())            \
  F(_transformList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwDataTransformList>())

class kwDataBinding : public Core::kwObject {
  KW_CLASS(kwDataBinding, Core::kwObject, KW_FIELDS_kwDataBinding)
  // Joins the manager's list; userRelease leaves it.
  void userInstantiate(bool fromFile) override;
  void userRelease() override;
  // 0 when the destination received the value, 1 otherwise.
  virtual int update();

  kwDataBindingEntity* _destination = nullptr;
  kwDataBindingEntity* _source = nullptr;
  kwDataTransformList* _transformList = nullptr;
};

// Counted references to bindings.
class kwDataBindingList : public Core::kwObjectList {
  KW_CLASS(kwDataBindingList, Core::kwObjectList, KW_NO_FIELDS)
  kwDataBinding* getBinding(int i) const { return static_cast<kwDataBinding*>(getAt(i)); }
};

// Bindings listed without references.
class kwNonRefCountedDataBindingList : public Core::kwNonRefCountedObjectList {
  KW_CLASS(kwNonRefCountedDataBindingList, Core::kwNonRefCountedObjectList, KW_NO_FIELDS)
  kwDataBinding* getBinding(int i) const { return static_cast<kwDataBinding*>(getAt(i)); }
};

#define KW_FIELDS_kwDataBindingManager(F)                                                                      \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwNonRefCountedDataBindingList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

class kwDataBindingManager : public Core::kwTSingleton<kwDataBindingManager> {
  KW_CLASS_VIA(kwDataBindingManager, Core::kwSingleton, Core::kwTSingleton<kwDataBindingManager>,
               KW_FIELDS_kwDataBindingManager)
 public:
  void addBinding(kwDataBinding* binding);
  // Removes the first occurrence, keeping the order of the rest.
  void removeBinding(kwDataBinding* binding);
  // Live bindings in instantiation order; none is kept alive by the list.
  kwNonRefCountedDataBindingList* getBindings() const { return _bindingList; }

  kwNonRefCountedDataBindingList* _bindingList = nullptr;
};

// Updates every binding of the manager in list order; results are not used.
void kwUpdateDataBindings(kwDataBindingManager* manager);

}  // namespace Utils
