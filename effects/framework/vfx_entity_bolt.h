#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/matrix44.h"

class Entity;

#define KW_FIELDS_VfxEntityBolt(F)                                                   \
  F(_entity, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Entity>())              \
  F(_transform, ::Math::kwMatrix44fMetaField, ::Core::kwDefault(::Vfx::kwVfxIdentity())) \
  F(_useEntityScale, ::Core::kwBoolMetaField)

// A bolt that follows an entity: each update it is placed at _transform
// times the entity's world matrix (rotation of its orientation, scaled by
// the mean of its scale when _useEntityScale is set, at its position), so
// the offset is taken in the entity's frame. Once the entity is gone the
// bolt keeps its last placement, turns invalid and stands still.
class VfxEntityBolt : public Vfx::kwVfxBolt {
  KW_CLASS(VfxEntityBolt, Vfx::kwVfxBolt, KW_FIELDS_VfxEntityBolt)
 public:
  explicit VfxEntityBolt(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxBolt(pool) { _transform.makeIdentity(); }
  void update(Vfx::kwVfxManager* manager) override;
  // Back to its pool: the entity is let go.
  void deactivate(Vfx::kwVfxManager* manager) override;

  Core::kwHandle _entity;
  Math::kwMatrix44f _transform;
  bool _useEntityScale = false;
};
