#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "framework/systems_level/light_mapped_model.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/camera_system.h"
#include "math/aa_box.h"
#include "math/matrix44.h"
#include "math/vec4.h"
#include "render/anim/animation_combiner.h"
#include "render/model/model.h"
#include "render/scene/material_classes.h"

// The model component: makes its entity visible with the scene of a model
// file that is already loaded (it never loads one), through a render model
// of its own whose world matrix follows the entity every frame. The shared
// scene of the file is never changed: the entity gets its own top of it
// (its own actor when the model is animated, its own copies of the
// material nodes when materials are replaced), everything below is shared,
// and a scene with nothing of the entity's own goes under a group of the
// model's own. The tint is a colour attribute on the model node; a fixed
// animation time is the model's time transform.

namespace Attrs {
class kwColorAttr;
}

enum ShadowOptions : int { kOn = 0, kOff = 1, kAuto = 2 };

// The entity's own copies of material nodes.
class MaterialNodeList : public Core::kwTObjectList<Sg::kwFxMaterialNode> {
  KW_CLASS_VIA(MaterialNodeList, Core::kwObjectList, Core::kwTObjectList<Sg::kwFxMaterialNode>, KW_NO_FIELDS)
  explicit MaterialNodeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Sg::kwFxMaterialNode>(pool) {}
};

#define KW_FIELDS_MaterialSlotAssignment(F)                                          \
  F(_sourceMaterial, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwFxMaterial>()) \
  F(_targetMaterial, Core::kwHandleMetaField, Core::kwRefersTo<Sg::kwFxMaterial>())

// One material replacement: the model's copies of material nodes that show
// `_sourceMaterial` show `_targetMaterial` instead.
class MaterialSlotAssignment : public Core::kwObject {
  KW_CLASS(MaterialSlotAssignment, Core::kwObject, KW_FIELDS_MaterialSlotAssignment)
 public:
  explicit MaterialSlotAssignment(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwHandle _sourceMaterial;
  Core::kwHandle _targetMaterial;
};

// Replacements applied in order: a later one wins for the same source.
class MaterialSlotAssignmentList : public Core::kwTObjectList<MaterialSlotAssignment> {
  KW_CLASS_VIA(MaterialSlotAssignmentList, Core::kwObjectList, Core::kwTObjectList<MaterialSlotAssignment>,
               KW_NO_FIELDS)
  explicit MaterialSlotAssignmentList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<MaterialSlotAssignment>(pool) {}
};

#define KW_FIELDS_ModelComponent(F)                                                                              \
  F(_modelFilename, Core::kwStringMetaField,                                                                     \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {                     \
      a->_value = Core::kwStringRef("kwz");                                                                     \
    }},                                                                                                          \
    Core::kwFieldAttribute<FileDependencyAttribute>{}, Core::kwFieldAttribute<LightMappedFieldAttribute>{})     \
  F(_model, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwModel>(), Core::kwNotPersistent())            \
  F(_actor, Core::kwObjectRefMetaField, Core::kwRefersTo<Anim::kwActor2>(), Core::kwNotPersistent())            \
  F(_materialNodeSourceHandles, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwFxMaterialHandleList>(),      \
    Core::kwNotPersistent())                                                                                     \
  F(_materialNodes, Core::kwObjectRefMetaField, Core::kwRefersTo<MaterialNodeList>(), Core::kwNotPersistent())   \
  F(_materialAssignments, Core::kwHandleMetaField, Core::kwRefersTo<MaterialSlotAssignmentList>())               \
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
  // (made on first use), copied when queued for drawing. False when it
  // could not be made or added.
  bool updateShaderParameters();
  // A new box (the caller's reference): a copy of the scene's bound, or
  // the default corners without a scene. Never the shared bound itself.
  Math::kwAABox* getBoundingAABox() const;
  // The tint: the model node's colour attribute of unit 0, made on first
  // use (reading makes it too). Before the first setModel (no model yet)
  // the colour operations do nothing and read (1, 1, 1, 1).
  void setColor(const Math::kwVec4f& color);
  void setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  Math::kwVec4f getColor();

  // Where the first node of that name (any case, depth first) is, in the
  // space: the transforms from it up to the model's scene, then the
  // space's matrix. False without one, M then the space's matrix alone (the entity's
  // world matrix for TES_WORLD, its parent-space one for TES_PARENT, the
  // identity for TES_LOCAL). Before the first setModel: false and that
  // matrix.
  bool tryGetNodeTransform(Math::kwMatrix44f& m, const char* nodeName, TransformEvaluationSpace space) const;
  // The same for a bone of the entity's own actor (relative to the actor
  // for TES_LOCAL).
  bool tryGetBoneTransform(Math::kwMatrix44f& m, const char* boneName, TransformEvaluationSpace space) const;
  // Shows every animation below at the moment t: the model's time
  // transform runs at scale 0 from t (nothing before the first setModel).
  void setTimeSeconds(float seconds);

  // Material replacements. They act on the entity's copies of material
  // nodes: without copies (no material node in the model) they change
  // nothing. The assignments apply `_materialAssignments` (a scene without
  // copies yet is taken again with them); an override retargets every copy
  // made from the source material (making the copies first when needed);
  // clearing goes back to the assignments (overrides of materials no
  // assignment names stay), or without assignments to the shared scene.
  void reloadMaterialAssignments();
  void setMaterialOverride(const Core::kwHandle& source, const Core::kwHandle& target);
  void clearMaterialOverrides();

  // The entity's own top of a shared scene (a group or derived); the root
  // itself when nothing was copied. A counted reference either way.
  // `changed`: material copies were made.
  Sg::kwNode* buildInstanceScene(Sg::kwNode* root, bool& changed);
  // Retargets the copies made from the source material.
  void applyMaterialAssignment(const Core::kwHandle& source, const Core::kwHandle& target);

  // Whether the entity is static in a level whose light-mapped models are
  // active (then the component shows nothing itself).
  bool isStaticLightMapped() const;
  bool isStaticEntity() const;

  Core::kwStringRef _modelFilename;
  Render::kwModel* _model = nullptr;                 // counted; made by the first setModel
  Anim::kwActor2* _actor = nullptr;                  // counted; the entity's own actor
  // Counted, parallel: the material handle each shared material node had,
  // and the entity's copy of that node. Both exist or neither.
  Sg::kwFxMaterialHandleList* _materialNodeSourceHandles = nullptr;
  MaterialNodeList* _materialNodes = nullptr;
  Core::kwHandle _materialAssignments;
  bool _addedToRenderer = false;
  bool _dirtyMaterialSlots = true;
  bool _useMaterialOverrides = false;
  Core::kwStringRef _modelClass;
  int32_t _castShadows = ShadowOptions::kAuto;

 private:
  void addToRenderer();
  void removeFromRenderer();
  void releaseInstance();
  // A scene that moves with time (a transform fed by a source, a time
  // transform) runs that time from the level's frame the model joins in:
  // that frame is one frame step into it. A time set with setTimeSeconds
  // is kept.
  void startKeyframeTime(const Sg::kwNode* scene);
  Attrs::kwColorAttr* colorAttr();
  // Copies wanted when the scene has material nodes.
  bool wantsMaterialCopies() const;
  bool hasMaterialLists() const { return _materialNodeSourceHandles != nullptr && _materialNodes != nullptr; }
  void makeMaterialLists();
  void copyChildrenWithMaterials(Sg::kwGroup* target, Sg::kwGroup* source);
  Sg::kwFxMaterialNode* copyMaterialNode(const Sg::kwFxMaterialNode* source);
  // Appends the copy and the handle it was made from.
  void recordMaterialCopy(const Sg::kwFxMaterialNode* source, Sg::kwFxMaterialNode* copy);
  // Appends a child to a node of the entity's own top; a failure (a full
  // pool) marks the top incomplete.
  void attach(Sg::kwGroup* target, Sg::kwNode* child);
  void shareChildren(Sg::kwGroup* target, const Sg::kwGroup* source);

  // Set by buildInstanceScene when a node or list of the entity's own top
  // could not be made or filled: setModel then takes no scene at all.
  bool _instanceIncomplete = false;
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
