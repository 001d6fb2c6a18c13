/*
 * Lets a developer page through character models and animations in a running level. Start-up lists
 * the model files and animation set folders; the first updates then show entry 0 of each. From
 * then on a menu click or a keypad key changes an index and calls the matching update method,
 * which brings the index into range and does the loading. Choosing a set refills the animation
 * component's list and restarts at its first animation, so the animation index has meaning just
 * within the current set. Files loaded for the previous choice are unloaded on a change and at the
 * end.
 */
#include "game/tools/animation_viewer_component.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "components/animation/animation_component.h"
#include "components/input/input_services.h"
#include "components/model/model_component.h"
#include "core/io/folder.h"
#include "core/io/objects/object_directory.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/game/game.h"
#include "framework/systems/data_loading.h"
#include "math/vec4.h"
#include "render/anim/animation.h"

namespace {

// The type test comes before the static cast, so a handle to nothing or to some other class of
// object gives null.
Entity* entityOf(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

template <class T>
T* componentOf(const Core::kwHandle& handle) {
  // Null covers both a missing entity and an entity without the component, so callers need a
  // single test.
  Entity* entity = entityOf(handle);
  return entity != nullptr ? static_cast<T*>(entity->getComponent(T::getClassMetaSafe())) : nullptr;
}

// Below 0: the last; at or past the count: the first. False when there is
// nothing to choose.
bool wrap(int& id, int count) {
  // With a count of 5, -1 becomes 4 and 5 becomes 0. With a count of 0 the id ends as 0 or -1 and
  // the answer is false, so a caller must test the answer before it indexes with the id.
  if (id < 0) id = count - 1;
  if (id >= count) id = 0;
  return id >= 0 && id < count;
}

int countOf(const Core::kwStringRefList* list) { return list != nullptr ? list->getCount() : 0; }

void load(const char* path) {
  LoadingScope scope;
  loadObjectDirectory(path, nullptr, true);
}
void unload(const char* path) {
  // Callers pass names that may never have been set, such as the model file before the first
  // choice; those have nothing to unload.
  if (path == nullptr || path[0] == '\0') return;
  LoadingScope scope;
  unloadObjectDirectory(path);
}

bool clicked(Gui::kwGuiContext* gui, const char* path) {
  Gui::kwGuiMenuOptionWidget* entry = gui->menu(path);
  return entry != nullptr && entry->get_Clicked(true);
}

const Math::kwVec4uc kLabelColor{128, 128, 128, 255};
const Math::kwVec4uc kValueColor{255, 255, 255, 255};
const Math::kwVec4uc kErrorColor{255, 128, 128, 255};

void text(Gui::kwGuiContext* gui, float x, float y, const char* value, const Math::kwVec4uc& color) {
  gui->drawText(Math::kwVec2f(x, y), value != nullptr ? value : "", color, 1.0f, 0.5f, 0);
}

}  // namespace

// Gives back the viewer's reference to the list it made for a component without one, before the
// base class releases its own part.
void AnimationViewerComponent::userRelease() {
  Core::kwObjectReleaseAndClear(_ownedAnimationList);
  Component::userRelease();
}

void AnimationViewerComponent::onInitialize() {
  _modelId = 0;
  _animationSetId = 0;
  _animationId = 0;
}

void AnimationViewerComponent::onPostInitialize() {
  // The three lists come from the fields' construction settings. Without any one of them nothing
  // is listed, and the indices have nothing to choose from.
  if (_modelPathList == nullptr || _modelNameList == nullptr || _animationSetNameList == nullptr) return;
  Core::kwFolder models("models:/Characters");
  if (Core::kwStringRefList* files = models.getFileList(false, "*.kwz")) {
    for (int i = 0; i < files->getCount(); ++i) {
      const char* name = (*files)[i].c_str();
      // The listing is relative to the folder: the file's own name follows
      // the last separator.
      const char* slash = std::strrchr(name, '/');
      // This points into the listing's own text, so the listing is released only after the loop
      // has copied the names out.
      const char* file = slash != nullptr ? slash + 1 : name;
      char path[256];
      std::snprintf(path, sizeof path, "models:/Characters/%s", file);
      // Path and name are appended together: one _modelId indexes both lists, so they must keep
      // the same length and order.
      _modelPathList->append(path);
      _modelNameList->append(file);
    }
    Core::kwObjectRelease(files);
  }
  Core::kwFolder animations("animations:/Characters");
  if (Core::kwStringRefList* sets = animations.getDirectoryList(false, "*")) {
    // Here the entries are folders, and just the last part of each is kept; addCategory builds the
    // full paths from it.
    for (int i = 0; i < sets->getCount(); ++i) {
      const char* name = (*sets)[i].c_str();
      const char* slash = std::strrchr(name, '/');
      _animationSetNameList->append(slash != nullptr ? slash + 1 : name);
    }
    Core::kwObjectRelease(sets);
  }
}

void AnimationViewerComponent::onDeinitialize() {
  // The model file the viewer loaded goes with it.
  unload(_loadedModel.c_str());
  _loadedModel.clear();
  // The infos hold the file names to unload, so they are read from the component's list while it
  // is still there.
  auto* animation = componentOf<AnimationComponent>(_animationEntity);
  AnimationInfoList* list = animation != nullptr ? animation->getAnimationInfoList() : nullptr;
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    if (AnimationInfo* info = list->getAt(i)) unload(info->_animationFileName.c_str());
  }
}

// Puts the chosen model on the model entity. True means that the entity has a model component,
// even when there was no file to choose.
bool AnimationViewerComponent::updateModel() {
  auto* model = componentOf<ModelComponent>(_modelEntity);
  if (model == nullptr) return false;
  const int count = countOf(_modelPathList);
  // Keeps the old file name past the assignment below, since the old file is unloaded after the
  // new one is in place.
  const Core::kwStringRef previous = model->_modelFilename;
  if (wrap(_modelId, count)) {
    const char* path = (*_modelPathList)[_modelId].c_str();
    load(path);
    model->_modelFilename = Core::kwStringRef(path);
    model->setModel(path, true);
  }
  // The old file goes last, so the component has already been given its new model by then.
  unload(previous.c_str());
  if (!_loadedModel.empty() && _loadedModel == (previous.c_str() != nullptr ? previous.c_str() : "")) _loadedModel.clear();
  // The index is in range after the first call, so this test now fails just for an empty list. The
  // name is kept for onDeinitialize.
  if (wrap(_modelId, count)) _loadedModel = (*_modelPathList)[_modelId].c_str();
  return true;
}

// Loads each animation file of one folder and appends an info for it to the component's list. A
// set without this folder adds nothing.
void AnimationViewerComponent::addCategory(AnimationComponent* component, const char* category, const char* set,
                                           const char* label) {
  AnimationInfoList* list = component->getAnimationInfoList();
  if (list == nullptr) return;
  char folder[100];
  // Category "Partial/Characters" and set "Hero" give "animations:/Partial/Characters/Hero".
  std::snprintf(folder, sizeof folder, "animations:/%s/%s", category, set);
  Core::kwFolder animations(folder);
  Core::kwStringRefList* files = animations.getFileList(false, "*.kwz");
  if (files == nullptr) return;
  for (int i = 0; i < files->getCount(); ++i) {
    const char* name = (*files)[i].c_str();
    const char* slash = std::strrchr(name, '/');
    const char* file = slash != nullptr ? slash + 1 : name;
    char path[100];
    std::snprintf(path, sizeof path, "animations:/%s/%s/%s", category, set, file);
    load(path);
    auto* info = AnimationInfo::instantiateFromPool(getMemoryPool());
    // Leaves the loop rather than the method, so the listing is still released below.
    if (info == nullptr) break;
    char labelled[100];
    if (label != nullptr) std::snprintf(labelled, sizeof labelled, "%s: %s", label, file);
    // updateAnimation plays by this name. The label keeps "Partial: run.kwz" apart from a
    // "run.kwz" of the main category.
    info->_animationName = Core::kwStringRef(label != nullptr ? labelled : file);
    info->_animationFileName = Core::kwStringRef(path);
    Core::kwObjectReleaseAndClear(info->_directory);
    list->append(info);
    // The list holds the info from here on; the creation reference is given back.
    Core::kwObjectRelease(info);
  }
  Core::kwObjectRelease(files);
}

bool AnimationViewerComponent::updateAnimationSet() {
  auto* animation = componentOf<AnimationComponent>(_animationEntity);
  if (animation == nullptr) return false;
  // Without any set the current animations stay as they are, because the clearing comes after this
  // test.
  if (!wrap(_animationSetId, countOf(_animationSetNameList))) return false;
  AnimationInfoList* list = animation->getAnimationInfoList();
  if (list == nullptr) {
    // The component names its list by handle: the viewer keeps the one it
    // makes.
    if (_ownedAnimationList == nullptr) _ownedAnimationList = AnimationInfoList::instantiateFromPool(getMemoryPool());
    if (_ownedAnimationList == nullptr) return false;
    animation->setAnimationInfoList(_ownedAnimationList);
    list = animation->getAnimationInfoList();
    if (list == nullptr) return false;
  }
  // Unloading must come before removeAll, which drops the infos that name the files.
  for (int i = 0; i < list->getCount(); ++i) {
    if (AnimationInfo* info = list->getAt(i)) unload(info->_animationFileName.c_str());
  }
  list->removeAll();
  const char* set = (*_animationSetNameList)[_animationSetId].c_str();
  // The unlabelled animations go in first, so index 0 is one of them whenever the set has any.
  addCategory(animation, "Characters", set, nullptr);
  addCategory(animation, "Partial/Characters", set, "Partial");
  _animationId = 0;
  updateAnimation();
  return true;
}

// Cross-fades to the chosen entry by its name. An empty list answers false and leaves what is
// playing alone.
bool AnimationViewerComponent::updateAnimation() {
  auto* animation = componentOf<AnimationComponent>(_animationEntity);
  if (animation == nullptr) return false;
  AnimationInfoList* list = animation->getAnimationInfoList();
  if (!wrap(_animationId, list != nullptr ? list->getCount() : 0)) return false;
  if (AnimationInfo* info = list->getAt(_animationId)) animation->crossFade(info->_animationName.c_str(), 0.25f);
  return true;
}

bool AnimationViewerComponent::toggleGroundVisibility() {
  Entity* ground = entityOf(_groundEntity);
  if (ground == nullptr) return false;
  // The exclusive-or flips the enabled bit and leaves the other flags as they were; the entity is
  // then told of the change.
  ground->_flags = static_cast<uint8_t>(ground->_flags ^ kEntityEnabled);
  ground->onEnabledChanged();
  return true;
}

void AnimationViewerComponent::onUpdate(float /*seconds*/) {
  // Tried again each update until the model entity has its component; menus and keys wait for
  // that. The set is applied once, right after the first success.
  if (!_initialized) {
    _initialized = updateModel();
    if (_initialized) updateAnimationSet();
    return;
  }
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui != nullptr) {
    text(gui, 10, 30, "Model:", kLabelColor);
    text(gui, 10, 50, "Animation Set:", kLabelColor);
    text(gui, 10, 70, "Animation:", kLabelColor);
    if (wrap(_modelId, countOf(_modelNameList))) text(gui, 130, 30, (*_modelNameList)[_modelId].c_str(), kValueColor);
    if (_animationSetId >= 0 && _animationSetId < countOf(_animationSetNameList)) {
      text(gui, 130, 50, (*_animationSetNameList)[_animationSetId].c_str(), kValueColor);
    }
    char path[256];
    for (int i = 0; i < countOf(_modelNameList); ++i) {
      const char* name = (*_modelNameList)[i].c_str();
      // Entries are grouped by their first letter: "hero.kwz" goes under "Models/H/hero.kwz". The
      // cast matters because toupper is undefined for negative char values.
      std::snprintf(path, sizeof path, "Pyrewell/AnimationViewer/Models/%c/%s",
                    std::toupper(static_cast<unsigned char>(name[0])), name);
      if (clicked(gui, path)) {
        _modelId = i;
        updateModel();
      }
    }
    for (int i = 0; i < countOf(_animationSetNameList); ++i) {
      const char* name = (*_animationSetNameList)[i].c_str();
      std::snprintf(path, sizeof path, "Pyrewell/AnimationViewer/Animation Sets/%c/%s",
                    std::toupper(static_cast<unsigned char>(name[0])), name);
      if (clicked(gui, path)) {
        _animationSetId = i;
        updateAnimationSet();
      }
    }
    if (auto* animation = componentOf<AnimationComponent>(_animationEntity)) {
      // Read after the set menu was handled, so a set chosen in this update already shows its own
      // animations.
      AnimationInfoList* list = animation->getAnimationInfoList();
      const int count = list != nullptr ? list->getCount() : 0;
      if (_animationId >= 0 && _animationId < count) {
        if (AnimationInfo* info = list->getAt(_animationId)) {
          text(gui, 130, 70, info->_animationName.c_str(), kValueColor);
          // An info can be listed although its animation is not available; the viewer then says so
          // in place of the length.
          Anim::kwAnimation2* loaded = info->getAnimation(0);
          if (loaded != nullptr) {
            char length[32];
            std::snprintf(length, sizeof length, "%dms", loaded->getDuration());
            text(gui, 130, 90, length, kValueColor);
          } else {
            text(gui, 130, 90, "Could not load", kErrorColor);
          }
        }
      }
      for (int i = 0; i < count; ++i) {
        AnimationInfo* info = list->getAt(i);
        // An entry without an info or a name still gets a menu path.
        const char* name = info != nullptr && !info->_animationName.isEmpty() ? info->_animationName.c_str() : "(null)";
        std::snprintf(path, sizeof path, "Pyrewell/AnimationViewer/Animations/%s", name);
        if (clicked(gui, path)) {
          _animationId = i;
          updateAnimation();
        }
      }
    }
    if (Entity* ground = entityOf(_groundEntity)) {
      if (Gui::kwGuiMenuCheckboxWidget* box =
              gui->menuCheckbox("Pyrewell/AnimationViewer/Ground Visible", ground->getFlag(kEntityEnabled))) {
        bool state = ground->getFlag(kEntityEnabled);
        // The box is shown with the entity's present state, and a click flips the flag through the
        // same method as the keypad.
        if (box->getClicked(state)) toggleGroundVisibility();
      }
    }
  }
  // The keypad, any player, first match only.
  auto down = [](const char* key) {
    for (int player = 0; player < 4; ++player) {
      if (Input::getInputDown(key, player)) return true;
    }
    return false;
  };
  // The keys work without a GUI as well. A step may leave the range by one, and the update method
  // wraps it: after the last of 5 models, 4 becomes 5 and then 0.
  if (down("Keypad +")) {
    ++_modelId;
    updateModel();
  } else if (down("Keypad -")) {
    --_modelId;
    updateModel();
  } else if (down("Keypad 2")) {
    ++_animationSetId;
    updateAnimationSet();
  } else if (down("Keypad 8")) {
    --_animationSetId;
    updateAnimationSet();
  } else if (down("Keypad 6")) {
    ++_animationId;
    updateAnimation();
  } else if (down("Keypad 4")) {
    --_animationId;
    updateAnimation();
  } else if (down("Keypad /")) {
    toggleGroundVisibility();
  }
}

KW_REGISTER_CLASS(AnimationViewerComponent, KW_FIELDS_AnimationViewerComponent)
