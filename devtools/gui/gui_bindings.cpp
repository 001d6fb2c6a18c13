/*
 * Exposes the debug GUI to scripts as tables of native functions and registers the GUI module's
 * classes. A native takes its input from the call's parameter slots: slot 0 is the engine object
 * the script call is made on, and arguments start at slot 1. Small readers turn slots into checked
 * objects, numbers and texts; the native body then touches a widget field or calls the context,
 * and a DotNet return helper carries the outcome back. Context natives hand out widgets by path,
 * and the natives of the widget classes read or set state on the widgets that scripts got this
 * way.
 */
#include "devtools/gui/gui_bindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/runtime/text/string_buf.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_panels.h"
#include "devtools/gui/gui_widget.h"
#include "gfx/image/image2.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/value_types.h"

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;
using DotNet::NativeEntry;

namespace Gui {

namespace {

// The engine object of slot i as a T: null for a slot that holds no
// object, a null object or an object of another class.
template <class T>
T* objectOf(DotNetMethodCall* call, int i) {
  // A call without parameters counts as one without an object, so a native that has its object
  // from here knows that _parameters is set and may index the slots directly.
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  // The slot's kind is tested before getObject, because the payload of a number or a bool is not
  // an object pointer.
  if (slot.isSimple() || slot.getElementType() != DotNet::kElementTypeObject) return nullptr;
  Core::kwObject* object = slot.getObject();
  // The run-time class test is what makes the static_cast valid; a subclass of T passes as well.
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}
template <class T>
T* thisOf(DotNetMethodCall* call) {
  // Slot 0 carries the object of an instance call, so script arguments count from 1 in the natives
  // below.
  return objectOf<T>(call, 0);
}

// The bool and integer readers index _parameters without a null test. The natives call them only
// after thisOf or pathWidgetOf has returned an object, which proves that the array is there; keep
// that order in new natives.
float floatOf(DotNetMethodCall* call, int i) { return DotNet::floatArgument(call, i); }
bool boolOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getBool(); }
uint8_t byteOf(DotNetMethodCall* call, int i) {
  // The clamp comes before the narrowing cast: 300 becomes 255 and -5 becomes 0, where the cast
  // alone would wrap 300 to 44.
  return static_cast<uint8_t>(std::clamp(call->_parameters[i].getInt(), 0, 255));
}
// A colour takes four slots in a row from first, in the order r, g, b, a, so colorOf(call, 4)
// reads slots 4 to 7 and the next argument is in slot 8.
Math::kwVec4uc colorOf(DotNetMethodCall* call, int first) {
  return Math::kwVec4uc(byteOf(call, first), byteOf(call, first + 1), byteOf(call, first + 2), byteOf(call, first + 3));
}

// A script text cut to 999 characters ("" for none).
class ScriptText {
 public:
  // The text is copied into this object's own stack buffer, so the pointer from c_str is good only
  // while the ScriptText lives. The natives therefore keep it in a named local across the GUI call
  // that uses it.
  ScriptText(DotNetMethodCall* call, int i) {
    const char* text = DotNet::stringArgument(call, i);
    _buffer.set(text != nullptr ? text : "");
  }
  const char* c_str() const { return _buffer.c_str(); }

 private:
  Core::kwStackStringBuf<kGuiPathBuffer> _buffer;
};

// An out argument is written only when its slot refers to storage.
bool isReference(const DotNetData& slot) {
  // Three kinds of slot count as storage: the two indirect representations and a reference to a
  // field. For other slots the write helpers return without a store, and the native's normal
  // result is still delivered.
  return slot.getRepresentation() == DotNet::Indirect || slot.getRepresentation() == DotNet::RawIndirect ||
         slot.isFieldReference();
}
void writeBool(DotNetMethodCall* call, int i, bool value) {
  DotNetData& slot = call->_parameters[i];
  if (!isReference(slot)) return;
  DotNetData v;
  // The value is wrapped in a DotNetData of the right type first, since storeIndirect takes a
  // typed value and writes it to what the slot refers to, not into the slot itself.
  v.setBool(value);
  slot.storeIndirect(v);
}
void writeFloat(DotNetMethodCall* call, int i, float value) {
  DotNetData& slot = call->_parameters[i];
  if (!isReference(slot)) return;
  DotNetData v;
  v.setFloat(value);
  slot.storeIndirect(v);
}

// Exit code of the natives that give no value; they return it on success and also when an object
// was missing or a number was refused.
int none() { return DotNet::kDotNetExitReturnVoid; }

// The widget at a script's path (slot 1) of a class: the path native.
int pathWidget(DotNetMethodCall* call, DotNetData* result, Core::kwMetaObject* widgetClass) {
  // Without a context the script gets a null object. Otherwise it gets whatever widget stands at
  // the path, even one made earlier as another class, because widgetClass only decides what is
  // created for missing parts of the path.
  kwGuiContext* gui = thisOf<kwGuiContext>(call);
  if (gui == nullptr) return DotNet::returnObject(result, nullptr);
  ScriptText path(call, 1);
  return DotNet::returnObject(result, gui->addMenuWidget(path.c_str(), widgetClass, kGuiSeparators));
}

template <class W>
W* pathWidgetOf(DotNetMethodCall* call, kwGuiWidget** found) {
  // Gives two answers: found is the widget at the path for returning to the script, and the return
  // value is the same widget as a W. When the path already holds another class, found is set but
  // the return value is null, so the caller skips the W fields and still hands the widget back.
  kwGuiContext* gui = thisOf<kwGuiContext>(call);
  *found = nullptr;
  if (gui == nullptr) return nullptr;
  ScriptText path(call, 1);
  *found = gui->addMenuWidget(path.c_str(), W::getClassMetaSafe(), kGuiSeparators);
  return *found != nullptr && (*found)->isOfType(W::getClassMetaSafe()) ? static_cast<W*>(*found) : nullptr;
}

// Builds one table entry. The name must be a string literal, as it is joined with the suffix:
// "menu" gives "menu_Internal", and the plain name is stored beside it. The body is variadic
// because braces do not shield commas from the preprocessor. The lambda captures nothing, so the
// unary plus can turn it into the plain function pointer that a constexpr table needs; a body can
// use only call, result and what is visible at namespace scope.
#define KW_GUI_NATIVE(name, ...)                                                                           \
  NativeEntry {                                                                                            \
    name "_Internal",                                                                                      \
        +[]([[maybe_unused]] DotNetMethodCall* call, DotNetThread*, [[maybe_unused]] DotNetData* result) -> int { \
          __VA_ARGS__                                                                                      \
        },                                                                                                 \
        name, ""                                                                                           \
  }

// Reading the flag does not clear it, so repeated reads agree until the widget itself changes
// _clicked. A missing button reads as not clicked.
constexpr NativeEntry kButtonEntries[] = {
    KW_GUI_NATIVE("get_Clicked", {
      const kwGuiButtonWidget* button = thisOf<kwGuiButtonWidget>(call);
      return DotNet::returnBool(result, button != nullptr && button->_clicked);
    }),
};

// Path natives have the path in slot 1 and their further arguments from slot 2; the draw natives
// start with x and y in slots 1 and 2. The initial states and slider settings are written on each
// call, not just when the widget is first made.
constexpr NativeEntry kContextEntries[] = {
    KW_GUI_NATIVE("get_Instance", { return DotNet::returnObject(result, kwGuiContext::getInstance()); }),
    KW_GUI_NATIVE("menu", { return pathWidget(call, result, kwGuiMenuOptionWidget::getClassMetaSafe()); }),
    KW_GUI_NATIVE("menuCheckbox", {
      kwGuiWidget* found = nullptr;
      if (auto* box = pathWidgetOf<kwGuiMenuCheckboxWidget>(call, &found)) box->_initialState = boolOf(call, 2);
      return DotNet::returnObject(result, found);
    }),
    KW_GUI_NATIVE("menuRadio", {
      kwGuiWidget* found = nullptr;
      if (auto* radio = pathWidgetOf<kwGuiMenuRadioWidget>(call, &found)) radio->_initialState = boolOf(call, 2);
      return DotNet::returnObject(result, found);
    }),
    KW_GUI_NATIVE("menuSlider", {
      kwGuiWidget* found = nullptr;
      if (auto* slider = pathWidgetOf<kwGuiMenuSliderWidget>(call, &found)) {
        // The two arrays run in parallel: slots 2, 3, 4 and 5 are initial value, step, minimum and
        // maximum. Reordering one without the other would store arguments in the wrong fields.
        const float values[4] = {floatOf(call, 2), floatOf(call, 3), floatOf(call, 4), floatOf(call, 5)};
        float* fields[4] = {&slider->_initialValue, &slider->_step, &slider->_minValue, &slider->_maxValue};
        for (int i = 0; i < 4; ++i) {
          // Each number is judged on its own, so a NaN step leaves the old step in place while the
          // other three are still taken.
          if (std::isfinite(values[i])) *fields[i] = values[i];
        }
      }
      return DotNet::returnObject(result, found);
    }),
    KW_GUI_NATIVE("popup", {
      kwGuiContext* gui = thisOf<kwGuiContext>(call);
      if (gui == nullptr) return DotNet::returnObject(result, nullptr);
      ScriptText path(call, 1);
      kwGuiWidget* found = gui->addMenuWidget(path.c_str(), kwGuiPopupWidget::getClassMetaSafe(), kGuiSeparators);
      if (found != nullptr && found->isOfType(kwGuiPopupWidget::getClassMetaSafe())) {
        // Message and button list are read only when the path really holds a popup; for a widget
        // of another class the script gets that widget unchanged.
        ScriptText message(call, 2);
        ScriptText buttons(call, 3);
        // Goes over the same path again and reaches the widget found above, this time to store the
        // message and the buttons in it.
        gui->popup(path.c_str(), message.c_str(), buttons.c_str());
      }
      return DotNet::returnObject(result, found);
    }),
    KW_GUI_NATIVE("button", { return pathWidget(call, result, kwGuiButtonWidget::getClassMetaSafe()); }),
    KW_GUI_NATIVE("slider", { return pathWidget(call, result, kwGuiSliderWidget::getClassMetaSafe()); }),
    KW_GUI_NATIVE("drawText", {
      if (kwGuiContext* gui = thisOf<kwGuiContext>(call)) {
        ScriptText text(call, 3);
        // Scripts have no say in depth, scale or alignment: 0.5, 1 and 0 are fixed here.
        gui->drawText(Math::kwVec2f(floatOf(call, 1), floatOf(call, 2)), text.c_str(), colorOf(call, 4), 0.5f, 1.0f,
                      0);
      }
      return none();
    }),
    KW_GUI_NATIVE("drawBox", {
      if (kwGuiContext* gui = thisOf<kwGuiContext>(call)) {
        // Slots 3 and 4 are the far corner, not a size: 10, 10, 50, 30 gives a box 40 wide and 20
        // high. The colour starts at slot 5.
        gui->drawBox(Math::kwVec2f(floatOf(call, 1), floatOf(call, 2)), Math::kwVec2f(floatOf(call, 3), floatOf(call, 4)),
                     colorOf(call, 5), 0.5f);
      }
      return none();
    }),
    KW_GUI_NATIVE("drawBox1", {
      kwGuiContext* gui = thisOf<kwGuiContext>(call);
      auto* image = objectOf<Gfx::kwImage2>(call, 5);
      if (gui != nullptr && image != nullptr) {
        // Corners lie in the same slots as for drawBox, but slot 5 holds the image instead of a
        // colour. A null image draws nothing rather than a plain box.
        gui->drawImage(Math::kwVec2f(floatOf(call, 1), floatOf(call, 2)),
                       Math::kwVec2f(floatOf(call, 3), floatOf(call, 4)), image, 0.5f);
      }
      return none();
    }),
    KW_GUI_NATIVE("drawTextBox", {
      if (kwGuiContext* gui = thisOf<kwGuiContext>(call)) {
        ScriptText text(call, 3);
        const Math::kwVec2f at(floatOf(call, 1), floatOf(call, 2));
        const Math::kwVec4uc color = colorOf(call, 4);
        // Slots 8 and 9 are a minimum width and height. If the padded text is 90 wide, a minimum
        // of 200 gives 200 and a minimum of 50 gives 90. std::fmax returns the other operand for a
        // NaN, so a NaN minimum falls back to the padded text size.
        const Math::kwVec2f size(std::fmax(gui->getStringWidth(text.c_str()) + kGuiCellPadding, floatOf(call, 8)),
                                 std::fmax(gui->getFontHeight() + kGuiCellPadding, floatOf(call, 9)));
        gui->drawBox(at, at + size, color, 0.5f);
        // The text is white and takes only its alpha from the script's colour, so both fade
        // together while the colour tints the box alone. It sits 5 units inside the corner, and
        // its depth of 0.499 keeps it off the box's 0.5.
        gui->drawText(at + Math::kwVec2f(5.0f, 5.0f), text.c_str(), Math::kwVec4uc(255, 255, 255, color.a), 0.499f,
                      1.0f, 0);
      }
      return none();
    }),
};

// With a valid check box the out argument in slot 1 gets the state whether or not there was a
// click. With a missing one the native returns false and leaves the script's variable as it was.
constexpr NativeEntry kCheckboxEntries[] = {
    KW_GUI_NATIVE("getClicked", {
      kwGuiMenuCheckboxWidget* box = thisOf<kwGuiMenuCheckboxWidget>(call);
      if (box == nullptr) return DotNet::returnBool(result, false);
      bool state = false;
      const bool clicked = box->getClicked(state);
      writeBool(call, 1, state);
      return DotNet::returnBool(result, clicked);
    }),
};

constexpr NativeEntry kOptionEntries[] = {
    KW_GUI_NATIVE("get_Clicked", {
      kwGuiMenuOptionWidget* option = thisOf<kwGuiMenuOptionWidget>(call);
      return DotNet::returnBool(result, option != nullptr && option->get_Clicked(true));
    }),
};

constexpr NativeEntry kRadioEntries[] = {
    KW_GUI_NATIVE("get_Clicked", {
      const kwGuiMenuRadioWidget* radio = thisOf<kwGuiMenuRadioWidget>(call);
      return DotNet::returnBool(result, radio != nullptr && radio->_clicked);
    }),
};

// Works like the check box's getClicked with a float: the current value goes to slot 1 on each
// call with a valid slider, and the result tells whether it was clicked.
constexpr NativeEntry kMenuSliderEntries[] = {
    KW_GUI_NATIVE("getClicked", {
      const kwGuiMenuSliderWidget* slider = thisOf<kwGuiMenuSliderWidget>(call);
      if (slider == nullptr) return DotNet::returnBool(result, false);
      float value = 0.0f;
      const bool clicked = slider->getClicked(value);
      writeFloat(call, 1, value);
      return DotNet::returnBool(result, clicked);
    }),
};

// A corner of x, y (slots 1, 2) when both are finite.
template <class W>
int setCorner(DotNetMethodCall* call, bool max) {
  W* widget = thisOf<W>(call);
  const float x = floatOf(call, 1);
  const float y = floatOf(call, 2);
  // The corner moves as a whole or not at all: a finite x with a NaN y changes nothing, so a
  // widget does not end up with half of a new corner.
  if (widget == nullptr || !std::isfinite(x) || !std::isfinite(y)) return none();
  if (max) {
    widget->setMax(Math::kwVec2f(x, y), false);
  } else {
    widget->setMin(Math::kwVec2f(x, y), false);
  }
  return none();
}

// The getters give false or an empty text for a missing popup, and the setters then do nothing.
constexpr NativeEntry kPopupEntries[] = {
    KW_GUI_NATIVE("set_AutoFreshen", {
      if (kwGuiPopupWidget* popup = thisOf<kwGuiPopupWidget>(call)) popup->_autoFreshen = boolOf(call, 1);
      return none();
    }),
    KW_GUI_NATIVE("set_LifetimeInSeconds", {
      const float seconds = floatOf(call, 1);
      kwGuiPopupWidget* popup = thisOf<kwGuiPopupWidget>(call);
      if (popup != nullptr && !std::isnan(seconds)) popup->_lifetimeInSeconds = seconds;
      return none();
    }),
    KW_GUI_NATIVE("setMin", { return setCorner<kwGuiPopupWidget>(call, false); }),
    KW_GUI_NATIVE("setMax", { return setCorner<kwGuiPopupWidget>(call, true); }),
    KW_GUI_NATIVE("get_Closed", {
      const kwGuiPopupWidget* popup = thisOf<kwGuiPopupWidget>(call);
      return DotNet::returnBool(result, popup != nullptr && popup->_closed);
    }),
    KW_GUI_NATIVE("get_ButtonClicked", {
      const kwGuiPopupWidget* popup = thisOf<kwGuiPopupWidget>(call);
      return DotNet::returnText(result, popup != nullptr ? popup->_buttonClicked.c_str() : "");
    }),
    KW_GUI_NATIVE("buttonClicked", {
      const kwGuiPopupWidget* popup = thisOf<kwGuiPopupWidget>(call);
      ScriptText label(call, 1);
      return DotNet::returnBool(result, popup != nullptr && popup->buttonClicked(label.c_str()));
    }),
};

// A slider value field set from slot 1 when finite.
template <float kwGuiSliderWidget::*Field>
int setSliderValue(DotNetMethodCall* call) {
  kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call);
  const float value = floatOf(call, 1);
  // The field is a template argument, so one body serves the minimum, maximum and value setters.
  // Nothing is compared with the other fields here: a value of 12 is stored even if _maxValue is
  // 10.
  if (slider != nullptr && std::isfinite(value)) slider->*Field = value;
  return none();
}

// Setters write straight into the widget's fields, and get_Value and get_ValueUpdated read them
// back without clearing anything. A missing slider reads as 0 and not updated.
constexpr NativeEntry kSliderEntries[] = {
    KW_GUI_NATIVE("set_MinValue", { return setSliderValue<&kwGuiSliderWidget::_minValue>(call); }),
    KW_GUI_NATIVE("set_MaxValue", { return setSliderValue<&kwGuiSliderWidget::_maxValue>(call); }),
    KW_GUI_NATIVE("set_Value", { return setSliderValue<&kwGuiSliderWidget::_value>(call); }),
    KW_GUI_NATIVE("get_Value", {
      const kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call);
      return DotNet::returnFloat(result, slider != nullptr ? slider->_value : 0.0f);
    }),
    KW_GUI_NATIVE("get_ValueUpdated", {
      const kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call);
      return DotNet::returnBool(result, slider != nullptr && slider->_valueUpdated);
    }),
    KW_GUI_NATIVE("set_Vertical", {
      if (kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call)) slider->_vertical = boolOf(call, 1);
      return none();
    }),
    KW_GUI_NATIVE("set_AllowInput", {
      if (kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call)) slider->_allowInput = boolOf(call, 1);
      return none();
    }),
    KW_GUI_NATIVE("set_DrawText", {
      if (kwGuiSliderWidget* slider = thisOf<kwGuiSliderWidget>(call)) {
        ScriptText text(call, 1);
        slider->_drawText = Core::kwStringRef(text.c_str());
      }
      return none();
    }),
    KW_GUI_NATIVE("setMin", { return setCorner<kwGuiSliderWidget>(call, false); }),
    KW_GUI_NATIVE("setMax", { return setCorner<kwGuiSliderWidget>(call, true); }),
};

#undef KW_GUI_NATIVE

// Each table pairs the name of a binding class with its entries. Box, sprite and text widgets
// offer no natives of their own but still have a table, because their registration below names
// one.
KW_BINDING_EMPTY_NATIVE_TABLE(kBoxNatives, "kwGuiBoxWidgetBinding");
KW_BINDING_NATIVE_TABLE(kButtonNatives, "kwGuiButtonWidgetBinding", kButtonEntries);
KW_BINDING_NATIVE_TABLE(kContextNatives, "kwGuiContextBinding", kContextEntries);
KW_BINDING_NATIVE_TABLE(kCheckboxNatives, "kwGuiMenuCheckboxWidgetBinding", kCheckboxEntries);
KW_BINDING_NATIVE_TABLE(kOptionNatives, "kwGuiMenuOptionWidgetBinding", kOptionEntries);
KW_BINDING_NATIVE_TABLE(kRadioNatives, "kwGuiMenuRadioWidgetBinding", kRadioEntries);
KW_BINDING_NATIVE_TABLE(kMenuSliderNatives, "kwGuiMenuSliderWidgetBinding", kMenuSliderEntries);
KW_BINDING_NATIVE_TABLE(kPopupNatives, "kwGuiPopupWidgetBinding", kPopupEntries);
KW_BINDING_NATIVE_TABLE(kSliderNatives, "kwGuiSliderWidgetBinding", kSliderEntries);
KW_BINDING_EMPTY_NATIVE_TABLE(kSpriteNatives, "kwGuiSpriteWidgetBinding");
KW_BINDING_EMPTY_NATIVE_TABLE(kTextNatives, "kwGuiTextWidgetBinding");

}  // namespace

using namespace Core;
// Each registration ties three things together: the binding class, its native table and the engine
// class it stands for. A new widget class for scripts needs all three, plus its two entries in
// kwRegisterGuiClasses.
KW_REGISTER_CLASS(kwGuiBoxWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kBoxNatives),
                  KW_BINDING_BINDS(kwGuiBoxWidget, kwGuiBoxWidgetBinding))
KW_REGISTER_CLASS(kwGuiButtonWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kButtonNatives),
                  KW_BINDING_BINDS(kwGuiButtonWidget, kwGuiButtonWidgetBinding))
KW_REGISTER_CLASS(kwGuiContextBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kContextNatives),
                  KW_BINDING_BINDS(kwGuiContext, kwGuiContextBinding))
KW_REGISTER_CLASS(kwGuiMenuCheckboxWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kCheckboxNatives),
                  KW_BINDING_BINDS(kwGuiMenuCheckboxWidget, kwGuiMenuCheckboxWidgetBinding))
KW_REGISTER_CLASS(kwGuiMenuOptionWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kOptionNatives),
                  KW_BINDING_BINDS(kwGuiMenuOptionWidget, kwGuiMenuOptionWidgetBinding))
KW_REGISTER_CLASS(kwGuiMenuRadioWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kRadioNatives),
                  KW_BINDING_BINDS(kwGuiMenuRadioWidget, kwGuiMenuRadioWidgetBinding))
KW_REGISTER_CLASS(kwGuiMenuSliderWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kMenuSliderNatives),
                  KW_BINDING_BINDS(kwGuiMenuSliderWidget, kwGuiMenuSliderWidgetBinding))
KW_REGISTER_CLASS(kwGuiPopupWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kPopupNatives),
                  KW_BINDING_BINDS(kwGuiPopupWidget, kwGuiPopupWidgetBinding))
KW_REGISTER_CLASS(kwGuiSliderWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSliderNatives),
                  KW_BINDING_BINDS(kwGuiSliderWidget, kwGuiSliderWidgetBinding))
KW_REGISTER_CLASS(kwGuiSpriteWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kSpriteNatives),
                  KW_BINDING_BINDS(kwGuiSpriteWidget, kwGuiSpriteWidgetBinding))
KW_REGISTER_CLASS(kwGuiTextWidgetBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kTextNatives),
                  KW_BINDING_BINDS(kwGuiTextWidget, kwGuiTextWidgetBinding))

void kwRegisterGuiClasses() {
  GuiDisplayMode_getMetaEnum();
  // The loop body is empty on purpose: the work is done by the getClassMetaSafe calls that fill
  // the list. A braced list is evaluated from left to right, so the order written here is the
  // order of the calls, with the engine classes before the binding classes.
  for (Core::kwMetaObject* meta :
       {kwGuiContext::getClassMetaSafe(), kwGuiInput::getClassMetaSafe(), kwGuiInputDrag::getClassMetaSafe(),
        kwGuiWidget::getClassMetaSafe(), kwGuiWidgetList::getClassMetaSafe(), kwGuiBoxWidget::getClassMetaSafe(),
        kwGuiButtonWidget::getClassMetaSafe(), kwGuiMenuWidget::getClassMetaSafe(),
        kwGuiSliderWidget::getClassMetaSafe(), kwGuiSpriteWidget::getClassMetaSafe(),
        kwGuiTextWidget::getClassMetaSafe(), kwGuiMenuOptionWidget::getClassMetaSafe(),
        kwGuiMenuCheckboxWidget::getClassMetaSafe(), kwGuiMenuRadioWidget::getClassMetaSafe(),
        kwGuiMenuSliderWidget::getClassMetaSafe(), kwGuiPopupWidget::getClassMetaSafe(),
        kwGuiBoxWidgetBinding::getClassMetaSafe(), kwGuiButtonWidgetBinding::getClassMetaSafe(),
        kwGuiContextBinding::getClassMetaSafe(), kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe(),
        kwGuiMenuOptionWidgetBinding::getClassMetaSafe(), kwGuiMenuRadioWidgetBinding::getClassMetaSafe(),
        kwGuiMenuSliderWidgetBinding::getClassMetaSafe(), kwGuiPopupWidgetBinding::getClassMetaSafe(),
        kwGuiSliderWidgetBinding::getClassMetaSafe(), kwGuiSpriteWidgetBinding::getClassMetaSafe(),
        kwGuiTextWidgetBinding::getClassMetaSafe()}) {
    (void)meta;
  }
}

}  // namespace Gui
