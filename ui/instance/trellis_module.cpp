/*
 * Keeps one ordered table of the UI's classes and walks it at start-up so that the meta object of
 * each built class is there. The table comes from a single macro list that is expanded twice, once
 * into name and function pairs and once into compile-time size checks, so a class added to the
 * list gets both. Registration and the query functions read the same constant table, so an index
 * means the same class in each of them. The size checks need complete types, so the header that
 * defines a listed class must be included here.
 */
#include "ui/instance/trellis_module.h"

#include "core/object/meta/meta_object.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_debug_menu.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_functional.h"
#include "ui/functional/trellis_data_transforms.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/functional/trellis_menu.h"
#include "ui/functional/trellis_object.h"
#include "ui/instance/trellis_enums.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_preview.h"
#include "ui/scripted/trellis_bindings.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/scripted/trellis_scripted_list.h"
#include "ui/scripted/trellis_scripted_objects.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_model.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual.h"
#include "ui/visual/trellis_visual_system.h"

namespace {

// The UI's classes in the order the module makes sure of their metas (184).
// B(name) is a class declared in the tree; L(name) a class a later part of
// the UI declares, skipped until then.
#define KW_TRELLIS_CLASS_LIST(B, L) \
  B(TrellisSceneBinding) \
  B(Trellis2DTextBinding) \
  B(TrellisVisualBinding) \
  B(TrellisScriptedVisualAction) \
  B(TrellisScriptedVisual) \
  B(TrellisScriptedList) \
  B(TrellisScriptedFunctionalEvent) \
  B(TrellisScriptedFunctionalAction) \
  B(TrellisScriptedCommonList) \
  B(TrellisNonRefCountedScriptedCommonList) \
  B(TrellisScriptedCommon) \
  B(TrellisScriptedButton) \
  B(TrellisActionBinding) \
  B(TrellisVisualSystem) \
  B(TrellisVisualHashTable) \
  B(TrellisVisualList) \
  B(TrellisVisual) \
  B(TrellisTextList) \
  B(TrellisText) \
  B(TrellisSprite) \
  B(TrellisListItemConverter) \
  B(TrellisListItemPopulator) \
  B(TrellisScrollingList) \
  B(TrellisScreenFormatList) \
  B(TrellisScreenFormat) \
  B(TrellisSceneRoot) \
  B(TrellisSceneInstance) \
  B(TrellisSceneTemplate) \
  B(TrellisSceneList) \
  B(TrellisScene) \
  B(TrellisModel) \
  B(TrellisLoader) \
  B(TrellisTemplateConditionalList) \
  B(TrellisTemplateConditional) \
  B(TrellisListScene) \
  B(TrellisKwVisualSystem) \
  B(TrellisKwVisual) \
  B(TrellisGraphicsHelper) \
  B(TrellisCamera) \
  B(TrellisBoxList) \
  B(TrellisBox) \
  B(Trellis2DText) \
  B(Trellis2DSprite) \
  B(Trellis2DFilmStrip) \
  B(TrellisDebugMenuItemInt) \
  B(TrellisDebugMenuItemFloat) \
  B(TrellisDebugMenuItemEnum) \
  B(TrellisDebugMenuItemCategory) \
  B(TrellisDebugMenuItemBool) \
  B(TrellisDebugMenuItemList) \
  B(TrellisDebugMenuItem) \
  B(TrellisDebugMenuCategory) \
  B(TrellisDebugMenu) \
  B(TrellisValueList) \
  B(TrellisStringValue) \
  B(TrellisBoolValue) \
  B(TrellisFloatValue) \
  B(TrellisIntValue) \
  B(TrellisValue) \
  B(TrellisRoot) \
  B(TrellisNotificationInfo) \
  B(TrellisNotificationList) \
  B(TrellisNotification) \
  B(TrellisMenuList) \
  B(TrellisMenu) \
  B(TrellisActionDynamicDataListRefocus) \
  B(DataTransformListVisualItem) \
  B(DataTransformTrellisListSelectedItem) \
  B(TrellisList) \
  B(DataTransformTrellisMenuValue) \
  B(TrellisFunctionalHandleList) \
  B(TrellisFunctionalList) \
  B(TrellisFunctional) \
  B(TrellisDomainList) \
  B(TrellisDomain) \
  B(TrellisDialogInfo) \
  B(TrellisDialogList) \
  B(TrellisDialog) \
  B(TrellisDialogEventOptionList) \
  B(TrellisDialogEventOption) \
  B(TrellisVisualEventList) \
  B(TrellisVisualEvent) \
  B(TrellisKeyRepeatInfo) \
  B(TrellisKeyEvent) \
  B(TrellisInput) \
  B(TrellisFunctionalEventList) \
  B(TrellisFunctionalEvent) \
  B(TrellisEventProjectGainFocus) \
  B(TrellisEventProjectLoseFocus) \
  B(TrellisEventTouchReleased) \
  B(TrellisEventTouchPressed) \
  B(TrellisEventTouch) \
  B(TrellisVisualAnimationEndEvent) \
  B(TrellisAnimationEvent) \
  B(TrellisVisualFocusInputPressedEvent) \
  B(TrellisVisualFocusInputReleasedEvent) \
  B(TrellisVisualProjectInputPressedEvent) \
  B(TrellisVisualProjectInputReleasedEvent) \
  B(TrellisVisualKeyEvent) \
  B(TrellisVisualEventDirty) \
  B(TrellisEventSetHidden) \
  B(TrellisEventDeactivateCamera) \
  B(TrellisEventActivateCamera) \
  B(TrellisVisualEventGameCommunication) \
  B(TrellisFunctionalEventGameCommunication) \
  B(TrellisVisualEventClose) \
  B(TrellisVisualEventOpen) \
  B(TrellisVisualEventDeactivate) \
  B(TrellisVisualEventActivate) \
  B(TrellisFunctionalEventClose) \
  B(TrellisFunctionalEventOpen) \
  B(TrellisFunctionalEventDeactivate) \
  B(TrellisFunctionalEventActivate) \
  B(TrellisVisualEventListWrapPrev) \
  B(TrellisVisualEventListWrapNext) \
  B(TrellisVisualEventLoseFocus) \
  B(TrellisVisualEventGainFocus) \
  B(TrellisFunctionalEventLoseFocus) \
  B(TrellisFunctionalEventGainFocus) \
  B(TrellisEventList) \
  B(TrellisEvent) \
  B(TrellisTrackList) \
  B(TrellisTrack) \
  B(TrellisSubSceneTrack) \
  B(TrellisSubSceneKeyframeList) \
  B(TrellisSubSceneKeyframe) \
  B(TrellisObjectTrack) \
  B(TrellisKeyframe) \
  B(TrellisFloatKeyframeList) \
  B(TrellisFloatKeyframe) \
  B(TrellisFieldValueList) \
  B(TrellisFieldValuePool) \
  B(TrellisFieldValue) \
  B(TrellisFieldTrack) \
  B(TrellisBezierKeyframe) \
  B(TrellisAnimationInstanceList) \
  B(TrellisAnimationInstance) \
  B(TrellisAnimationHelper) \
  B(TrellisNonRefCountedAnimationList) \
  B(TrellisAnimationList) \
  B(TrellisAnimation) \
  B(TrellisAnimationCategory) \
  B(TrellisActionTrack) \
  B(TrellisActionKeyframeList) \
  B(TrellisActionKeyframe) \
  B(TrellisActionDebugChangeValue) \
  B(TrellisActionDebugAccept) \
  B(TrellisActionSetSelectedIndex) \
  B(TrellisActionSetPrimary) \
  B(TrellisActionSetHidden) \
  B(TrellisActionSetActiveCamera) \
  B(TrellisActionSequenceList) \
  B(TrellisActionSequence) \
  B(TrellisActionSequenceEntryList) \
  B(TrellisActionSequenceEntry) \
  B(TrellisActionRemoveActiveScene) \
  B(TrellisActionPlaySound) \
  B(TrellisActionPlayAnimation) \
  B(FrameDefaultValueAttribute) \
  B(TrellisActionOpenMenu) \
  B(TrellisActionGiveFocus) \
  B(TrellisActionEnableInput) \
  B(TrellisActionDeactivateScene) \
  B(TrellisActionCyclePrev) \
  B(TrellisActionCycleNext) \
  B(TrellisActionComment) \
  B(TrellisActionCloseMenu) \
  B(TrellisActionClearActivator) \
  B(TrellisActionActivateScene) \
  B(TrellisSetFocusAction) \
  B(TrellisRemoveProjectAction) \
  B(TrellisPopProjectAction) \
  B(TrellisOpenProjectAction) \
  B(TrellisFunctionalActionList) \
  B(TrellisFunctionalAction) \
  B(TrellisVisualActionList) \
  B(TrellisVisualAction) \
  B(TrellisActionList) \
  B(TrellisAction) \
  B(TrellisPreview) \
  B(TrellisObjectList) \
  B(TrellisObject) \
  B(TrellisInstance) \
  B(TrellisBehavior)

// One row of the table. It holds the function that yields the meta object, not the meta object
// itself, so building the table registers nothing; that happens when the function is called.
struct ModuleClass {
  const char* name;
  Core::kwMetaObject* (*getClassMetaSafe)();  // null: not declared yet
};

// The name is turned into a string from the same token that names the class, so the text and the
// function cannot drift apart.
#define KW_TRELLIS_BUILT(name) {#name, &name::getClassMetaSafe},
// Uses the name only as text, so the class need not be declared at all. The null function is what
// registerClasses and isClassBuilt look for.
#define KW_TRELLIS_LATER(name) {#name, nullptr},
// Rows stand in the order of the list, and that order is both the registration order and the
// public index. Moving a line in the list changes the index of the classes after it.
const ModuleClass kClasses[] = {KW_TRELLIS_CLASS_LIST(KW_TRELLIS_BUILT, KW_TRELLIS_LATER)};
#undef KW_TRELLIS_BUILT
#undef KW_TRELLIS_LATER
// Taken from the table itself, so the loops and range checks follow the list without a second
// number to maintain.
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));
// Adding or removing a class stops the build until this number is changed too, so a line lost or
// doubled by accident does not go unnoticed.
static_assert(kClassCount == 184);

// A meta field keeps its offset in 16 bits: every field of a built class
// lies within its first 65536 bytes.
#define KW_TRELLIS_FITS(name) \
  static_assert(sizeof(name) <= 65536, #name ": a field offset would not fit the meta field's 16 bits");
// A class not declared yet has no size to ask for, so its entry expands to nothing.
#define KW_TRELLIS_NOT_YET(name)
// Expands to one check for each built class. The limit is exact: in a class of 65536 bytes the
// last byte is at offset 65535, the largest value 16 bits can hold. The class name is joined into
// the message, so a failed check tells which class has grown too large.
KW_TRELLIS_CLASS_LIST(KW_TRELLIS_FITS, KW_TRELLIS_NOT_YET)
#undef KW_TRELLIS_FITS
#undef KW_TRELLIS_NOT_YET

}  // namespace

namespace TrellisModule {

// The enums come first, so they are registered by the time the first class's meta function runs.
void registerClasses() {
  Trellis::registerEnums();
  for (const ModuleClass& entry : kClasses) {
    // Called for its effect, the returned meta object being ignored. Rows with a null function are
    // passed over, and the rest keep their relative order.
    if (entry.getClassMetaSafe != nullptr) entry.getClassMetaSafe();
  }
}

// Counts classes not declared yet as well, so a caller that walks the indexes should ask
// isClassBuilt before counting on a meta object.
int getClassCount() { return kClassCount; }

// Valid indexes run from 0, TrellisSceneBinding, to 183, TrellisBehavior; -1 or 184 gives null.
// The name is there even for a class not declared yet, and it points into the constant table, so
// the caller must not free it.
const char* getClassName(int index) { return index >= 0 && index < kClassCount ? kClasses[index].name : nullptr; }

// The range is tested first, so the table is not read with a bad index; one that is out of range
// counts as not built.
bool isClassBuilt(int index) { return index >= 0 && index < kClassCount && kClasses[index].getClassMetaSafe != nullptr; }

// Leans on isClassBuilt for both the range and the null function, so null covers a bad index as
// well as a class not declared yet. It calls the class's function anew each time and stores
// nothing here.
Core::kwMetaObject* getClassMeta(int index) {
  return isClassBuilt(index) ? kClasses[index].getClassMetaSafe() : nullptr;
}

}  // namespace TrellisModule
