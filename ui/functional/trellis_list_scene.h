#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/data_binding.h"
#include "ui/visual/trellis_scene.h"

// The scene that shows a list (trellis_list.h) as rows: its child scenes.
// Row r shows item _offset + r through a binding from the list scene's
// _gameData (one entry per row, filled by the list) into the row's
// _dataBind; each row is built from the template of the last conditional
// that accepts its data, else from the base template. The focus window is
// rows _minOffset to (row count - _maxOffset - 1); a focus that cannot move
// inside it scrolls the rows instead.

class TrellisFunctional;

#define KW_FIELDS_TrellisTemplateConditional(F)                                                                  \
  F(_templateOriginal, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>())                               \
  F(_conditionalTransform, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataTransformList>())          \
  F(_dataBinding, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBinding>(), Core::kwConstruct(),     \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_source, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingEntity>(), Core::kwConstruct(),    \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_destination, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingEntity>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_temporarySuccessObject, Core::kwStaticMetaField,                                                           \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                 \
        &Core::kwStaticStorage<&TrellisTemplateConditional::_temporarySuccessObject,                            \
                               &TrellisTemplateConditional::_classMeta, Core::kwObjectRefMetaField,            \
                               Core::kwRefersTo<Core::kwObject>, Core::kwNotPersistent>})

// A template for the rows whose data the transforms accept.
class TrellisTemplateConditional : public Core::kwObject {
  KW_CLASS(TrellisTemplateConditional, Core::kwObject, KW_FIELDS_TrellisTemplateConditional)
  TrellisTemplateConditional() = default;

  // The source names a row's "_dataBind", the destination this class's
  // "_temporarySuccessObject", and the binding joins the two.
  void userInstantiate(bool fromFile) override;
  // Success (0) when the transforms accept the row's data object (its
  // transformed value lands in _temporarySuccessObject); failure (1) for a
  // null row or a transform that refuses it. The binding's steps run here
  // (a data binding writes only fields of objects, not class-wide ones).
  virtual int evaluate(TrellisScene* row);
  // Drops the class-wide value at shut-down.
  static void dropTemporarySuccessObject();

  Core::kwHandle _templateOriginal;
  Utils::kwDataTransformList* _conditionalTransform = nullptr;  // counted
  Utils::kwDataBinding* _dataBinding = nullptr;                 // made with the conditional
  Utils::kwDataBindingEntity* _source = nullptr;                // made with the conditional
  Utils::kwDataBindingEntity* _destination = nullptr;           // made with the conditional
  inline static Core::kwObject* _temporarySuccessObject = nullptr;  // counted; class-wide
};

class TrellisTemplateConditionalList : public Core::kwTObjectList<TrellisTemplateConditional> {
  KW_CLASS_VIA(TrellisTemplateConditionalList, Core::kwObjectList, Core::kwTObjectList<TrellisTemplateConditional>,
               KW_NO_FIELDS)
  explicit TrellisTemplateConditionalList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisTemplateConditional>(pool) {}
};

#define KW_FIELDS_TrellisListScene(F)                                                                          \
  F(_gameData, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectList>())                             \
  F(_gameDataBindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>(),            \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                       \
  F(_baseTemplateOriginal, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>())                          \
  F(_templateConditionals, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisTemplateConditionalList>())     \
  F(_initialFocusItemIndex, Core::kwIntMetaField)                                                              \
  F(_focusItemIndex, Core::kwIntMetaField)                                                                     \
  F(_wrap, Core::kwBoolMetaField)                                                                              \
  F(_offset, Core::kwIntMetaField)                                                                             \
  F(_minOffset, Core::kwIntMetaField)                                                                          \
  F(_maxOffset, Core::kwIntMetaField)                                                                          \
  F(_hideEmptyScenes, Core::kwBoolMetaField)                                                                   \
  F(_childrenCountLast, Core::kwIntMetaField, Core::kwNotPersistent())

class TrellisListScene : public TrellisScene {
  KW_CLASS(TrellisListScene, TrellisScene, KW_FIELDS_TrellisListScene)
  TrellisListScene() = default;

  // The scene's, then initialize.
  void userInstantiate(bool fromFile) override;
  // The focused row within the window, the offset counted from the window's
  // start, and the row bindings built. (Not the visual's initialize.)
  void initialize() override;
  // Bindings rebuilt when the rows changed, rows refreshed and hidden
  // when empty, then the scene's activate or update.
  void activate() override;
  void update() override;
  // The focused row gets the visual LoseFocus, then the visual's.
  void deactivate() override;

  // ---- Virtual operation after those of TrellisScene ----
  // The next focusable row in the direction (wrapping the window with
  // _wrap, which moves the offset by the window's size), or -1 when the
  // focus cannot move: the offset then moves one item instead. Each
  // offset move raises ListWrapNext or ListWrapPrev on the list scene.
  virtual int moveFocus(int direction);

  // ---- Operations ----
  // The rows: the visual children that are scenes, in order.
  int getRowCount() const;
  TrellisScene* getRow(int index) const;
  // The row that shows the item: null when the focused row is no scene;
  // else the last row of the window whose data object it is, or the focused
  // row when none is.
  TrellisScene* getItemSceneFor(Core::kwObject* item) const;
  // Row i binds entry i of _gameData into its _dataBind.
  void buildRowBindings();
  // The bindings applied, then each row's template chosen.
  void updateRows();
  // Rows without a data object hidden, the others shown.
  void hideEmptyRows();

  Core::kwObjectList* _gameData = nullptr;                     // counted; one entry per row
  Utils::kwDataBindingList* _gameDataBindingList = nullptr;    // made with the scene
  Core::kwHandle _baseTemplateOriginal;
  TrellisTemplateConditionalList* _templateConditionals = nullptr;  // counted
  int _initialFocusItemIndex = 0;
  int _focusItemIndex = 0;
  bool _wrap = false;
  int _offset = 0;
  int _minOffset = 0;
  int _maxOffset = 0;
  bool _hideEmptyScenes = false;
  int _childrenCountLast = 0;

 private:
  // Before the scene's own activate or update.
  void refreshRows();
  bool _offsetTaken = false;  // the initialisation took _minOffset off _offset
};
