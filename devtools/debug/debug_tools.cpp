#include "devtools/debug/debug_tools.h"

#include <cstring>

#include "framework/game/game.h"

namespace Gui {

KW_REGISTER_CLASS(kwGuiMenuOptionWidget, KW_FIELDS_kwGuiMenuOptionWidget)
KW_REGISTER_CLASS(kwGuiContext, KW_FIELDS_kwGuiContext)

void kwGuiContext::userRelease() {
  for (auto& [path, option] : _options) Core::kwObjectRelease(option);
  _options.clear();
  Core::kwObjectRelease(_font);
  _font = nullptr;
  kwTSingleton::userRelease();
}

void kwGuiContext::initialize(Display::kwInputContext* inputContext) {
  _inputContext = inputContext;
  _initialized = true;
}

void kwGuiContext::update(Utils::kwFrameTime*) { ++_updateCount; }

void kwGuiContext::shutdown() {
  _initialized = false;
  _inputContext = nullptr;
}

kwGuiMenuOptionWidget* kwGuiContext::menu(const char* path, const char* separators) {
  // One key per path whatever its separators: parts joined by "/".
  std::string key;
  for (const char* c = path != nullptr ? path : ""; *c != '\0'; ++c) {
    key += std::strchr(separators != nullptr ? separators : "", *c) != nullptr ? '/' : *c;
  }
  auto found = _options.find(key);
  if (found != _options.end()) return found->second;
  auto* option = static_cast<kwGuiMenuOptionWidget*>(
      kwGuiMenuOptionWidget::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (option == nullptr) return nullptr;
  _options.emplace(key, option);
  return option;
}

}  // namespace Gui

KW_REGISTER_CLASS(DebugMenu, KW_FIELDS_DebugMenu)
KW_REGISTER_CLASS(DebugMemoryReport, KW_FIELDS_DebugMemoryReport)
KW_REGISTER_CLASS(LiveEditStateManager, KW_FIELDS_LiveEditStateManager)

void LiveEditStateManager::setState(int state) {
  const bool entersRun = state == 1 && _state != 1;
  _state = state;
  if (entersRun) Game::getInstance()->onRun();
}
