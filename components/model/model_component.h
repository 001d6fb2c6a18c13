#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/camera_system.h"
#include "math/aa_box.h"
#include "math/matrix44.h"
#include "math/vec4.h"
#include "render/model/model.h"

// The model component: makes its entity visible with the scene of a model
// file that is already loaded (it never loads one), through a render model
// of its own whose world matrix follows the entity every frame. The shared
// scene of the file is never changed: the model always gets a group of its
// own above it.
//
// First form: the model, its settings (class, shadows, the static-entity
// shader attribute), the bounds, the colour and the scene taken from the
// loaded file under a group of its own.
// The instance scenes (own actors and material-node copies), the material
// overrides and assignments, the fixed animation time and the node and bone
// transforms come with the scene graph's transform, material and actor
// classes (the node transforms then compose the transform nodes on the way
// up; today a node contributes nothing and no actor is made); renderer
// membership is kept in `_addedToRenderer` and handed to the render layer,
// whose render context takes the models.

enum ShadowOptions : int { kOn = 0, kOff = 1, kAuto = 2 };

#define KW_FIELDS_ModelComponent(F)                                                                              \
  F(_modelFilename, Core::kwStringMetaField,                                                                     \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {                     \
      a->_value = Core::kwStringRef("kwz");                                                                     \
    }},                                                                                                          \
    Core::kwFieldAttribute<FileDependencyAttribute>{})                                                           \
  F(_model, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwModel>(), Core::kwNotPersistent())            \
  F(_actor, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())             \
  F(_materialNodeSourceHandles, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(),                  \
    Core::kwNotPersistent())                                                                                     \
  F(_materialNodes, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())     \
  F(_materialAssignments, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())                           \
  F(_addedToRenderer, Core::kwBoolMetaField, Core::kwNotPersistent())                                            \
  F(_dirtyMaterialSlots, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                  \
  F(_useMaterialOverrides, Core::kwBoolMetaField, Core::kwNotPersistent())                                       \
  F(_modelClass, Core::kwStringMetaField, Core::kwDefault("main"),                                               \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})                  \
  F(_castShadows, Core::kwEnumMetaField, Core::kwEnumOf{&getShadowOptionsMetaEnum}, Core::kwDefault<int>(kAuto))

class ModelComponent : public Component {
  KW_CLASS(ModelComponent, Component, KW_FIELDS_ModelComponent)
 public:
  explicit ModelComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onInitialize() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float step) override;
  void onSystemUpdate(float step) override;
  void onPreAssetUpdate(const char* assetPath) override;
  void onPostAssetUpdate(const char* assetPath) override;
  void onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& priority) override;
  void onScreenEnter() override { onEnabled(); }
  void onScreenExit() override { onDisabled(); }

  // Takes the model file of that name (already loaded, else no scene).
  void setModel(const char* name, bool reapplyAssignments);
  // `_modelFilename` with the extension "kwz" as a full engine path; empty
  // when the field is.
  Core::kwStringRef getInstalledModelFilename() const;
  void updateModelTransform();
  void applyModelSettings();
  // The static-entity shader attribute among the model node's attributes
  // (made on first use), copied when queued for drawing.
  void updateShaderParameters();
  // A new box (the caller's reference): a copy of the scene's bound, or
  // the default corners without a scene. Never the shared bound itself.
  Math::kwAABox* getBoundingAABox() const;
  // Before the first setModel (no model yet) the colour operations do
  // nothing and read (1, 1, 1, 1).
  void setColor(const Math::kwVec4f& color);
  void setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  Math::kwVec4f getColor() const { return _color; }

  // Where the first node of that name (any case, depth first) is, in the
  // space; false without one, M then the space's matrix alone (the entity's
  // world matrix for TES_WORLD, its parent-space one for TES_PARENT, the
  // identity for TES_LOCAL). Before the first setModel: false and that
  // matrix.
  bool tryGetNodeTransform(Math::kwMatrix44f& m, const char* nodeName, TransformEvaluationSpace space) const;
  // The same for a bone of the entity's own actor.
  bool tryGetBoneTransform(Math::kwMatrix44f& m, const char* boneName, TransformEvaluationSpace space) const;
  // Shows every animation below at the moment t (nothing before the first
  // setModel).
  void setTimeSeconds(float seconds);
  // The material operations; without material-node copies they change
  // nothing (the assignments are marked applied).
  void reloadMaterialAssignments() { _dirtyMaterialSlots = false; }
  void setMaterialOverride(const Core::kwHandle& /*source*/, const Core::kwHandle& /*target*/) {}
  void clearMaterialOverrides();

  // Whether the entity is static in a level whose light-mapped models are
  // active (then the component shows nothing itself).
  bool isStaticLightMapped() const;
  bool isStaticEntity() const;

  Core::kwStringRef _modelFilename;
  Render::kwModel* _model = nullptr;                 // counted; made by the first setModel
  Core::kwObject* _actor = nullptr;                  // counted; the entity's own actor
  Core::kwObject* _materialNodeSourceHandles = nullptr;  // counted
  Core::kwObject* _materialNodes = nullptr;          // counted
  Core::kwHandle _materialAssignments;
  bool _addedToRenderer = false;
  bool _dirtyMaterialSlots = true;
  bool _useMaterialOverrides = false;
  Core::kwStringRef _modelClass;
  int32_t _castShadows = kAuto;

 private:
  void addToRenderer();
  void removeFromRenderer();
  void releaseInstance();

  // First form: the tint kept here until the model's transform node carries
  // a colour attribute.
  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
};

#define KW_FIELDS_ModelChangedMessage(F) \
  F(_model, Core::kwObjectRefMetaField, Core::kwRefersTo<ModelComponent>(), Core::kwNotCounted(), Core::kwNotPersistent())

// Sent by a model component to its entity after it took a new scene.
class ModelChangedMessage : public Message {
  KW_CLASS(ModelChangedMessage, Message, KW_FIELDS_ModelChangedMessage)
 public:
  explicit ModelChangedMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  ModelComponent* _model = nullptr;  // not counted
};

// Gives the framework's class list the model classes (the program calls it
// before start-up).
void installModelComponentClasses();
