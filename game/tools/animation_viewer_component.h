#pragma once

#include "components/component/component.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "framework/entity/entity.h"

#define KW_GAME_VIEWER_LIST                                                                            \
  ::Core::kwRefersTo<::Core::kwStringRefList>(), ::Core::kwConstruct(), ::Core::kwReconstruct(),       \
      ::Core::kwNotPersistent()

#define KW_FIELDS_AnimationViewerComponent(F)                                  \
  F(_modelPathList, ::Core::kwObjectRefMetaField, KW_GAME_VIEWER_LIST)         \
  F(_modelNameList, ::Core::kwObjectRefMetaField, KW_GAME_VIEWER_LIST)         \
  F(_animationSetNameList, ::Core::kwObjectRefMetaField, KW_GAME_VIEWER_LIST)  \
  F(_modelId, ::Core::kwIntMetaField)                                          \
  F(_animationSetId, ::Core::kwIntMetaField)                                   \
  F(_animationId, ::Core::kwIntMetaField)                                      \
  F(_initialized, ::Core::kwBoolMetaField)                                     \
  F(_modelEntity, ::Core::kwHandleMetaField, ::Core::kwRefersTo<Entity>())     \
  F(_animationEntity, ::Core::kwHandleMetaField, ::Core::kwRefersTo<Entity>()) \
  F(_groundEntity, ::Core::kwHandleMetaField, ::Core::kwRefersTo<Entity>())

// A developer's viewer of the game's character models and animations: it
// shows the chosen model, animation set and animation on two entities of a
// viewer level, with a ground entity that can be hidden, offered through
// the debug menus and the numeric keypad.
//
// First form: registered with its fields; the listing, the menus, the texts
// and the four update operations (each answering false until then) come
// with the game's look.
class AnimationViewerComponent : public Component {
  KW_CLASS(AnimationViewerComponent, Component, KW_FIELDS_AnimationViewerComponent)
 public:
  explicit AnimationViewerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  virtual bool updateModel() { return false; }
  virtual bool updateAnimationSet() { return false; }
  virtual bool updateAnimation() { return false; }
  virtual bool toggleGroundVisibility() { return false; }

  Core::kwStringRefList* _modelPathList = nullptr;         // counted, made with the component
  Core::kwStringRefList* _modelNameList = nullptr;         // counted, made with the component
  Core::kwStringRefList* _animationSetNameList = nullptr;  // counted, made with the component
  int _modelId = 0;
  int _animationSetId = 0;
  int _animationId = 0;
  bool _initialized = false;
  Core::kwHandle _modelEntity;
  Core::kwHandle _animationEntity;
  Core::kwHandle _groundEntity;
};
