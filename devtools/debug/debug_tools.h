#pragma once

#include <map>
#include <string>

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

namespace Display {
class kwInputContext;
}
namespace Utils {
class kwFrameTime;
}

// The debug GUI and the developer tools the frame drives: the debug GUI
// context with its menu options addressed by path, the debug menus, the
// memory report and the run/edit state.
//
// First form: the GUI draws nothing and its menu options are clicked only
// through click() (tests, tools); the debug menus, the memory report and the
// state manager hold no entries. The debug GUI and developer tools complete
// them: widgets, drawing, input, the framework's menus and reports.

namespace Gui {

// A menu option: clicked once when chosen, the click cleared when read.
#define KW_FIELDS_kwGuiMenuOptionWidget(F) F(_clicked, Core::kwBoolMetaField, Core::kwNotPersistent())

class kwGuiMenuOptionWidget : public Core::kwObject {
  KW_CLASS(kwGuiMenuOptionWidget, Core::kwObject, KW_FIELDS_kwGuiMenuOptionWidget)
 public:
  explicit kwGuiMenuOptionWidget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool get_Clicked() {
    const bool clicked = _clicked;
    _clicked = false;
    return clicked;
  }
  void click() { _clicked = true; }

  bool _clicked = false;
};

// A checkbox of the debug menus: its click, read with getClicked, inverts
// the state its caller keeps.
//
// First form: a menu option under a name of its own; the debug GUI's
// widgets give it a class, a drawn box and hit-testing.
using kwGuiMenuCheckboxWidget = kwGuiMenuOptionWidget;
// True once after the checkbox was clicked; then the state is inverted.
inline bool getClicked(kwGuiMenuCheckboxWidget* widget, bool& state) {
  if (widget == nullptr || !widget->get_Clicked()) return false;
  state = !state;
  return true;
}

// A radio entry of the debug menus: its selected state is set by every
// call that shows it; clicked once when chosen, the click cleared when read.
#define KW_FIELDS_kwGuiMenuRadioWidget(F)                          \
  F(_selected, Core::kwBoolMetaField, Core::kwNotPersistent())     \
  F(_clicked, Core::kwBoolMetaField, Core::kwNotPersistent())

class kwGuiMenuRadioWidget : public Core::kwObject {
  KW_CLASS(kwGuiMenuRadioWidget, Core::kwObject, KW_FIELDS_kwGuiMenuRadioWidget)
 public:
  explicit kwGuiMenuRadioWidget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool get_Clicked() {
    const bool clicked = _clicked;
    _clicked = false;
    return clicked;
  }
  void click() { _clicked = true; }

  bool _selected = false;
  bool _clicked = false;
};

// A popup window of the debug menus: open or closed, with a text.
#define KW_FIELDS_kwGuiPopupWidget(F)                          \
  F(_open, Core::kwBoolMetaField, Core::kwNotPersistent())     \
  F(_text, Core::kwStringMetaField, Core::kwNotPersistent())

class kwGuiPopupWidget : public Core::kwObject {
  KW_CLASS(kwGuiPopupWidget, Core::kwObject, KW_FIELDS_kwGuiPopupWidget)
 public:
  explicit kwGuiPopupWidget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _open = false;
  Core::kwStringRef _text;
};

// A picture in the debug menus: it keeps its image (counted).
#define KW_FIELDS_kwGuiSpriteWidget(F) F(_image, Core::kwObjectRefMetaField, Core::kwNotPersistent())

class kwGuiSpriteWidget : public Core::kwObject {
  KW_CLASS(kwGuiSpriteWidget, Core::kwObject, KW_FIELDS_kwGuiSpriteWidget)
 public:
  explicit kwGuiSpriteWidget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void setImage(Core::kwObject* image) {
    Core::kwObjectReplaceRef(_image, image);
    _image = image;
  }
  Core::kwObject* _image = nullptr;  // counted
};

enum kwGuiDisplayMode : int { kGuiFull = 0, kGuiStatsOnly = 1, kGuiNothing = 2 };

#define KW_FIELDS_kwGuiContext(F)                                        \
  F(_guiDisplayMode, Core::kwIntMetaField, Core::kwNotPersistent())      \
  F(_cameraName, Core::kwStringMetaField)                                \
  F(_font, Core::kwObjectRefMetaField, Core::kwNotPersistent())          \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())        \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class kwGuiContext : public Core::kwTSingleton<kwGuiContext> {
  KW_CLASS_VIA(kwGuiContext, Core::kwSingleton, Core::kwTSingleton<kwGuiContext>, KW_FIELDS_kwGuiContext)
 public:
  explicit kwGuiContext(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  virtual void initialize(Display::kwInputContext* inputContext);
  virtual void update(Utils::kwFrameTime* frameTime);
  virtual void shutdown();

  // The option at a path whose parts are split at any of the separator
  // characters; made on first use.
  kwGuiMenuOptionWidget* menu(const char* path, const char* separators = "\\/");
  // The checkbox at a path, made on first use (the state is the caller's).
  kwGuiMenuCheckboxWidget* menuCheckbox(const char* path, bool state, const char* separators = "\\/");
  // The radio entry at a path, made on first use; its selected state
  // becomes the flag.
  kwGuiMenuRadioWidget* menuRadio(const char* path, bool selected, const char* separators = "\\/");
  // The widget of the class (kwGuiPopupWidget, kwGuiSpriteWidget) at a
  // path, made on first use (no reference for the caller); null for a class
  // that is not a widget of the menus.
  Core::kwObject* addMenuWidget(const char* path, Core::kwMetaObject* widgetClass, const char* separators = "\\/");
  // The widget of the class at a path if it was ever made, or null.
  Core::kwObject* findMenuWidget(const char* path, Core::kwMetaObject* widgetClass,
                                 const char* separators = "\\/") const;
  int getMenuWidgetCount() const { return static_cast<int>(_widgets.size()); }
  // The radio entry at a path if it was ever shown, or null.
  kwGuiMenuRadioWidget* findRadio(const char* path, const char* separators = "\\/") const;

  int _guiDisplayMode = kGuiFull;
  Core::kwStringRef _cameraName;
  Core::kwObject* _font = nullptr;  // counted
  bool _initialized = false;
  int _updateCount = 0;
  Display::kwInputContext* _inputContext = nullptr;  // not counted

 private:
  std::map<std::string, kwGuiMenuOptionWidget*> _options;  // counted
  std::map<std::string, kwGuiMenuRadioWidget*> _radios;     // counted
  std::map<std::string, Core::kwObject*> _widgets;          // counted; by class and path
};

}  // namespace Gui

#define KW_FIELDS_DebugSettings(F)                                               \
  F(_enableComponentUpdateBalancer, Core::kwBoolMetaField, Core::kwDefault(true)) \
  F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

// The settings of the developer tools. They are applied when the debug
// menus initialise, and at their update while `_dirty` is set: the
// component update balancer is switched on or off, and `_dirty` cleared.
class DebugSettings : public Core::kwTSingleton<DebugSettings> {
  KW_CLASS_VIA(DebugSettings, Core::kwSingleton, Core::kwTSingleton<DebugSettings>, KW_FIELDS_DebugSettings)
 public:
  explicit DebugSettings(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void apply();

  bool _enableComponentUpdateBalancer = true;
  bool _dirty = true;
};

#define KW_FIELDS_DebugMenu(F)                                     \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())  \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class DebugMenu : public Core::kwTSingleton<DebugMenu> {
  KW_CLASS_VIA(DebugMenu, Core::kwSingleton, Core::kwTSingleton<DebugMenu>, KW_FIELDS_DebugMenu)
 public:
  explicit DebugMenu(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Both apply the debug settings (the update only while they are dirty).
  virtual void initialize();
  virtual void update();
  virtual void deinitialize() { _initialized = false; }

  bool _initialized = false;
  int _updateCount = 0;
};

#define KW_FIELDS_DebugMemoryReport(F) F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class DebugMemoryReport : public Core::kwTSingleton<DebugMemoryReport> {
  KW_CLASS_VIA(DebugMemoryReport, Core::kwSingleton, Core::kwTSingleton<DebugMemoryReport>,
               KW_FIELDS_DebugMemoryReport)
 public:
  explicit DebugMemoryReport(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update() { ++_updateCount; }

  int _updateCount = 0;
};

// The run/edit state: 0 edit, 1 run (the values of ELiveEditState). The
// live-edit tool switches it through the exposed functions
// "mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities" and
// "mirabelGetLiveEditState", called by name over the debug link (each takes
// the object, or none for the singleton, and its argument texts).
//
// First form: resetting the entities to their loaded state is counted only;
// the developer tools complete it with the rest of the manager.
#define KW_FIELDS_LiveEditStateManager(F)                     \
  F(_state, Core::kwIntMetaField, Core::kwNotPersistent())    \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent()) \
  F(_resetCount, Core::kwIntMetaField, Core::kwNotPersistent())

class LiveEditStateManager : public Core::kwTSingleton<LiveEditStateManager> {
  KW_CLASS_VIA(LiveEditStateManager, Core::kwSingleton, Core::kwTSingleton<LiveEditStateManager>,
               KW_FIELDS_LiveEditStateManager)
 public:
  explicit LiveEditStateManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void update() { ++_updateCount; }
  int getState() const { return _state; }
  // Entering run mode (1) tells the game.
  virtual void setState(int state);

  int _state = 0;
  int _updateCount = 0;
  int _resetCount = 0;  // resets the tool asked for
};
