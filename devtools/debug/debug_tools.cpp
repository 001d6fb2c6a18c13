#include "devtools/debug/debug_tools.h"

#include "devtools/debug/debug_texts.h"

#include "devtools/debug/debug_boxes.h"

#include "components/input/input_services.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "framework/game/game.h"

namespace Gui {

KW_REGISTER_CLASS(kwGuiMenuOptionWidget, KW_FIELDS_kwGuiMenuOptionWidget)
KW_REGISTER_CLASS(kwGuiMenuRadioWidget, KW_FIELDS_kwGuiMenuRadioWidget)
KW_REGISTER_CLASS(kwGuiPopupWidget, KW_FIELDS_kwGuiPopupWidget)
KW_REGISTER_CLASS(kwGuiSpriteWidget, KW_FIELDS_kwGuiSpriteWidget)

namespace {

// One key per path whatever its separators: parts joined by "/", after
// the prefix, written over `key`. (Menus are asked for by path every frame:
// the path copied whole and its separators other than "/" replaced where
// they stand, into a buffer of the thread's own that keeps its room from
// call to call.)
const std::string& menuKey(const char* path, const char* separators, std::string_view prefix = {}) {
  thread_local std::string key;
  if (path == nullptr) path = "";
  key.assign(prefix);
  key.append(path);
  char others[16];
  size_t count = 0;
  bool whole = false;  // a long list, taken as it is
  for (const char* s = separators != nullptr ? separators : ""; *s != '\0' && !whole; ++s) {
    if (*s == '/') continue;
    whole = count + 1 == sizeof(others);
    if (!whole) others[count++] = *s;
  }
  others[count] = '\0';
  const char* replaced = whole ? separators : others;
  char* const parts = key.data() + prefix.size();
  char* const end = key.data() + key.size();
  if (replaced[0] != '\0' && replaced[1] == '\0') {
    for (char* c = parts; (c = static_cast<char*>(std::memchr(c, replaced[0], static_cast<size_t>(end - c)))) != nullptr;
         ++c) {
      *c = '/';
    }
  } else if (replaced[0] != '\0') {
    for (char* c = std::strpbrk(parts, replaced); c != nullptr; c = std::strpbrk(c + 1, replaced)) *c = '/';
  }
  return key;
}

}  // namespace
KW_REGISTER_CLASS(kwGuiContext, KW_FIELDS_kwGuiContext)

void kwGuiContext::userRelease() {
  for (auto& [path, option] : _options) Core::kwObjectRelease(option);
  _options.clear();
  for (auto& [path, radio] : _radios) Core::kwObjectRelease(radio);
  _radios.clear();
  for (auto& [path, widget] : _widgets) Core::kwObjectRelease(widget);
  _widgets.clear();
  Core::kwObjectRelease(_font);
  _font = nullptr;
  kwTSingleton::userRelease();
}

void kwGuiContext::initialize(Display::kwInputContext* inputContext) {
  _inputContext = inputContext;
  _initialized = true;
}

void kwGuiContext::update(Utils::kwFrameTime*) {
  ++_updateCount;
  finishBoxFrame();
  finishTextFrame();
}

void kwGuiContext::shutdown() {
  _initialized = false;
  _inputContext = nullptr;
}

kwGuiMenuOptionWidget* kwGuiContext::menu(const char* path, const char* separators) {
  auto found = _options.find(menuKey(path, separators));
  if (found != _options.end()) return found->second;
  std::string key = menuKey(path, separators);  // (the shared buffer may be reused below)
  auto* option = static_cast<kwGuiMenuOptionWidget*>(
      kwGuiMenuOptionWidget::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (option == nullptr) return nullptr;
  _options.emplace(std::move(key), option);
  return option;
}

Core::kwObject* kwGuiContext::addMenuWidget(const char* path, Core::kwMetaObject* widgetClass, const char* separators) {
  if (widgetClass != kwGuiPopupWidget::getClassMetaSafe() && widgetClass != kwGuiSpriteWidget::getClassMetaSafe()) {
    return nullptr;
  }
  const std::string key = std::string(widgetClass->getName().c_str()) + ":" + menuKey(path, separators);
  auto found = _widgets.find(key);
  if (found != _widgets.end()) return found->second;
  Core::kwObject* widget = widgetClass->createInstance(getMemoryPool());
  if (widget == nullptr) return nullptr;
  _widgets.emplace(key, widget);
  return widget;
}

Core::kwObject* kwGuiContext::findMenuWidget(const char* path, Core::kwMetaObject* widgetClass,
                                             const char* separators) const {
  if (widgetClass == nullptr) return nullptr;
  auto found = _widgets.find(std::string(widgetClass->getName().c_str()) + ":" + menuKey(path, separators));
  return found != _widgets.end() ? found->second : nullptr;
}

kwGuiMenuCheckboxWidget* kwGuiContext::menuCheckbox(const char* path, bool /*state*/, const char* separators) {
  // Kept apart from the plain options: the same path may name both.
  auto found = _options.find(menuKey(path, separators, "\x01checkbox:"));
  if (found != _options.end()) return found->second;
  std::string key = menuKey(path, separators, "\x01checkbox:");  // (the shared buffer may be reused below)
  auto* box = static_cast<kwGuiMenuCheckboxWidget*>(
      kwGuiMenuOptionWidget::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (box == nullptr) return nullptr;
  _options.emplace(std::move(key), box);
  return box;
}

kwGuiMenuRadioWidget* kwGuiContext::menuRadio(const char* path, bool selected, const char* separators) {
  auto found = _radios.find(menuKey(path, separators));
  kwGuiMenuRadioWidget* radio = found != _radios.end() ? found->second : nullptr;
  if (radio == nullptr) {
    std::string key = menuKey(path, separators);  // (the shared buffer may be reused below)
    radio = static_cast<kwGuiMenuRadioWidget*>(
        kwGuiMenuRadioWidget::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (radio == nullptr) return nullptr;
    _radios.emplace(std::move(key), radio);
  }
  radio->_selected = selected;
  return radio;
}

kwGuiMenuRadioWidget* kwGuiContext::findRadio(const char* path, const char* separators) const {
  auto found = _radios.find(menuKey(path, separators));
  return found != _radios.end() ? found->second : nullptr;
}

}  // namespace Gui

KW_REGISTER_CLASS(DebugMenu, KW_FIELDS_DebugMenu)
KW_REGISTER_CLASS(DebugSettings, KW_FIELDS_DebugSettings)

void DebugSettings::apply() {
  ComponentUpdateBalancer::getInstance()->_enabled = _enableComponentUpdateBalancer;
  _dirty = false;
}

void DebugMenu::initialize() {
  _initialized = true;
  DebugSettings::getInstance()->apply();
}

void DebugMenu::update() {
  ++_updateCount;
  DebugSettings* settings = DebugSettings::getInstance();
  if (settings->_dirty) settings->apply();
}
KW_REGISTER_CLASS(DebugMemoryReport, KW_FIELDS_DebugMemoryReport)
namespace {

LiveEditStateManager* liveEditManager(Core::kwObject* object) {
  return object != nullptr && object->isOfType(LiveEditStateManager::getClassMetaSafe())
             ? static_cast<LiveEditStateManager*>(object)
             : LiveEditStateManager::getInstance();
}

void setEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) manager->setState(0);
}
void setRunState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) manager->setState(1);
}
void resetEntities(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) ++manager->_resetCount;
}
void getLiveEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) {
    Core::kwReportNotice("Live edit: the game is in %s state.", manager->getState() == 0 ? "edit" : "run");
  }
}

uintptr_t functionWord(void (*f)(Core::kwObject*, int, const Core::kwStringRef*)) {
  return reinterpret_cast<uintptr_t>(f);
}

void addLiveEditFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{functionWord(&setEditState)},
                                         {functionWord(&setRunState)},
                                         {functionWord(&resetEntities)},
                                         {functionWord(&getLiveEditState)}};
  static const char* const names[] = {"mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities",
                                      "mirabelGetLiveEditState", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(LiveEditStateManager, KW_FIELDS_LiveEditStateManager, ::Core::kwClassStep{&addLiveEditFunctions})

void LiveEditStateManager::setState(int state) {
  const bool entersRun = state == 1 && _state != 1;
  _state = state;
  if (entersRun) Game::getInstance()->onRun();
}
