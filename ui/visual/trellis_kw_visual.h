#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/visual/trellis_visual.h"

// Visuals that live in the scene graph below the UI's own scene-graph group
// (the group framework start-up registers with the render context as the
// model "hud", drawn by the orthographic camera "trellis").

namespace Sg {
class kwAttrSet;
class kwGroup;
}

#define KW_FIELDS_TrellisKwVisual(F)                                                                            \
  F(_drawable, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwAttrSet>(), Core::kwConstruct(),               \
    Core::kwReconstruct(), Core::kwNotPersistent())

// An engine visual: a plain attribute-set node. It registers itself as the
// instantiate function of TrellisVisual, so the reflection asked for a
// plain visual makes one of these. The UI's scene root is one whose
// _drawable is the UI group.
class TrellisKwVisual : public TrellisVisual {
  KW_CLASS(TrellisKwVisual, TrellisVisual, KW_FIELDS_TrellisKwVisual)
  TrellisKwVisual() = default;

  // The base, then room in the drawable's child list for the children.
  void userInstantiate(bool fromFile) override;
  // Empties the drawable's children and its attribute list.
  void clearScene() override;
  // clearScene, the drawable appended to the parent's group, the children.
  void buildScene(Core::kwObject* parent) override;

  Sg::kwAttrSet* _drawable = nullptr;  // made with the visual
};

namespace Trellis {
// The scene-graph group of the object that receives the nodes of a build.
//
// The drawable of a model, else of a 3D text, else of an engine visual;
// null for anything else.
Sg::kwGroup* groupOf(Core::kwObject* parent);
}  // namespace Trellis

#define KW_FIELDS_TrellisCamera(F)                                                                            \
  F(_projectionType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getProjectionTypeMetaEnum})              \
  F(_near, Core::kwFloatMetaField, Core::kwDefault(10.0f))                                                   \
  F(_far, Core::kwFloatMetaField, Core::kwDefault(100000.0f))                                                \
  F(_horizontalFov, Core::kwFloatMetaField, Core::kwDefault(45.0f))                                          \
  F(_target, Core::kwHandleMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwDeepCopy{Core::kwCopyShared})

// The UI camera that the camera actions make active. Its name field is the
// visual's own (_name, re-described for the camera with the default
// "TrellisCamera"). With a _target its box becomes the inverse of the
// look-at from its own box origin to the target's, with the UI's up
// vector; the other fields are data for the instance and the camera
// actions (nothing here turns them into a render camera).
class TrellisCamera : public TrellisVisual {
  KW_CLASS(TrellisCamera, TrellisVisual, KW_FIELDS_TrellisCamera)
  TrellisCamera() = default;

  void updateBox(TrellisBox* parentBox) override;

  int _projectionType = Trellis::kPerspective;
  float _near = 10.0f;
  float _far = 100000.0f;
  float _horizontalFov = 45.0f;
  Core::kwHandle _target;
};
