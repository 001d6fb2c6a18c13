#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"

// Pre-lit level scenery. A LightMappedModel names an object file holding a
// scene with baked light maps and shows it through the render context while
// the level's static entities still look as they did when the light map
// was made: a 32-bit hash over the marked fields (those whose meta field
// carries a LightMappedFieldAttribute) of every static entity's components,
// compared with the stored `_cachedLightMapHash`.
//
// The hash: entities sorted by name; per static entity an FNV-1a hash over
// its components' marked fields (strings as lower-cased paths, floats
// truncated to 32-bit integers with saturation and NaN as 0, bools as one
// byte, integers and enums as their little-endian bytes), of which the
// lowest byte enters the result. So moves within one integer unit and
// colour changes below 1 keep the light map valid, and stored hashes carry
// over between hosts. Main thread only.

class EntityList;

#define KW_FIELDS_LightMappedFieldAttribute(F) F(_value, Core::kwBoolMetaField, Core::kwDefault(true))

// Marks a component field as part of the light-map hash (`_value` is not
// consulted).
class LightMappedFieldAttribute : public Core::kwObject {
  KW_CLASS(LightMappedFieldAttribute, Core::kwObject, KW_FIELDS_LightMappedFieldAttribute)
 public:
  explicit LightMappedFieldAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _value = true;
};

#define KW_FIELDS_LightMappedModel(F)                                                                            \
  F(_verifyLightMapHash, Core::kwStaticMetaField,                                                              \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                \
        &Core::kwStaticStorage<&LightMappedModel::_verifyLightMapHash, &LightMappedModel::_classMeta,          \
                               Core::kwBoolMetaField>},                                                         \
    Core::kwNotPersistent())                                                                                   \
  F(_fileName, Core::kwStringMetaField, Core::kwFieldAttribute<FileDependencyAttribute>{},                     \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {                   \
      a->_value = Core::kwStringRef(".kwz");                                                                  \
    }})                                                                                                        \
  F(_model, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())           \
  F(_addedToRenderer, Core::kwBoolMetaField, Core::kwNotPersistent())                                          \
  F(_cachedLightMapHash, Core::kwUnsignedIntMetaField)

class LightMappedModel : public Core::kwObject {
  KW_CLASS(LightMappedModel, Core::kwObject, KW_FIELDS_LightMappedModel)
 public:
  explicit LightMappedModel(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  // Shows the scene of the loaded file (nothing when the file is not loaded
  // or holds no scene); a second call removes and shows it again.
  virtual void addToRenderer();
  virtual void removeFromRenderer();

  // `_fileName` with the extension ".kwz", as a full engine path; empty
  // when `_fileName` is.
  Core::kwStringRef getFilePath() const;
  bool isLightMapValid(EntityList* entities) const;
  // The file hooks compare paths by their path hashes only.
  void onLevelFileUnloaded(const char* path);
  void onLevelFileLoaded(const char* path);

  static inline bool _verifyLightMapHash = false;
  Core::kwStringRef _fileName;
  Core::kwObject* _model = nullptr;  // counted; the render model, made on first use
  bool _addedToRenderer = false;
  uint32_t _cachedLightMapHash = 0;

 private:
  bool isOwnFile(const char* path) const;
};

uint32_t computeLightMapHash(EntityList* entities);
// One float of a marked field as the hash reads it: truncated toward zero,
// saturated to the 32-bit range, NaN as 0.
int32_t lightMapTruncate(float value);
