#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_time.h"
#include "ui/instance/trellis_enums.h"

// The object a live-edit tool binds to the handle ("dynamic",
// "TrellisPreview") to preview scenes and animations. The UI only holds the
// handle and lets visuals ask whether they lie under its top scene.

class TrellisScene;
class TrellisAnimation;
class TrellisActionSequence;
class TrellisScreenFormat;
class TrellisObject;
class TrellisPreview;

// Runs the top-scene change (the change function of _topScene).
struct TrellisPreviewTopSceneChange {
  void apply(Core::kwMetaField* field) const;
};

#define KW_FIELDS_TrellisPreview(F)                                                                              \
  F(Frame, Core::kwPropertyFieldMetaField, TrellisFrameProperty<TrellisPreview, &TrellisPreview::_time>{})        \
  F(_controlAnim, Core::kwBoolMetaField, Core::kwDefault(true))                                                  \
  F(Mode, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getPreviewModeMetaEnum},                               \
    Core::kwDefault<int>(Trellis::AutoKeyframe))                                                                 \
  F(_topScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), TrellisPreviewTopSceneChange{})      \
  F(_animScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                                    \
  F(Animation, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimation>())                                 \
  F(_actionSequence, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisActionSequence>())                      \
  F(_time, Core::kwFloatMetaField)                                                                               \
  F(_selection, Core::kwHandleMetaField, Core::kwRefersTo<TrellisObject>())                                      \
  F(_prevSelection, Core::kwHandleMetaField, Core::kwRefersTo<TrellisObject>(), Core::kwNotPersistent())         \
  F(_showTrajectory, Core::kwBoolMetaField)                                                                      \
  F(_needUpdateTrajectory, Core::kwBoolMetaField)                                                                \
  F(_updatingTrajectory, Core::kwBoolMetaField, Core::kwNotPersistent())                                         \
  F(_format, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScreenFormat>())                                \
  F(_previousTopScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwNotPersistent())     \
  F(_updateDataBindings, Core::kwBoolMetaField, Core::kwDefault(true))

class TrellisPreview : public Core::kwObject {
  KW_CLASS(TrellisPreview, Core::kwObject, KW_FIELDS_TrellisPreview)
  TrellisPreview() = default;

  // Deactivates the top scene when it is active.
  void userRelease() override;
  // Nothing when _topScene is _previousTopScene; otherwise the previous one
  // is deactivated (when active) and the new one made active.
  void topSceneChanged();

  KW_TRELLIS_PROPERTY_SLOT(Frame)
  bool _controlAnim = true;
  int Mode = Trellis::AutoKeyframe;
  TrellisScene* _topScene = nullptr;         // counted
  TrellisScene* _animScene = nullptr;        // counted
  TrellisAnimation* Animation = nullptr;     // counted
  TrellisActionSequence* _actionSequence = nullptr;  // counted
  float _time = 0.0f;                        // seconds
  Core::kwHandle _selection;
  Core::kwHandle _prevSelection;
  bool _showTrajectory = false;
  bool _needUpdateTrajectory = false;
  bool _updatingTrajectory = false;
  TrellisScreenFormat* _format = nullptr;    // counted
  TrellisScene* _previousTopScene = nullptr;  // counted
  bool _updateDataBindings = true;
};
