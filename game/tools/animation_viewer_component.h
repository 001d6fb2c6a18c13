#pragma once

#include <string>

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
// Model files are "models:/Characters/*.kwz"; animation sets the folders
// of "animations:/Characters/", each with its "Partial/Characters" twin.
class AnimationComponent;
class AnimationInfoList;

class AnimationViewerComponent : public Component {
  KW_CLASS(AnimationViewerComponent, Component, KW_FIELDS_AnimationViewerComponent)
 public:
  explicit AnimationViewerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  void userRelease() override;
  void onInitialize() override;
  void onPostInitialize() override;
  void onDeinitialize() override;
  void onUpdate(float seconds) override;

  // Each answers false when its entity lacks the component it works on.
  virtual bool updateModel();
  virtual bool updateAnimationSet();
  virtual bool updateAnimation();
  virtual bool toggleGroundVisibility();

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

 private:
  AnimationInfoList* _ownedAnimationList = nullptr;  // counted; the list made for a component without one
  std::string _loadedModel;                          // the model file updateModel loaded, unloaded at the end
  // Adds the set's animations of one category, labelled when `label` is
  // given.
  void addCategory(AnimationComponent* component, const char* category, const char* set, const char* label);
};
