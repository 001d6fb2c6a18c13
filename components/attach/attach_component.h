#pragma once

#include "components/component/component.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class Entity;

// The attach component makes its entity follow a bone or a named node of
// another entity's model (its parent's when no target is set or the target
// does not resolve): every update, in edit state too, it reads the node's
// world matrix and writes world orientation, position and scale, each
// combined with an authored offset, then pushes the transform into its own
// model at once. A position offset without attached orientation is turned
// by the identity. Main thread only.

enum EAttachNode : int { AN_Bone = 0, AN_DummyNode = 1 };

#define KW_FIELDS_AttachComponent(F)                                                                     \
  F(_targetEntity, Core::kwHandleMetaField, Core::kwRefersTo<Entity>(), Core::kwDeepCopy{Core::kwCopyShared}) \
  F(_attachNodeType, Core::kwEnumMetaField, Core::kwEnumOf{&getEAttachNodeMetaEnum}, Core::kwDefault<int>(AN_Bone)) \
  F(_attachNodeName, Core::kwStringMetaField,                                                            \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})          \
  F(_attachPosition, Core::kwBoolMetaField, Core::kwDefault(true))                                       \
  F(_attachOrientation, Core::kwBoolMetaField, Core::kwDefault(true))                                    \
  F(_attachScale, Core::kwBoolMetaField)                                                                 \
  F(_rotationOffset, Math::kwVec3fMetaField)                                                             \
  F(_positionOffset, Math::kwVec3fMetaField)                                                             \
  F(_scaleOffset, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 1.0f, 1.0f)))

class AttachComponent : public Component {
  KW_CLASS(AttachComponent, Component, KW_FIELDS_AttachComponent)
 public:
  explicit AttachComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  // The attach step (the duration is not used).
  void onUpdate(float seconds) override;
  void onSystemUpdate(float seconds) override { onUpdate(seconds); }
  // The target entity, else the own entity's parent, else null.
  Entity* getTarget() const;

  Core::kwHandle _targetEntity;
  int _attachNodeType = AN_Bone;
  Core::kwStringRef _attachNodeName;
  bool _attachPosition = true;
  bool _attachOrientation = true;
  bool _attachScale = false;
  Math::kwVec3f _rotationOffset{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _positionOffset{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _scaleOffset{1.0f, 1.0f, 1.0f};
};
