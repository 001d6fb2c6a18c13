/*
 * Keeps the stack layouts of the live managers in step with the attribute classes known to the
 * system. A callback on class registration adds concrete attribute classes to one shared list and
 * has the live managers rebuild from it. A rebuild goes over the classes twice: first to count
 * units and find the end of the static ranges, then to hand out stacks and place the defaults. A
 * manager gets no layout until both its default manager and its capability manager are set, so
 * registration has to follow those.
 */
#include "render/scene/attr_stack_manager.h"

#include <algorithm>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/device/capability_manager.h"

using namespace Core;

namespace Sg {

namespace {

constexpr const char* kRegisterFunctionText =
    "void Sg::kwAttrStackManager::registerAttributes(Core::kwMetaObject **, Core::kwMetaObject **)";

std::vector<kwAttrStackManager*>& managers() {
  static std::vector<kwAttrStackManager*> list;
  return list;
}

// Both passes of registerAttributes ask this same question, so a class skipped while counting is
// skipped again while stacks are handed out.
bool isSkipped(const kwMetaObject* meta) {
  return meta == nullptr || meta->isAbstract() || (meta->_properties & kwMetaHasInstantiateFunction) != 0;
}

// No attribute class of this system carries a fixed light unit count.
int fixedUnitCount(const kwMetaObject* /*meta*/) { return 0; }

int maxLightStateCount() {
  // -1 means not read yet; the clamp never yields it, so a configured 0 is cached too. The setting
  // is read once, and later changes to it have no effect. 5000 becomes 4096, -3 becomes 0.
  static int cached = -1;
  if (cached < 0) {
    int count = kDefaultMaxLightStateCount;
    if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getInt("Sg/@maxLightStateCount", count);
    cached = std::clamp(count, 0, 4096);
  }
  return cached;
}

void onMetaRegistered(kwMetaObject* meta) {
  kwMetaObject* base = Attrs::kwAttr::getClassMetaSafe();
  if (meta == nullptr || base == nullptr || !meta->isOfType(base) || isSkipped(meta)) return;
  auto& classes = kwAttrStackManager::attributeClasses();
  // A class listed twice would be counted twice and take a second set of stacks.
  if (std::find(classes.begin(), classes.end(), meta) != classes.end()) return;
  classes.push_back(meta);
  // Iterates over a copy, so a manager created or released during a rebuild cannot invalidate the
  // loop.
  const std::vector<kwAttrStackManager*> live = managers();
  for (kwAttrStackManager* manager : live) manager->registerAllAttributes();
}

void installOnRegistration() { kwAttrStackManager::installAttributeClassCallback(); }

}  // namespace

std::vector<kwMetaObject*>& kwAttrStackManager::attributeClasses() {
  static std::vector<kwMetaObject*> classes;
  return classes;
}

const std::vector<kwAttrStackManager*>& kwAttrStackManager::liveManagers() { return managers(); }

void kwAttrStackManager::installAttributeClassCallback() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  kwAddMetaObjectCallback(&onMetaRegistered);
}

void kwAttrStackManager::userInstantiate(bool fromFile) {
  kwObject::userInstantiate(fromFile);
  // From here until userRelease takes it off the list, the manager is rebuilt whenever an
  // attribute class registers.
  managers().push_back(this);
  _lightAttrHandles.assign(static_cast<size_t>(maxLightStateCount()), -1);
  _lightAttrCountPtr = &_lightAttrCount;
  if (_overriddenDefaults != nullptr) _overriddenDefaults->setCapacity(32);
}

void kwAttrStackManager::userRelease() {
  auto& list = managers();
  auto at = std::find(list.begin(), list.end(), this);
  if (at != list.end()) list.erase(at);
  // A default in use is counted twice, once for its stack and once for the table by class, so both
  // sets of references have to be given back.
  releaseDefaults();
  for (auto& entry : _defaultsByClass) kwObjectRelease(entry.second);
  _defaultsByClass.clear();
  for (Attrs::kwAttr* attr : _retiredDefaults) kwObjectRelease(attr);
  _retiredDefaults.clear();
  kwObject::userRelease();
}

void kwAttrStackManager::releaseDefaults() {
  for (Attrs::kwAttr*& attr : _attrDefaultsOriginal) kwObjectReleaseAndClear(attr);
}

Attrs::kwAttr* kwAttrStackManager::takeDefault(kwMetaObject* meta, int unit) {
  // With a new default manager the cached defaults no longer apply. They are retired instead of
  // released, because walks may still hold pointers to them; userRelease frees them.
  if (_defaultsFrom != _defaultManager) {
    for (auto& entry : _defaultsByClass) _retiredDefaults.push_back(entry.second);
    _defaultsByClass.clear();
    _defaultsFrom = _defaultManager;
  }
  const DefaultKey key{meta, unit};
  auto at = _defaultsByClass.find(key);
  if (at != _defaultsByClass.end()) return at->second;
  Attrs::kwAttr* attr = _defaultManager->getDefaultAttr(meta, unit);  // counted: the table keeps it
  _defaultsByClass.emplace(key, attr);
  return attr;
}

void kwAttrStackManager::registerAllAttributes() {
  auto& classes = attributeClasses();
  registerAttributes(classes.data(), classes.data() + classes.size());
}

void kwAttrStackManager::registerAttributes(kwMetaObject** first, kwMetaObject** last) {
  if (_defaultManager == nullptr || _capabilityManager == nullptr || first == nullptr || last < first) return;
  const size_t count = static_cast<size_t>(last - first);
  // Counted in the first pass and reused in the second, so that the stacks handed out match the
  // total.
  std::vector<int16_t> units(count, 0);
  std::vector<bool> claimed;
  _numAttrStacks = 0;
  int highestIndex = 0;
  int staticEnd = 0;
  int packed = 0;
  for (size_t i = 0; i < count; ++i) {
    kwMetaObject* meta = first[i];
    if (isSkipped(meta)) continue;
    Attrs::kwAttr* attr = _defaultManager->getDefaultAttr(meta, 0);
    highestIndex = std::max(highestIndex, meta->_id);
    int unitCount = fixedUnitCount(meta);
    // The default attribute of unit 0 tells how many units the device offers; a class gets at
    // least one.
    if (unitCount < 1) unitCount = std::max(1, attr != nullptr ? attr->getUnitCount(_capabilityManager) : 1);
    int a = 0;
    int b = 0;
    if (attr != nullptr && attr->getStaticHandleParameters(&a, &b) && a >= 0 && b >= a) {
      if (b - a < unitCount) {
        kwReportError("%s: Runtime unit count of type %s is greater than static unit count!", kRegisterFunctionText,
                      meta->getName().c_str());
      }
      if (claimed.size() < static_cast<size_t>(b)) claimed.resize(static_cast<size_t>(b), false);
      for (int h = a; h < b; ++h) {
        // A conflict is reported but does not stop the layout: both classes keep their range, and
        // the later class's default ends up on the shared stacks.
        if (claimed[static_cast<size_t>(h)]) {
          kwReportError("%s: Attribute of type %s has conflicting static handles", kRegisterFunctionText,
                        meta->getName().c_str());
        }
        claimed[static_cast<size_t>(h)] = true;
      }
      // Keeps a static class inside its range: 8 units on the range 4 to 8 (end excluded) are cut
      // to 4.
      unitCount = std::min(unitCount, b - a);
      staticEnd = std::max(staticEnd, b);
    } else {
      packed += unitCount;
    }
    units[i] = static_cast<int16_t>(unitCount);
    kwObjectRelease(attr);
  }
  // Stack 0 stays unassigned (an index-table entry of 0 means no stacks),
  // also when no class has a static range.
  if (packed > 0 && staticEnd < 1) staticEnd = 1;
  // For example, a static range from 1 to 4 (end excluded) and two packed classes of 2 and 1 units
  // give 3 + 4 = 7 stacks; the packed classes start at 4 and 6.
  _numAttrStacks = packed + staticEnd;

  // Indices of classes not in this input keep their entries.
  _attrStackIndexTable.resize(static_cast<size_t>(highestIndex) + 1, 0);
  // Has to precede the assigns, which overwrite the counted pointers without releasing them.
  releaseDefaults();
  _attrDefaults.assign(static_cast<size_t>(_numAttrStacks), nullptr);
  _attrDefaultsOriginal.assign(static_cast<size_t>(_numAttrStacks), nullptr);
  _cachedRenderPackages.assign(static_cast<size_t>(_numAttrStacks), nullptr);
  _lastIncrementalFlushedAttrs.assign(static_cast<size_t>(_numAttrStacks), nullptr);

  int next = staticEnd;
  for (size_t i = 0; i < count; ++i) {
    kwMetaObject* meta = first[i];
    if (isSkipped(meta)) continue;
    const int unitCount = units[i];
    Attrs::kwAttr* attr = _defaultManager->getDefaultAttr(meta, 0);
    int a = 0;
    int b = 0;
    // The same condition as in the first pass. If the two differed, a class could be counted as
    // packed but placed as static, and `next` would no longer end at the total.
    const bool isStatic = attr != nullptr && attr->getStaticHandleParameters(&a, &b) && a >= 0 && b >= a;
    kwObjectRelease(attr);
    int base = a;
    if (!isStatic) {
      base = next;
      next += unitCount;
    }
    if (meta->_id >= 0) _attrStackIndexTable[static_cast<size_t>(meta->_id)] = static_cast<int16_t>(base);
    for (int u = 0; u < unitCount; ++u) {
      const size_t stack = static_cast<size_t>(base + u);
      if (stack >= _attrDefaults.size()) break;
      Attrs::kwAttr* unitDefault = takeDefault(meta, u);
      _attrDefaults[stack] = unitDefault;
      // The reference from takeDefault belongs to the table, so the stack takes its own. It is
      // added before the old one is released, which keeps the object alive when both are the same.
      kwObjectAddRef(unitDefault);
      kwObjectRelease(_attrDefaultsOriginal[stack]);
      _attrDefaultsOriginal[stack] = unitDefault;
    }
  }
}

KW_REGISTER_CLASS(kwAttrStackManager, KW_FIELDS_kwAttrStackManager, kwPostRegistration{&installOnRegistration})

}  // namespace Sg
