/*
 * Calls the script natives by name through callNative() and compares their answers with what they
 * leave behind in the widgets, the context and its pooled texts and sprites. The first slot of a
 * call carries `this`, and the helpers insert it, so most tests list only the script's own
 * arguments. Path natives and direct calls on `gui` work on the same tree, which lets a test make
 * a widget one way and read it the other. Calls to frame() set the order: a widget that is not
 * asked for by path again is dropped, and the pools start a new cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/devtools/gui/gui_fixture.h"
#include "tests/framework/bindings/native_call.h"

// The script bindings: their natives by name, the path natives, the drawing
// natives, results written through references, and what scripts may pass
// (null or foreign `this`, non-finite numbers, texts of any length).

namespace Gui {
namespace {

using DotNet::DotNetData;

class Bindings : public GuiTest {
 protected:
  // The arguments are taken by value because `this` is inserted in front of them:
  // context("menu_Internal", {path}) calls the native with the slots {gui, path}.
  NativeAnswer context(const char* name, std::vector<DotNetData> arguments) {
    arguments.insert(arguments.begin(), objectSlot(gui));
    return callNative(kwGuiContextBinding::getClassMetaSafe(), name, std::move(arguments));
  }
  // The binding and the object are passed separately and not compared here, so the caller must
  // pair them.
  static NativeAnswer on(Core::kwMetaObject* binding, Core::kwObject* self, const char* name,
                         std::vector<DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(self));
    return callNative(binding, name, std::move(arguments));
  }
  // Taking a float turns literals such as bits(1) into 1.0f before they are stored, and lets NaN
  // and infinities through for the tests of non-finite input.
  static DotNetData bits(float value) {
    DotNetData slot;
    slot.setFloat(value);
    return slot;
  }
};

TEST_F(Bindings, EachBindingClassCarriesItsNativesInOrderAndIsBoundToItsClass) {
  struct Row {
    Core::kwMetaObject* binding;
    // Compared as a whole vector: a missing, extra or moved name fails, and an empty list demands
    // that the class has no natives.
    std::vector<std::string> natives;
  } rows[] = {
      {kwGuiBoxWidgetBinding::getClassMetaSafe(), {}},
      {kwGuiButtonWidgetBinding::getClassMetaSafe(), {"get_Clicked_Internal"}},
      {kwGuiContextBinding::getClassMetaSafe(),
       {"get_Instance_Internal", "menu_Internal", "menuCheckbox_Internal", "menuRadio_Internal", "menuSlider_Internal",
        "popup_Internal", "button_Internal", "slider_Internal", "drawText_Internal", "drawBox_Internal",
        "drawBox1_Internal", "drawTextBox_Internal"}},
      {kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe(), {"getClicked_Internal"}},
      {kwGuiMenuOptionWidgetBinding::getClassMetaSafe(), {"get_Clicked_Internal"}},
      {kwGuiMenuRadioWidgetBinding::getClassMetaSafe(), {"get_Clicked_Internal"}},
      {kwGuiMenuSliderWidgetBinding::getClassMetaSafe(), {"getClicked_Internal"}},
      {kwGuiPopupWidgetBinding::getClassMetaSafe(),
       {"set_AutoFreshen_Internal", "set_LifetimeInSeconds_Internal", "setMin_Internal", "setMax_Internal",
        "get_Closed_Internal", "get_ButtonClicked_Internal", "buttonClicked_Internal"}},
      {kwGuiSliderWidgetBinding::getClassMetaSafe(),
       {"set_MinValue_Internal", "set_MaxValue_Internal", "set_Value_Internal", "get_Value_Internal",
        "get_ValueUpdated_Internal", "set_Vertical_Internal", "set_AllowInput_Internal", "set_DrawText_Internal",
        "setMin_Internal", "setMax_Internal"}},
      {kwGuiSpriteWidgetBinding::getClassMetaSafe(), {}},
      {kwGuiTextWidgetBinding::getClassMetaSafe(), {}},
  };
  for (const Row& row : rows) {
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(row.binding, nullptr);
    EXPECT_EQ(nativeNames(row.binding), row.natives) << row.binding->getName().c_str();
  }
  const Core::kwMetaEnum* modes = GuiDisplayMode_getMetaEnum();
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->getCount(), 3);
  EXPECT_EQ(std::string(modes->getName(2).c_str()), "kGuiNothing");
  EXPECT_EQ(modes->getValue(2), 2);
}

// Plays a script's loop for eight frames: ask for the entry, update, read Clicked. The touch goes
// down in frame 3 and up in frame 4, and exactly one of the eight reads may be true.
TEST_F(Bindings, AMenuAskedEveryFrameReadsClickedOnceATapAndClosesItsColumns) {
  // Asking again each frame keeps the entry in the tree, which the raw pointer taken from the
  // first call relies on.
  const auto ask = [&]() {
    DotNetData entry = context("menu_Internal", {textSlot("Script/Act")}).result;
    return static_cast<kwGuiMenuOptionWidget*>(entry.getObject());
  };
  kwGuiMenuOptionWidget* entry = ask();
  ASSERT_NE(entry, nullptr);
  auto* column = static_cast<kwGuiMenuOptionWidget*>(gui->_rootWidget->getChild(0));
  // Opened by hand, in place of a tap on the column, so that the entry inside it can be reached.
  column->_open = true;
  int clicks = 0;
  for (int f = 0; f < 8; ++f) {
    // Taken anew each frame because the corners come from the latest update; before the first one
    // there is no layout to aim at, so the touch waits until frame 3.
    const Math::kwVec2f c = (entry->_min + entry->_max) * 0.5f;
    if (f == 3) touch(c.x, c.y, true);
    if (f == 4) touch(c.x, c.y, false);
    ask();
    frame();
    const NativeAnswer read = on(kwGuiMenuOptionWidgetBinding::getClassMetaSafe(), entry, "get_Clicked_Internal");
    EXPECT_EQ(read.code, 2);
    EXPECT_EQ(read.typeWord(), kBoolWord);
    if (read.result.getBool()) {
      ++clicks;
      EXPECT_FALSE(column->_open) << "closed in the frame it was read";
    }
    // Forced open through frame 3 so that the entry can be tapped. From frame 4 on nothing reopens
    // the column, so the closing done by the read stays visible to the check above.
    if (f < 4) column->_open = true;
  }
  EXPECT_EQ(clicks, 1);
}

// Three stages: each native makes its own class at a fresh path, then natives aimed at an existing
// option return it unchanged, then checkbox, slider and popup store their arguments in widgets of
// their own class.
TEST_F(Bindings, PathNativesMakeTheirClassesAndFindOthersUnchanged) {
  struct Native {
    const char* name;
    Core::kwMetaObject* made;
  } natives[] = {{"menu_Internal", kwGuiMenuOptionWidget::getClassMetaSafe()},
                 {"button_Internal", kwGuiButtonWidget::getClassMetaSafe()},
                 {"slider_Internal", kwGuiSliderWidget::getClassMetaSafe()}};
  for (const Native& n : natives) {
    const std::string path = std::string("Made/") + n.name;
    const NativeAnswer answer = context(n.name, {textSlot(path.c_str())});
    ASSERT_NE(answer.object(), nullptr) << n.name;
    EXPECT_EQ(answer.object()->getMeta(), n.made) << n.name;
  }
  kwGuiMenuOptionWidget* option = gui->menu("Other/Entry");
  // The natives hand back whatever stands at the path. The typed calls on the context differ:
  // gui->menuCheckbox() answers null when the widget there has another class.
  EXPECT_EQ(context("menuCheckbox_Internal", {textSlot("Other/Entry"), boolSlot(true)}).object(), option);
  EXPECT_EQ(context("menuRadio_Internal", {textSlot("Other\\Entry"), boolSlot(true)}).object(), option);
  EXPECT_EQ(context("menuSlider_Internal", {textSlot("Other/Entry"), bits(1), bits(1), bits(0), bits(2)}).object(),
            option);
  EXPECT_EQ(context("popup_Internal", {textSlot("Other/Entry"), textSlot("m"), textSlot("OK")}).object(), option);
  EXPECT_EQ(option->getMeta(), kwGuiMenuOptionWidget::getClassMetaSafe());
  // Their own classes take the values.
  auto* box = static_cast<kwGuiMenuCheckboxWidget*>(
      context("menuCheckbox_Internal", {textSlot("Opt/Box"), boolSlot(true)}).object());
  EXPECT_TRUE(box->_initialState);
  auto* slider = static_cast<kwGuiMenuSliderWidget*>(
      context("menuSlider_Internal", {textSlot("Opt/Value"), bits(0.5f), bits(0.25f), bits(0), bits(1)}).object());
  // The four numbers after the path are the initial value, the step, the minimum and the maximum,
  // here 0.5, 0.25, 0 and 1.
  EXPECT_EQ(slider->_initialValue, 0.5f);
  EXPECT_EQ(slider->_step, 0.25f);
  EXPECT_EQ(slider->_maxValue, 1.0f);
  // Each number is judged on its own: the three non-finite ones are passed over, while the finite
  // maximum 2 from the same call is stored.
  context("menuSlider_Internal", {textSlot("Opt/Value"), bits(std::nanf("")), bits(INFINITY), bits(-INFINITY), bits(2)});
  EXPECT_EQ(slider->_initialValue, 0.5f) << "non-finite numbers keep the value";
  EXPECT_EQ(slider->_step, 0.25f);
  EXPECT_EQ(slider->_minValue, 0.0f);
  EXPECT_EQ(slider->_maxValue, 2.0f);
  auto* popup = static_cast<kwGuiPopupWidget*>(
      context("popup_Internal", {textSlot("Pop"), textSlot("message"), textSlot("Yes, No")}).object());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(std::string(popup->_buttons.c_str()), "Yes, No");
  // A path of any length is cut.
  const std::string longPath = "L/" + std::string(4000, 'q');
  const kwGuiWidget* cut = static_cast<kwGuiWidget*>(context("menu_Internal", {textSlot(longPath.c_str())}).object());
  // The whole path is cut to 999 characters before it is split, so "L/" takes two and 997 remain
  // for the entry's text.
  EXPECT_EQ(std::string(cut->_text.c_str()).size(), 997u);
  EXPECT_EQ(context("get_Instance_Internal", {}).object(), gui);
}

TEST_F(Bindings, ATextBoxWithMinimumsZeroIsOneTextCell) {
  context("drawTextBox_Internal", {bits(10), bits(20), textSlot("Hello"), intSlot(1), intSlot(2), intSlot(3),
                                   intSlot(200), bits(0), bits(0)});
  ASSERT_EQ(gui->_spriteCount, 1);
  ASSERT_EQ(gui->_textCount, 1);
  const Render::kwSprite* b = sprite(0);
  EXPECT_EQ(b->_positions[0], Math::kwVec2f(10, 20));
  // The cell is the text with 5 on each side: the box starts at (10, 20), the text at (15, 25),
  // and the far corner lies w("Hello") + 10 to the right and fh() + 10 down.
  EXPECT_EQ(b->_positions[3], Math::kwVec2f(10 + w("Hello") + 10, 20 + fh() + 10));
  EXPECT_EQ(b->_colors[0], Math::kwVec4uc(1, 2, 3, 200));
  EXPECT_EQ(b->_depth, 0.5f);
  const Render::kwText* t = text(0);
  EXPECT_EQ(t->_position, Math::kwVec2f(15, 25));
  // Only the alpha, 200, comes from the box colour; the text itself is white. Its depth is 0.001
  // below the box's, so the two do not share one.
  EXPECT_EQ(t->_color, Math::kwVec4uc(255, 255, 255, 200));
  EXPECT_EQ(t->_depth, 0.499f);
  // Minimums beyond the cell win; colours are kept in bytes.
  context("drawTextBox_Internal", {bits(0), bits(0), textSlot("Hi"), intSlot(-5), intSlot(300), intSlot(3),
                                   intSlot(4), bits(500), bits(60)});
  EXPECT_EQ(sprite(1)->_positions[3], Math::kwVec2f(500, 60));
  // Out of range components are clamped, not wrapped: -5 becomes 0 and 300 becomes 255, where
  // wrapping would give 251 and 44.
  EXPECT_EQ(sprite(1)->_colors[0], Math::kwVec4uc(0, 255, 3, 4));
  context("drawText_Internal", {bits(3), bits(4), textSlot("plain"), intSlot(9), intSlot(8), intSlot(7), intSlot(6)});
  // Index 2 because no update has run yet: the two text boxes above queued a text and a sprite
  // each, and the counts run on.
  EXPECT_EQ(text(2)->_position, Math::kwVec2f(3, 4));
  EXPECT_EQ(text(2)->_color, Math::kwVec4uc(9, 8, 7, 6));
  context("drawBox_Internal", {bits(1), bits(2), bits(3), bits(4), intSlot(5), intSlot(6), intSlot(7), intSlot(8)});
  // The four numbers are two corners, not a corner and a size, which would have put this one at
  // (4, 6).
  EXPECT_EQ(sprite(2)->_positions[3], Math::kwVec2f(3, 4));
  // An image box needs an image.
  context("drawBox1_Internal", {bits(1), bits(2), bits(3), bits(4), objectSlot(gui)});
  // The context is a valid object but no image, so nothing is queued and the count stays at the
  // three boxes drawn so far.
  EXPECT_EQ(gui->_spriteCount, 3);
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  context("drawBox1_Internal", {bits(1), bits(2), bits(3), bits(4), objectSlot(image)});
  EXPECT_EQ(sprite(3)->getImage(), image);
  // The first update shows the sprite, the second finds it unused and lets go of the image. Only
  // then does the test give up its own reference.
  frame();
  frame();
  image->release();
}

TEST_F(Bindings, ResultsReachTheScriptThroughItsReferences) {
  auto* box = gui->menuCheckbox("Opt/Box", false);
  box->_clicked = true;
  // Stands for the script's variable. The reference slot points at this storage, so it must
  // outlive the call.
  DotNetData behind;
  behind.setBool(false);
  DotNetData reference;
  reference.setReference(&behind, behind.getType());
  NativeAnswer answer = on(kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe(), box, "getClicked_Internal", {reference});
  EXPECT_TRUE(answer.result.getBool());
  EXPECT_TRUE(behind.getBool()) << "inverted through the reference";
  // A plain value slot is left alone.
  answer = on(kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe(), box, "getClicked_Internal", {boolSlot(false)});
  // The click is still reported, so this read does not clear the flag, unlike Clicked on a menu
  // option.
  EXPECT_TRUE(answer.result.getBool());
  auto* slider = gui->menuSlider("Opt/Value", 0.75f, 0.25f, 0.0f, 1.0f);
  frame();
  DotNetData value;
  value.setFloat(0.0f);
  DotNetData valueReference;
  valueReference.setReference(&value, value.getType());
  answer = on(kwGuiMenuSliderWidgetBinding::getClassMetaSafe(), slider, "getClicked_Internal", {valueReference});
  EXPECT_FALSE(answer.result.getBool());
  // The current value is written even though nothing was clicked: the variable goes from 0 to 0.75
  // while the answer is false.
  EXPECT_EQ(value.getFloat(), 0.75f);
}

// No update runs in this test, so the fields show just what the natives wrote.
TEST_F(Bindings, PopupAndSliderNativesSetTheirFieldsAndAnEmptyLabelIsNeverClicked) {
  kwGuiPopupWidget* popup = gui->popup("Pop", "m", "OK");
  Core::kwMetaObject* popups = kwGuiPopupWidgetBinding::getClassMetaSafe();
  EXPECT_FALSE(on(popups, popup, "buttonClicked_Internal", {textSlot("")}).result.getBool());
  on(popups, popup, "set_AutoFreshen_Internal", {boolSlot(false)});
  EXPECT_FALSE(popup->_autoFreshen);
  on(popups, popup, "set_LifetimeInSeconds_Internal", {bits(2.5f)});
  EXPECT_EQ(popup->_lifetimeInSeconds, 2.5f);
  // The order matters: the NaN call must not use up the one corner a popup accepts, so (10, 20)
  // still counts as the first and (30, 40) is ignored.
  on(popups, popup, "setMin_Internal", {bits(std::nanf("")), bits(1)});
  EXPECT_FALSE(popup->_userMin) << "a non-finite corner is not a corner";
  on(popups, popup, "setMin_Internal", {bits(10), bits(20)});
  on(popups, popup, "setMin_Internal", {bits(30), bits(40)});
  EXPECT_EQ(popup->_min, Math::kwVec2f(10, 20)) << "the first call only";
  popup->_buttonClicked = Core::kwStringRef("OK");
  EXPECT_TRUE(on(popups, popup, "buttonClicked_Internal", {textSlot("OK")}).result.getBool());
  // Labels are compared with their case.
  EXPECT_FALSE(on(popups, popup, "buttonClicked_Internal", {textSlot("ok")}).result.getBool());
  EXPECT_EQ(std::string(on(popups, popup, "get_ButtonClicked_Internal").result.getString()), "OK");
  popup->_closed = true;
  EXPECT_TRUE(on(popups, popup, "get_Closed_Internal").result.getBool());

  auto* slider = static_cast<kwGuiSliderWidget*>(gui->addMenuWidget("S", kwGuiSliderWidget::getClassMetaSafe()));
  Core::kwMetaObject* sliders = kwGuiSliderWidgetBinding::getClassMetaSafe();
  // With the maximum at 8 the value 3 is in range, so the NaN and the infinity that follow have
  // something to spoil: the value must stay 3 and the minimum 0.
  on(sliders, slider, "set_MaxValue_Internal", {bits(8)});
  on(sliders, slider, "set_Value_Internal", {bits(3)});
  on(sliders, slider, "set_Value_Internal", {bits(std::nanf(""))});
  on(sliders, slider, "set_MinValue_Internal", {bits(INFINITY)});
  EXPECT_EQ(slider->_value, 3.0f);
  EXPECT_EQ(slider->_minValue, 0.0f);
  EXPECT_EQ(on(sliders, slider, "get_Value_Internal").result.getFloat(), 3.0f);
  on(sliders, slider, "set_Vertical_Internal", {boolSlot(true)});
  on(sliders, slider, "set_AllowInput_Internal", {boolSlot(false)});
  on(sliders, slider, "set_DrawText_Internal", {textSlot(std::string(2000, 'd').c_str())});
  EXPECT_TRUE(slider->_vertical);
  EXPECT_FALSE(slider->_allowInput);
  // Cut from 2000 to 999 characters, the same limit as for paths.
  EXPECT_EQ(std::string(slider->_drawText.c_str()).size(), 999u);
  on(sliders, slider, "setMin_Internal", {bits(1), bits(2)});
  // Unlike the popup, a slider takes each new corner, so (3, 4) replaces (1, 2).
  on(sliders, slider, "setMin_Internal", {bits(3), bits(4)});
  EXPECT_EQ(slider->_min, Math::kwVec2f(3, 4)) << "always stored";
  // Setting the value from a script, as done above, does not count as an update of it.
  EXPECT_FALSE(on(sliders, slider, "get_ValueUpdated_Internal").result.getBool());
}

// A script may keep an entry after the tree let it go: it is read without
// its parents, which are gone.
TEST_F(Bindings, AnEntryAScriptKeepsOutlivesItsColumns) {
  // Kept in a named local for the whole test, because its result slot plays the script's hold on
  // the entry once the tree has let go.
  NativeAnswer kept = context("menu_Internal", {textSlot("Gone/Column/Entry")});
  auto* entry = static_cast<kwGuiMenuOptionWidget*>(kept.object());
  ASSERT_NE(entry, nullptr);
  // Spends the request made by the call above; the two updates further down find the path not
  // asked for, and the columns go.
  frame();
  entry->_clicked = true;  // chosen in the last update it had
  frame();
  frame();
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 0);
  // Reading Clicked closes the columns above an entry, so the link to them has to be cleared
  // before they are gone.
  EXPECT_EQ(entry->_parent, nullptr);
  const NativeAnswer read = on(kwGuiMenuOptionWidgetBinding::getClassMetaSafe(), entry, "get_Clicked_Internal");
  EXPECT_TRUE(read.result.getBool());
  // The first read took the click, so a second one finds nothing.
  EXPECT_FALSE(on(kwGuiMenuOptionWidgetBinding::getClassMetaSafe(), entry, "get_Clicked_Internal").result.getBool());
}

// Every native, with `this` null, of another class or a plain number,
// answers its neutral result or does nothing.
TEST_F(Bindings, NativesCheckTheirThisAndGiveTheNeutralResult) {
  Core::kwMetaObject* bindings[] = {
      kwGuiBoxWidgetBinding::getClassMetaSafe(),         kwGuiButtonWidgetBinding::getClassMetaSafe(),
      kwGuiContextBinding::getClassMetaSafe(),           kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe(),
      kwGuiMenuOptionWidgetBinding::getClassMetaSafe(),  kwGuiMenuRadioWidgetBinding::getClassMetaSafe(),
      kwGuiMenuSliderWidgetBinding::getClassMetaSafe(),  kwGuiPopupWidgetBinding::getClassMetaSafe(),
      kwGuiSliderWidgetBinding::getClassMetaSafe(),      kwGuiSpriteWidgetBinding::getClassMetaSafe(),
      kwGuiTextWidgetBinding::getClassMetaSafe()};
  auto* stranger = static_cast<kwGuiWidget*>(kwGuiWidget::getClassMetaSafe()->createInstance(nullptr));
  for (Core::kwMetaObject* binding : bindings) {
    for (const std::string& name : nativeNames(binding)) {
      // Left out because its job is to hand out the context, so no neutral answer is expected of
      // it.
      if (name == "get_Instance_Internal") continue;
      // In order: an empty slot, a null object, a live object of the base widget class, and a
      // number that must not be taken for a pointer.
      const std::vector<DotNetData> selves[] = {{DotNetData()}, {objectSlot(nullptr)}, {objectSlot(stranger)},
                                                {intSlot(0x1000)}};
      for (const std::vector<DotNetData>& self : selves) {
        std::vector<DotNetData> slots = self;
        // Nine is what drawTextBox_Internal takes after `this`. With a usable path in each slot, a
        // native that went ahead without checking would leave a widget, a text or a sprite for the
        // counts below to find.
        for (int i = 0; i < 9; ++i) slots.push_back(textSlot("Probe/Path"));
        expectNeutral(callNative(binding, name.c_str(), slots), name);
      }
    }
  }
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0) << "nothing made";
  EXPECT_EQ(gui->_textCount + gui->_spriteCount, 0) << "nothing drawn";
  stranger->release();
}

}  // namespace
}  // namespace Gui
