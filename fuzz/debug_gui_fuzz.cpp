// libFuzzer target: the debug GUI driven by bytes. The input is a list of
// operations, each a leading byte (its kind) and the bytes it reads: path
// calls of every widget kind (paths and texts of any length and bytes, cut
// where the input ends), popups with their button lists, direct texts,
// boxes and images at any float bits, touches down, up and moved anywhere,
// logical keys held and let go, results read (clicks taken with and without
// closing the menus, check states, slider values, popup choices) and GUI
// updates with any step; every 25th update a frame is rendered on the
// recording fake of OpenGL ES. At most 300 updates run; at the end the tree
// is emptied for the next input.
//
// Input: operation bytes (see `run`).
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/utils/frame_time.h"
#include "devtools/gui/gui_bindings.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_panels.h"
#include "devtools/gui/gui_widget.h"
#include "fuzz/render_fuzz_engine.h"
#include "gfx/display/input_context.h"
#include "gfx/display/input_device.h"
#include "gfx/image/image2.h"

namespace {

struct Engine {
  kwfuzz::RenderEngine render;
  Gui::kwGuiContext* gui = nullptr;
  Display::kwQuernInputContext* input = nullptr;
  Display::kwInputDevice* touch = nullptr;
  Utils::kwFrameTime* clock = nullptr;
  Gfx::kwImage2* image = nullptr;
};

Engine& engine() {
  static Engine e = [] {
    Engine made;
    kwfuzz::startEngine();
    Gfx::kwRegisterStartupGraphicsClasses();
    made.render = kwfuzz::makeRenderEngine(640, 480);
    if (made.render.context == nullptr) return made;
    made.render.context->setup();
    Gui::kwRegisterGuiClasses();
    made.input = static_cast<Display::kwQuernInputContext*>(
        Display::kwQuernInputContext::getClassMetaSafe()->createInstance(nullptr));
    if (made.input == nullptr || made.input->createDevices() != 0) return made;
    made.touch = Display::kwInputDevice::getCurrent();
    made.input->_keyboard = static_cast<Display::kwKeyboardInputDevice*>(
        Display::kwKeyboardInputDevice::getClassMetaSafe()->createInstance(nullptr));
    made.clock = static_cast<Utils::kwFrameTime*>(Utils::kwFrameTime::getClassMetaSafe()->createInstance(nullptr));
    made.image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
    if (made.image != nullptr) {
      made.image->_width = 4;
      made.image->_height = 3;
    }
    made.gui = Gui::kwGuiContext::getInstance();
    if (made.gui != nullptr) made.gui->init(made.input);
    return made;
  }();
  return e;
}

// Reads the input front to back; past its end every read gives zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool done() const { return _at >= _size; }
  uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
  float bits() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(byte()) << (8 * i);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
  }
  // A length (two bytes) and that many bytes, as text (no terminator
  // inside: the bytes stop at a zero).
  std::string text() {
    size_t length = byte();
    length |= static_cast<size_t>(byte()) << 8;
    std::string out;
    while (length-- > 0 && !done()) {
      const uint8_t c = byte();
      if (c != 0) out.push_back(static_cast<char>(c));
    }
    return out;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

Core::kwMetaObject* widgetClass(uint8_t which) {
  switch (which % 11) {
    case 0: return Gui::kwGuiWidget::getClassMetaSafe();
    case 1: return Gui::kwGuiBoxWidget::getClassMetaSafe();
    case 2: return Gui::kwGuiButtonWidget::getClassMetaSafe();
    case 3: return Gui::kwGuiMenuOptionWidget::getClassMetaSafe();
    case 4: return Gui::kwGuiMenuCheckboxWidget::getClassMetaSafe();
    case 5: return Gui::kwGuiMenuRadioWidget::getClassMetaSafe();
    case 6: return Gui::kwGuiMenuSliderWidget::getClassMetaSafe();
    case 7: return Gui::kwGuiSliderWidget::getClassMetaSafe();
    case 8: return Gui::kwGuiSpriteWidget::getClassMetaSafe();
    case 9: return Gui::kwGuiTextWidget::getClassMetaSafe();
    default: return Gui::kwGuiPopupWidget::getClassMetaSafe();
  }
}

// Reads every result a caller reads, on every widget of the tree.
void readResults(Gui::kwGuiWidget* widget, bool close) {
  for (int i = 0; i < widget->getChildCount(); ++i) {
    Gui::kwGuiWidget* child = widget->getChild(i);
    if (auto* option = dynamic_cast<Gui::kwGuiMenuOptionWidget*>(child)) option->get_Clicked(close);
    if (auto* box = dynamic_cast<Gui::kwGuiMenuCheckboxWidget*>(child)) {
      bool state = false;
      box->getClicked(state);
    }
    if (auto* slider = dynamic_cast<Gui::kwGuiMenuSliderWidget*>(child)) {
      float value = 0.0f;
      slider->getClicked(value);
    }
    if (auto* popup = dynamic_cast<Gui::kwGuiPopupWidget*>(child)) popup->buttonClicked(popup->_buttonClicked.c_str());
    readResults(child, close);
  }
}

void setTouch(Engine& e, bool down, float x, float y) {
  Core::kwFloatList& signals = *e.touch->_signals;
  Core::kwBoolList& changed = *e.touch->_signalsChanged;
  const float now = down ? 1.0f : 0.0f;
  changed[0] = signals[0] != now;
  changed[11] = signals[11] != x;
  changed[12] = signals[12] != y;
  signals[0] = now;
  signals[11] = x;
  signals[12] = y;
}

void run(Engine& e, Reader& in) {
  static const int kKeys[6] = {0x81, 0x83, 0x80, 0x82, 13, 27};
  Gui::kwGuiContext* gui = e.gui;
  int updates = 0;
  while (!in.done() && updates < 300) {
    const uint8_t op = in.byte();
    switch (op % 14) {
      case 0: gui->menu(in.text().c_str()); break;
      case 1: gui->menuCheckbox(in.text().c_str(), (in.byte() & 1) != 0); break;
      case 2: gui->menuRadio(in.text().c_str(), (in.byte() & 1) != 0); break;
      case 3: {
        const std::string path = in.text();
        const float v = in.bits(), step = in.bits(), lo = in.bits(), hi = in.bits();
        gui->menuSlider(path.c_str(), v, step, lo, hi);
        break;
      }
      case 4: {
        const std::string path = in.text();
        const std::string message = in.text();
        gui->popup(path.c_str(), message.c_str(), in.text().c_str());
        break;
      }
      case 5: {
        Core::kwMetaObject* meta = widgetClass(in.byte());
        const std::string separators = (in.byte() & 1) != 0 ? in.text() : std::string(Gui::kGuiSeparators);
        gui->addMenuWidget(in.text().c_str(), meta, separators.c_str());
        break;
      }
      case 6: {
        const float x = in.bits(), y = in.bits();
        const std::string s = in.text();
        const Math::kwVec4uc c(in.byte(), in.byte(), in.byte(), in.byte());
        const float depth = in.bits(), scale = in.bits();
        gui->drawText(Math::kwVec2f(x, y), s.c_str(), c, depth, scale, in.byte() % 3);
        break;
      }
      case 7: {
        const Math::kwVec2f min(in.bits(), in.bits());
        const Math::kwVec2f max(in.bits(), in.bits());
        const Math::kwVec2f clipMin(in.bits(), in.bits());
        const Math::kwVec2f clipMax(in.bits(), in.bits());
        const float wrap = in.bits();
        const std::string s = in.text();
        gui->drawClippedText(min, s.c_str(), Math::kwVec4uc(1, 2, 3, 4), wrap, clipMin, clipMax, in.bits());
        break;
      }
      case 8: {
        const Math::kwVec2f min(in.bits(), in.bits());
        const Math::kwVec2f max(in.bits(), in.bits());
        if ((in.byte() & 1) != 0) {
          gui->drawImage(min, max, e.image, in.bits());
        } else {
          gui->drawBox(min, max, Math::kwVec4uc(in.byte(), in.byte(), in.byte(), in.byte()), in.bits());
        }
        break;
      }
      case 9: {
        // A touch: down or up, anywhere in (and around) the window.
        const bool down = (in.byte() & 1) != 0;
        const float x = static_cast<float>(in.byte()) * 3.0f - 40.0f;
        const float y = static_cast<float>(in.byte()) * 2.0f - 20.0f;
        setTouch(e, down, x, y);
        break;
      }
      case 10: {
        const uint8_t key = in.byte();
        (*e.input->_keyboard->_signals)[kKeys[key % 6]] = (key & 0x80) != 0 ? 1.0f : 0.0f;
        break;
      }
      case 11: readResults(gui->_rootWidget, (in.byte() & 1) != 0); break;
      case 12: {
        // A widget's own fields as a script or the live-edit tools set them.
        Gui::kwGuiWidget* widget = gui->addMenuWidget(in.text().c_str(), widgetClass(in.byte()));
        if (auto* slider = dynamic_cast<Gui::kwGuiSliderWidget*>(widget)) {
          slider->_minValue = in.bits();
          slider->_maxValue = in.bits();
          slider->_handleFraction = in.bits();
          slider->_vertical = (in.byte() & 1) != 0;
        } else if (auto* popup = dynamic_cast<Gui::kwGuiPopupWidget*>(widget)) {
          popup->_lifetimeInSeconds = in.bits();
          popup->setMin(Math::kwVec2f(in.bits(), in.bits()), false);
        } else if (auto* text = dynamic_cast<Gui::kwGuiTextWidget*>(widget)) {
          text->_string = Core::kwStringRef(in.text().c_str());
        } else if (auto* sprite = dynamic_cast<Gui::kwGuiSpriteWidget*>(widget)) {
          sprite->setImage((in.byte() & 1) != 0 ? e.image : nullptr);
        } else if (widget != nullptr && (in.byte() & 1) != 0) {
          gui->_focusWidget = widget;
        }
        break;
      }
      default: {
        e.clock->_secondsDelta = static_cast<float>(in.byte()) / 100.0f;
        gui->_guiDisplayMode = (op & 0x40) != 0 ? Gui::kGuiNothing : Gui::kGuiFull;
        gui->update(e.clock);
        if (++updates % 25 == 0) e.render.context->renderFrame();
        // As the input context's update: the touch's changes are over.
        for (int i = 0; i < e.touch->_signalsChanged->getCount(); ++i) (*e.touch->_signalsChanged)[i] = false;
        break;
      }
    }
  }
  // Two full updates without calls leave only the self-keeping popups;
  // then everything goes for the next input.
  e.clock->_secondsDelta = 1.0f / 30.0f;
  gui->_guiDisplayMode = Gui::kGuiFull;
  for (int i = 0; i < 2; ++i) gui->update(e.clock);
  e.render.context->renderFrame();
  gui->_focusWidget = nullptr;
  while (gui->_rootWidget->getChildCount() > 0) gui->_rootWidget->removeChild(gui->_rootWidget->getChildCount() - 1);
  gui->update(e.clock);
  gui->update(e.clock);
  setTouch(e, false, 0.0f, 0.0f);
  for (int key : kKeys) (*e.input->_keyboard->_signals)[key] = 0.0f;
  gui->_position = Math::kwVec2f(0.0f, 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.gui == nullptr || e.touch == nullptr || size > (1u << 16)) return 0;
  Reader in(data, size);
  run(e, in);
  return 0;
}
