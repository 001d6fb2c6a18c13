#pragma once

#include <vector>

#include "core/utils/data_transform.h"

// Data bindings: each update pass copies one value from a source (a field of
// an object, a constant or a generating transform) through an optional chain
// of transforms into a field of a destination object. Type converters bridge
// kinds that differ. Every failure is silent: result 1, destination untouched.
//
// First form: entities name their object by pointer only (the handle field
// joins with the handle kind), the constant is a plain member (it joins the
// reflected fields with the variant kind), and the manager is a plain
// process-wide list (it joins the singletons with their registration).

namespace Utils {

#define KW_FIELDS_kwDataBindingEntity(F)                                                                   \
  F(_object, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted())          \
  F(_field, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaField>(), Core::kwNotPersistent())     \
  F(_fieldName, Core::kwStringMetaField)                                                                    \
  F(_transform, Core::kwObjectRefMetaField, Core::kwRefersTo<kwDataTransform>())

class kwDataBindingEntity : public Core::kwObject {
  KW_CLASS(kwDataBindingEntity, Core::kwObject, KW_FIELDS_kwDataBindingEntity)
  // 0 when the entity can give or take a value (its field resolved from
  // `_fieldName` on first use), 1 otherwise.
  virtual int resolve();

  Core::kwObject* _object = nullptr;
  Core::kwMetaField* _field = nullptr;
  Core::kwStringRef _fieldName;
  kwDataTransform* _transform = nullptr;
  // In use when its type is set.
  kwVariant _constant{nullptr, nullptr};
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

class kwDataBindingManager {
 public:
  static kwDataBindingManager* getInstance();
  void addBinding(kwDataBinding* binding) { _bindingList.push_back(binding); }
  // Removes the first occurrence, keeping the order of the rest.
  void removeBinding(kwDataBinding* binding);
  // Live bindings in instantiation order; none is kept alive by the list.
  const std::vector<kwDataBinding*>& getBindings() const { return _bindingList; }

 private:
  std::vector<kwDataBinding*> _bindingList;
};

// Updates every binding of the manager in list order; results are not used.
void kwUpdateDataBindings(kwDataBindingManager* manager);

}  // namespace Utils
