/*
 * Decides whether baked scenery still fits the static entities of a level, and puts its scene into
 * the render layer or takes it out. computeLightMapHash() folds the marked component fields into
 * one number, which isLightMapValid() compares with the stored one. addToRenderer() creates the
 * render model on first use and keeps it for later calls, with `_addedToRenderer` recording
 * whether the layer holds it now. The file hooks run the same add and remove steps when the path
 * is the model's own.
 */
#include "framework/systems_level/light_mapped_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "components/component/component.h"
#include "components/component/transform_component.h"
#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_utils.h"
#include "framework/entity/component_hash_table.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "math/meta/math_meta_fields.h"

// The render classes live in libraries that come after the framework: the
// model and its attribute are made and found through their meta objects,
// and the model is shown through the render layer.

namespace {

// Seeds the per-entity hash and both sides of the path comparison in isOwnFile(). Another value
// would change the computed light-map hashes, so those stored in `_cachedLightMapHash` would stop
// matching.
constexpr uint32_t kFnvBasis = 0x811c9dc5u;

// The name the hash sorts an entity by.
std::string sortName(Entity* entity) {
  // The entity's own name wins, then the name part of its handle. With neither, the entity sorts
  // under an empty string.
  if (!entity->_name.isEmpty()) return entity->_name.c_str();
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  if (manager == nullptr) return std::string();
  Core::kwHandleName name;
  manager->getHandleName(name, entity);
  const char* text = name._name.getText();
  return text != nullptr ? text : "";
}

bool isExactly(const Core::kwMetaField* field, Core::kwMetaObject* kind) { return field->getMeta() == kind; }

// Continues the hash `h` over the marked fields in meta-field order and returns it, so calls can
// be chained from component to component. A component without marked fields returns `h` unchanged.
// Marked fields of a kind not handled below are passed over. String kinds also match through
// derived classes, the other kinds by exact class.
uint32_t hashComponent(Core::kwObject* component, uint32_t h) {
  Core::kwMetaObject* meta = component->getMeta();
  Core::kwMetaObject* marker = LightMappedFieldAttribute::getClassMetaSafe();
  Core::kwMetaObject* stringKind = Core::kwStringMetaField::getClassMetaSafe();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || field->getAttribute(marker) == nullptr) continue;
    const uint8_t* value = field->valueIn(component);
    if (field->getMeta() == stringKind || field->getMeta()->isOfType(stringKind)) {
      const auto* text = reinterpret_cast<const Core::kwStringRef*>(value);
      // An empty string adds nothing, not even a separator.
      if (!text->isEmpty()) h = Core::kwHashFilePath(text->c_str(), h);
    } else if (isExactly(field, Core::kwFloatMetaField::getClassMetaSafe()) ||
               isExactly(field, Math::kwVec2fMetaField::getClassMetaSafe()) ||
               isExactly(field, Math::kwVec3fMetaField::getClassMetaSafe()) ||
               isExactly(field, Math::kwVec4fMetaField::getClassMetaSafe())) {
      const int size = field->getTypeSize();
      // The cap of four matches the 16-byte buffer. A 12-byte vector gives three floats, and 12
      // bytes are hashed.
      const int floats = std::min(size / 4, 4);
      uint8_t bytes[16] = {};
      for (int k = 0; k < floats; ++k) {
        float f;
        std::memcpy(&f, value + 4 * k, 4);
        const uint32_t u = static_cast<uint32_t>(lightMapTruncate(f));
        // Writing the bytes by shifts fixes their order whatever the host's own. A float of -2.7
        // truncates to -2 and is hashed as FE FF FF FF.
        for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<uint8_t>(u >> (8 * b));
      }
      h = Core::kwHashMemory(bytes, static_cast<size_t>(floats) * 4, h);
    } else if (isExactly(field, Core::kwBoolMetaField::getClassMetaSafe())) {
      const uint8_t byte = *reinterpret_cast<const bool*>(value) ? 1 : 0;
      h = Core::kwHashMemory(&byte, 1, h);
    } else if (isExactly(field, Core::kwEnumMetaField::getClassMetaSafe()) ||
               isExactly(field, Core::kwIntMetaField::getClassMetaSafe()) ||
               isExactly(field, Core::kwUnsignedIntMetaField::getClassMetaSafe())) {
      uint32_t word;
      std::memcpy(&word, value, 4);
      const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
      h = Core::kwHashMemory(bytes, 4, h);
    }
  }
  return h;
}

}  // namespace

int32_t lightMapTruncate(float value) {
  if (std::isnan(value)) return 0;
  // As a float this constant rounds to 2147483648, so everything from 2^31 up is caught here. The
  // next float below is 2147483520, which fits. Without these checks the cast would be undefined
  // for NaN and out-of-range values.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Entities are folded in one after another, so their order affects the result. Sorting by name
// gives entities with different names a fixed order, independent of their place in the list. A
// null list, or one without static entities, gives 0.
uint32_t computeLightMapHash(EntityList* entities) {
  if (entities == nullptr) return 0;
  std::vector<std::pair<std::string, Entity*>> sorted;
  for (int i = 0; i < entities->getCount(); ++i) {
    auto* entity = static_cast<Entity*>(entities->Core::kwObjectList::getAt(i));
    if (entity != nullptr) sorted.emplace_back(sortName(entity), entity);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return Core::kwStrcmp(a.first.c_str(), b.first.c_str()) < 0; });
  uint32_t result = 0;
  for (const auto& [name, entity] : sorted) {
    if (!entity->getFlag(kEntityStatic)) continue;
    uint32_t h = kFnvBasis;
    if (ComponentHashTable* components = entity->safeGetComponents()) {
      for (int slot = 0; slot < components->getCapacity(); ++slot) {
        // Components are hashed in slot order of the table, and `h` runs on from one to the next,
        // so the same components in other slots can give another hash.
        if (Component* component = components->componentAt(slot)) h = hashComponent(component, h);
      }
      Core::kwObjectRelease(components);
    }
    // The transform component is reached through its own field and hashed after the table.
    if (entity->_transformComponent != nullptr) h = hashComponent(entity->_transformComponent, h);
    // An entity hash of 0x12345678 contributes just the byte 0x78, so two different entity hashes
    // can leave the result the same.
    const uint8_t low = static_cast<uint8_t>(h);
    result = Core::kwHashMemory(&low, 1, result);
  }
  return result;
}

// ---- LightMappedModel

Core::kwStringRef LightMappedModel::getFilePath() const {
  if (_fileName.isEmpty()) return Core::kwStringRef();
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return Core::kwStringRef();
  Core::kwStringRef result;
  // Both calls report success as 0. If either fails, the result stays empty, which addToRenderer()
  // treats as nothing to show.
  if (path->set(_fileName.c_str()) == 0 && path->setExtension("kwz") == 0) result = Core::kwStringRef(path->getPath());
  Core::kwObjectRelease(path);
  return result;
}

// A model without a file name is not valid. With `_verifyLightMapHash` off, which is its default,
// a differing hash still counts as valid; with it on, the hashes must match.
bool LightMappedModel::isLightMapValid(EntityList* entities) const {
  const uint32_t h = computeLightMapHash(entities);
  if (_fileName.isEmpty()) return false;
  if (h == _cachedLightMapHash) return true;
  return !_verifyLightMapHash;
}

bool LightMappedModel::isOwnFile(const char* path) const {
  if (_fileName.isEmpty() || path == nullptr) return false;
  const Core::kwStringRef own = getFilePath();
  return Core::kwHashFilePath(own.c_str(), kFnvBasis) == Core::kwHashFilePath(path, kFnvBasis);
}

void LightMappedModel::onLevelFileUnloaded(const char* path) {
  if (isOwnFile(path)) removeFromRenderer();
}

void LightMappedModel::onLevelFileLoaded(const char* path) {
  if (isOwnFile(path)) addToRenderer();
}

namespace {

// A field of an object by name (null when its class has none). The render
// classes are reached through their fields only: their code is not linked
// into the framework.
template <class T>
T* fieldOf(Core::kwObject* object, const char* name) {
  // A null object gives null, so lookups can be chained: a model without a root yields no
  // attribute list. `T` has to be the field's real storage type, since the cast checks nothing.
  if (object == nullptr) return nullptr;
  Core::kwMetaField* field = object->getMeta()->getMetaFieldByName(name);
  return field != nullptr ? reinterpret_cast<T*>(field->valueIn(object)) : nullptr;
}

// The model as the render layer takes it (a kwObject at the same address:
// single inheritance throughout).
Render::kwModel* asModel(Core::kwObject* object) { return reinterpret_cast<Render::kwModel*>(object); }

}  // namespace

void LightMappedModel::addToRenderer() {
  if (_model == nullptr) {
    if (Core::kwMetaObject* modelClass = Core::kwFindMetaObject("kwModel")) _model = modelClass->createInstance(getMemoryPool());
  }
  // Taken out before the early returns below, so when the file is no longer loaded the model ends
  // up hidden and `_addedToRenderer` false.
  if (_addedToRenderer) removeFromRenderer();
  if (_model == nullptr) return;
  const Core::kwStringRef path = getFilePath();
  if (path.isEmpty()) return;
  Core::kwObjectDirectory* directory = findObjectDirectory(path.c_str());
  if (directory == nullptr) return;
  RenderLayer& layer = getRenderLayer();
  Sg::kwNode* scene = layer.getSceneGraph(directory);
  if (scene == nullptr) return;
  // The scene is attached before the root's attributes are looked up below and before the layer
  // receives the model.
  layer.setModelNode(asModel(_model), scene);
  if (uint32_t* flags = fieldOf<uint32_t>(_model, "_flags")) *flags &= ~2u;
  // The static-entity constant of unit 0 on the model's root.
  Core::kwMetaObject* attrClass = Core::kwFindMetaObject("ModelComponentShaderParameterAttr");
  Core::kwObject** root = fieldOf<Core::kwObject*>(_model, "_transform");
  Core::kwObject** list = root != nullptr ? fieldOf<Core::kwObject*>(*root, "_attributes") : nullptr;
  if (attrClass != nullptr && list != nullptr && *list != nullptr && (*list)->isOfType(Core::kwObjectList::getClassMetaSafe())) {
    auto* attributes = static_cast<Core::kwObjectList*>(*list);
    // An existing attribute for unit 0 is reused, so showing the model again does not add another
    // one to the same list.
    Core::kwObject* found = nullptr;
    for (int i = 0; i < attributes->getCount() && found == nullptr; ++i) {
      Core::kwObject* attr = attributes->getAt(i);
      const int16_t* unit = fieldOf<int16_t>(attr, "_cachedUnitID");
      if (attr != nullptr && attr->isOfType(attrClass) && unit != nullptr && *unit == 0) found = attr;
    }
    if (found == nullptr) {
      found = attrClass->createInstance(_model->getMemoryPool());
      if (found != nullptr) {
        if (int16_t* unit = fieldOf<int16_t>(found, "_cachedUnitID")) *unit = 0;
        attributes->append(found);
        // Gives up the creation reference once the list holds the attribute; the writes below
        // still use it.
        found->release();
      }
    }
    // If no attribute could be created, `found` is null and fieldOf() skips both writes.
    if (bool* readOnly = fieldOf<bool>(found, "_readOnlyCopy")) *readOnly = true;
    if (bool* isStatic = fieldOf<bool>(found, "_staticEntity")) *isStatic = true;
  }
  layer.addModel(asModel(_model));
  _addedToRenderer = true;
}

// Does nothing unless the model is shown, so repeated calls are harmless. The model leaves the
// layer before its scene node is detached, the reverse of the order in addToRenderer().
void LightMappedModel::removeFromRenderer() {
  if (!_addedToRenderer) return;
  _addedToRenderer = false;
  RenderLayer& layer = getRenderLayer();
  layer.removeModel(asModel(_model));
  layer.setModelNode(asModel(_model), nullptr);
}

void LightMappedModel::userRelease() {
  // Has to come before the release, because taking the model out of the layer still needs
  // `_model`.
  removeFromRenderer();
  Core::kwObjectReleaseAndClear(_model);
  Core::kwObject::userRelease();
}

KW_REGISTER_CLASS(LightMappedFieldAttribute, KW_FIELDS_LightMappedFieldAttribute)
KW_REGISTER_CLASS(LightMappedModel, KW_FIELDS_LightMappedModel)
