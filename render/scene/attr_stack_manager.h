#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/attrs/attr.h"

// The layout of a traversal's render-state stacks: every concrete attribute
// class gets consecutive stacks, one per unit. Classes with a static handle
// range take exactly those stacks; the others are packed after the highest
// static one, in the order the classes registered. Each stack also has the
// default attribute that stands on it when nothing was pushed. Stack 0 is
// never assigned.

namespace Gfx {
class kwCapabilityManager;
}

namespace Sg {

#define KW_FIELDS_kwAttrStackManager(F)                                                                           \
  F(_numAttrStacks, kwIntMetaField, kwNotPersistent())                                                            \
  F(_overriddenDefaults, kwObjectRefMetaField, kwRefersTo<::Core::kwShortList>(), kwConstruct(), kwReconstruct()) \
  F(_capabilityManager, kwObjectRefMetaField, kwRefersTo<::Gfx::kwCapabilityManager>())                           \
  F(_defaultManager, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrDefaultManager>())                           \
  F(_lightAttrCount, kwIntMetaField, kwNotPersistent())                                                           \
  F(_overridesCalculated, kwBoolMetaField, kwNotPersistent())

class kwAttrStackManager : public Core::kwObject {
  KW_CLASS(kwAttrStackManager, Core::kwObject, KW_FIELDS_kwAttrStackManager)
  kwAttrStackManager() = default;

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // (Re)builds the layout from the classes [first, last); nothing happens
  // without a default manager and a capability manager.
  void registerAttributes(Core::kwMetaObject** first, Core::kwMetaObject** last);
  // The same with every attribute class registered so far.
  void registerAllAttributes();

  // The stack of an attribute (its class's first stack plus its unit); -1
  // for a class without stacks.
  // Both are read for every attribute a walk pushes: inline.
  int getStackIndex(const Attrs::kwAttr* attr) const {
    if (attr == nullptr) return -1;
    const int first = getFirstStack(attr->_cachedAttrIndex);
    if (first < 0) return -1;
    const int stack = first + attr->_cachedUnitID;
    return stack < _numAttrStacks ? stack : -1;
  }
  int getFirstStack(int runtimeIndex) const {
    if (runtimeIndex < 0 || runtimeIndex >= static_cast<int>(_attrStackIndexTable.size())) return -1;
    const int first = _attrStackIndexTable[static_cast<size_t>(runtimeIndex)];
    return first > 0 ? first : -1;
  }

  // Every concrete attribute class, in registration order.
  static std::vector<Core::kwMetaObject*>& attributeClasses();
  // Live managers, in creation order.
  static const std::vector<kwAttrStackManager*>& liveManagers();
  static void installAttributeClassCallback();

  int _numAttrStacks = 0;
  std::vector<int16_t> _attrStackIndexTable;                 // by runtime type index
  std::vector<Attrs::kwAttr*> _attrDefaults;                 // by stack, not counted
  std::vector<Attrs::kwAttr*> _attrDefaultsOriginal;         // by stack, counted
  Core::kwShortList* _overriddenDefaults = nullptr;          // made with the manager
  std::vector<void*> _cachedRenderPackages;                  // by stack
  std::vector<Attrs::kwAttr*> _lastIncrementalFlushedAttrs;  // by stack
  Gfx::kwCapabilityManager* _capabilityManager = nullptr;    // counted
  Attrs::kwAttrDefaultManager* _defaultManager = nullptr;    // counted
  std::vector<int> _lightAttrHandles;
  int _lightAttrCount = 0;
  int* _lightAttrCountPtr = nullptr;
  bool _overridesCalculated = false;

 private:
  void releaseDefaults();
  // The default of a class's unit, made once per default manager: a layout
  // rebuilt while walks run (a class registered mid-frame) hands the live
  // render-package builders the same defaults, never freed ones.
  Attrs::kwAttr* takeDefault(Core::kwMetaObject* meta, int unit);

  struct DefaultKey {
    Core::kwMetaObject* meta;
    int unit;
    bool operator<(const DefaultKey& o) const { return meta != o.meta ? meta < o.meta : unit < o.unit; }
  };
  std::map<DefaultKey, Attrs::kwAttr*> _defaultsByClass;  // counted; of _defaultsFrom
  Attrs::kwAttrDefaultManager* _defaultsFrom = nullptr;   // not counted
  std::vector<Attrs::kwAttr*> _retiredDefaults;           // counted; of earlier default managers
};

// Highest number of light states, "Sg/@maxLightStateCount".
inline constexpr int kDefaultMaxLightStateCount = 256;

}  // namespace Sg
