#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "ui/visual/trellis_visual.h"

// Scenes: visuals that group a subtree into something the UI shows as a
// whole (a menu's screen, a panel, a list item). A scene owns its
// animations and the instances of them that play; it can be an instance of
// another scene (its template), building its own copy of the template's
// visual tree with the template's data bindings retargeted to the copy;
// activating a scene puts its top-level scene into the UI instance's active
// list, closing it queues it for removal.

class TrellisAnimation;
class TrellisAnimationList;
class TrellisAnimationInstance;
class TrellisAnimationInstanceList;
class TrellisFieldValueList;
class TrellisScene;

// Starts the scene's _anim (the change function of that field), and holds
// it at _animHoldPercent (the change function of that one).
struct TrellisSceneAnimChange {
  void apply(Core::kwMetaField* field) const;
};
struct TrellisSceneHoldChange {
  void apply(Core::kwMetaField* field) const;
};

#define KW_FIELDS_TrellisScene(F)                                                                                 \
  F(_animList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimationList>(), Core::kwConstruct(),         \
    Core::kwReconstruct(), Core::kwShallowCopy{Core::kwCopyReset})                                               \
  F(_activeAnims, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimationInstanceList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                              \
  F(_anim, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimation>(), Core::kwNotPersistent(),             \
    TrellisSceneAnimChange{})                                                                                    \
  F(_animHoldPercent, Core::kwFloatMetaField, Core::kwNotPersistent(), TrellisSceneHoldChange{})                  \
  F(_oldAnimHoldPercent, Core::kwFloatMetaField, Core::kwNotPersistent())                                        \
  F(_prevAnimFieldValues, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFieldValueList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                              \
  F(_instanceCurrent, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwNotPersistent())       \
  F(_instanceOriginal, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(),                              \
    Core::kwDeepCopy{Core::kwCopyShared})                                                                        \
  F(_instanceTable, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisualHashTable>(), Core::kwConstruct(),  \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                              \
  F(_dataBind, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwDeepCopy{Core::kwCopyShared}) \
  F(_dataBindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>(),                   \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                      \
  F(_sceneFlags, Core::kwUnsignedCharMetaField)                                                                  \
  F(_instanceNeedsUpdate, Core::kwBitFieldMetaField, Core::kwNotPersistent())

class TrellisScene : public TrellisVisual {
  KW_CLASS(TrellisScene, TrellisVisual, KW_FIELDS_TrellisScene)
  TrellisScene() = default;

  // The base (which runs initialize), then initialize once more.
  void userInstantiate(bool fromFile) override;
  // Drops the instance table, the bindings and the children.
  void userRelease() override;
  // Bindings out of the data binding manager, the table activated and, for
  // an instance, the copy built. The children are not linked here.
  void initialize() override;
  // An instance rebuilds its copy, then the children are activated.
  void activate() override;
  // The instance copy, the animations, then the visual update.
  void update() override;
  // An instance retargets its animation actions to itself first.
  void raiseEvent(const Core::kwMetaObject* eventType) override;
  // Dirty marks the scene; Activate puts the top-level scene into the
  // instance's active list.
  void onEvent(const Core::kwMetaObject* eventType) override;
  // Close empties an instance and queues the scene for removal; GainFocus
  // retargets an instance's events.
  void eventComplete(const Core::kwMetaObject* eventType) override;

  // ---- Operations ----
  bool isInstance() const { return _instanceOriginal != nullptr; }
  bool needsInstanceUpdate() const { return (_sceneFlags & 1u) != 0; }
  void setNeedsInstanceUpdate(bool on) { _sceneFlags = static_cast<uint8_t>(on ? (_sceneFlags | 1u) : (_sceneFlags & ~1u)); }
  // Builds the copy of the template when it changed or was asked for. A
  // template chain that leads back to a scene being built (a scene that is
  // its own template, instances a scene that holds it, or templates that
  // instance each other) is cut where it is met, with one report: the scene
  // whose template link leads back stops being an instance (a template
  // visual listed below itself leaves that list), so later builds are
  // finite.
  void instantiate();
  // Plays the animation here when this scene owns it (stopping those of its
  // category), else on the first child scene that does; the new instance
  // or null. An end time of -1 means the animation's length.
  TrellisAnimationInstance* playAnimation(TrellisAnimation* animation, float start, float end, float speed);
  // The instance copy of a template visual (the visual itself when this
  // scene is not an instance; null for null or an unknown visual).
  TrellisVisual* getInstanceOf(TrellisVisual* templateVisual) const;
  // The copy of a template visual here or in a child scene, or null.
  TrellisVisual* lookupInstanceChild(TrellisVisual* templateVisual);
  bool isAnimating() const;
  TrellisAnimationInstance* findActiveAnimation(const TrellisAnimation* animation) const;
  // Points the play-animation actions of the events of a class (null: all)
  // at this scene.
  void retargetEvents(const Core::kwMetaObject* eventType);

  TrellisAnimationList* _animList = nullptr;                // made with the scene
  TrellisAnimationInstanceList* _activeAnims = nullptr;     // made with the scene
  TrellisAnimation* _anim = nullptr;                        // counted; setting it starts it
  float _animHoldPercent = 0.0f;
  float _oldAnimHoldPercent = 0.0f;
  TrellisFieldValueList* _prevAnimFieldValues = nullptr;    // made with the scene
  TrellisScene* _instanceCurrent = nullptr;                 // counted: the template of the current copy
  TrellisScene* _instanceOriginal = nullptr;                // counted: the template, null when not an instance
  TrellisVisualHashTable* _instanceTable = nullptr;         // made with the scene
  Core::kwObject* _dataBind = nullptr;                      // counted: the data object shown
  Utils::kwDataBindingList* _dataBindingList = nullptr;     // counted
  uint8_t _sceneFlags = 0;                                  // bit 0: _instanceNeedsUpdate
  KW_SG_BIT_SLOT(_instanceNeedsUpdate)

 private:
  // Copies the children of the template parent into the instance parent.
  void copySubtree(TrellisVisual* templateParent, TrellisVisual* instanceParent, TrellisVisualHashTable* table,
                   TrellisVisualHashTable* old);
  void copyTemplateFields(TrellisScene* templateScene, TrellisVisualHashTable* table);
  void retargetBindings(TrellisScene* templateScene);
};

#define KW_TRELLIS_SCENE_KINDS(K) K(TrellisSceneTemplate) K(TrellisSceneInstance) K(TrellisSceneRoot)
#define KW_TRELLIS_DECLARE_SCENE_KIND(Name)    \
  class Name : public TrellisScene {           \
    KW_CLASS(Name, TrellisScene, KW_NO_FIELDS) \
    Name() = default;                          \
  };
KW_TRELLIS_SCENE_KINDS(KW_TRELLIS_DECLARE_SCENE_KIND)
#undef KW_TRELLIS_DECLARE_SCENE_KIND

class TrellisSceneList : public Core::kwTObjectList<TrellisScene> {
  KW_CLASS_VIA(TrellisSceneList, Core::kwObjectList, Core::kwTObjectList<TrellisScene>, KW_NO_FIELDS)
  explicit TrellisSceneList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisScene>(pool) {}
};

// Empty classes that a scrolling list refers to.
class TrellisListItemPopulator : public Core::kwObject {
  KW_CLASS(TrellisListItemPopulator, Core::kwObject, KW_NO_FIELDS)
  TrellisListItemPopulator() = default;
};
class TrellisListItemConverter : public Core::kwObject {
  KW_CLASS(TrellisListItemConverter, Core::kwObject, KW_NO_FIELDS)
  TrellisListItemConverter() = default;
};

#define KW_FIELDS_TrellisScrollingList(F)                                                                    \
  F(_templateItem, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                            \
  F(_listItemPopulator, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisListItemPopulator>())           \
  F(_listItemConverter, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisListItemConverter>())           \
  F(_margin, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(2.5f, 2.5f, 2.5f, 2.5f)))                \
  F(_padding, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(2.5f, 2.5f, 2.5f, 2.5f)))               \
  F(_itemShiftSpeed, Core::kwFloatMetaField, Core::kwDefault(500.0f))                                        \
  F(_scrollSpeed, Core::kwFloatMetaField, Core::kwDefault(500.0f))                                           \
  F(_horizontalScroll, Core::kwBoolMetaField)                                                                \
  F(_listWrap, Core::kwBoolMetaField, Core::kwDefault(true))

// Data of a scrolling list (nothing in the UI reads it).
class TrellisScrollingList : public TrellisScene {
  KW_CLASS(TrellisScrollingList, TrellisScene, KW_FIELDS_TrellisScrollingList)
  TrellisScrollingList() = default;
  TrellisScene* _templateItem = nullptr;                    // counted
  TrellisListItemPopulator* _listItemPopulator = nullptr;   // counted
  TrellisListItemConverter* _listItemConverter = nullptr;   // counted
  Math::kwVec4f _margin{2.5f, 2.5f, 2.5f, 2.5f};
  Math::kwVec4f _padding{2.5f, 2.5f, 2.5f, 2.5f};
  float _itemShiftSpeed = 500.0f;
  float _scrollSpeed = 500.0f;
  bool _horizontalScroll = false;
  bool _listWrap = true;
};

#define KW_FIELDS_TrellisScreenFormat(F)                                                    \
  F(_name, Core::kwStringMetaField, Core::kwDefault("HiDef720"))                           \
  F(_bound, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(1280.0f, 720.0f)))       \
  F(_screenSafePercent, Core::kwFloatMetaField, Core::kwDefault(0.05f))

// A named screen format: its size in pixels and its safe margin.
class TrellisScreenFormat : public Core::kwObject {
  KW_CLASS(TrellisScreenFormat, Core::kwObject, KW_FIELDS_TrellisScreenFormat)
  TrellisScreenFormat() = default;
  Core::kwStringRef _name{"HiDef720"};
  Math::kwVec2f _bound{1280.0f, 720.0f};
  float _screenSafePercent = 0.05f;
};

class TrellisScreenFormatList : public Core::kwTObjectList<TrellisScreenFormat> {
  KW_CLASS_VIA(TrellisScreenFormatList, Core::kwObjectList, Core::kwTObjectList<TrellisScreenFormat>, KW_NO_FIELDS)
  explicit TrellisScreenFormatList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisScreenFormat>(pool) {}
};
