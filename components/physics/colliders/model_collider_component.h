#pragma once

#include "components/physics/colliders/collider_components.h"

// A triangle-mesh collider over the scene of a collision model file that is
// already loaded (nothing is loaded for it): `_modelFilename` with the
// extension "kwz", or, with `_useModelComponentFilename`, the entity's
// model component's file with every ".kwz" taken out (any case), `_suffix`
// and ".kwz" appended. The shape is scaled by the physics scale times the
// entity's world scale; a file that is not loaded, has no scene or gives no
// triangles leaves no shape.
#define KW_FIELDS_ModelColliderComponent(F)                                                            \
  F(_modelFilename, Core::kwStringMetaField, Core::kwDefault("models:/box.kwb"),                        \
    Core::kwFieldAttribute<FileDependencyAttribute>{[](FileDependencyAttribute* a) { a->_value = false; }}) \
  F(_useModelComponentFilename, Core::kwBoolMetaField)                                                  \
  F(_suffix, Core::kwStringMetaField, Core::kwDefault("_collision"),                                    \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})         \
  F(_meshStrider, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())

class ModelColliderComponent : public ColliderComponent {
  KW_CLASS(ModelColliderComponent, ColliderComponent, KW_FIELDS_ModelColliderComponent)
 public:
  explicit ModelColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}

  void createCollisionShape() override;
  void destroyCollisionShape() override;
  void onComponentAdded(Component* component) override;
  void onComponentRemoved(Component* component) override;

  // The collision file's path, or empty.
  Core::kwStringRef getCollisionFileDependency() const;

  Core::kwStringRef _modelFilename;
  bool _useModelComponentFilename = false;
  Core::kwStringRef _suffix;
  ModelMeshStrider* _meshStrider = nullptr;  // owned

 private:
  // Another component is a model component and the name follows it.
  bool followsModel(const Component* other) const;
};
