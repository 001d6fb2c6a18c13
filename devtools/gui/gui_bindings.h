#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The script classes of the debug GUI reach it through the natives of these
// binding classes, each bound to its engine class once registered: scripts
// get the same immediate-mode calls as native code (entries, check boxes,
// radio items, value sliders, buttons, sliders and popups by path, read the
// same frame; texts and boxes queued for the frame).
//
// Scripts are outside input: every native checks `this` and its object
// arguments (null, or an object of another class, gives the default result
// or does nothing), takes float arguments as their payload bits, colour
// components as 32-bit integers kept to 0..255, cuts paths and texts to
// 999 characters, and leaves values unchanged for non-finite numbers. Path
// natives always split at backslash and slash.

namespace Gui {

#define KW_GUI_BINDING_CLASS(Name)                                       \
  class Name : public DotNet::Object {                                   \
    KW_CLASS_MEMBERS(Name, DotNet::Object, DotNet::Object, KW_NO_FIELDS) \
  };

KW_GUI_BINDING_CLASS(kwGuiBoxWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiButtonWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiContextBinding)
KW_GUI_BINDING_CLASS(kwGuiMenuCheckboxWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiMenuOptionWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiMenuRadioWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiMenuSliderWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiPopupWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiSliderWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiSpriteWidgetBinding)
KW_GUI_BINDING_CLASS(kwGuiTextWidgetBinding)

#undef KW_GUI_BINDING_CLASS

// Registers the Gui module: the enum GuiDisplayMode, the GUI's classes and
// their binding classes, in that order (the framework's Gui step).
void kwRegisterGuiClasses();

}  // namespace Gui
