/*
 * Plays a caller that asks for its menus again before every update, and checks the layout, open
 * state, focus and click results that follow. Touches and button signals are set first and reach
 * the GUI only when frame() runs, so a tap or a button press takes two frames, one down and one
 * up. Clicks are read right after the release frame. Expected positions are built from the
 * fixture's font measurements, while scrolling and pointer zones rely on its 1000 by 600 window.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/devtools/gui/gui_fixture.h"

// The menus: the bar and its columns, opening by tap and hover, leaves,
// check boxes, radio items and value sliders, navigation by the logical
// buttons and the scrolling of tall columns.

namespace Gui {
namespace {

// The entry pointers are null until the first step() and are assigned again by each ask().
class Menus : public GuiTest {
 protected:
  // The menus the "caller" asks for every frame.
  void ask() {
    file = gui->menu("File");
    open = gui->menu("File/Open");
    save = gui->menu("File/Save");
    edit = gui->menu("Edit");
    gui->menu("Edit/Copy");
  }
  // Asking comes before the update, so the frame works on the entries the caller wants now.
  void step() {
    ask();
    frame();
  }
  // A tap while the menus are asked for.
  void tapStep(float x, float y) {
    touch(x, y, true);
    step();
    touch(x, y, false);
    step();
  }
  // The centre is worked out once, before the press, so press and release land on the same point
  // even if the widget moves in between.
  void tapEntry(const kwGuiWidget* widget) {
    const Math::kwVec2f c = (widget->_min + widget->_max) * 0.5f;
    tapStep(c.x, c.y);
  }
  kwGuiMenuOptionWidget* file = nullptr;
  kwGuiMenuOptionWidget* open = nullptr;
  kwGuiMenuOptionWidget* save = nullptr;
  kwGuiMenuOptionWidget* edit = nullptr;
};

TEST_F(Menus, TheBarRunsAlongTheTopAndAColumnDropsBelowItsEntry) {
  step();
  EXPECT_TRUE(file->_isTopMenuBar);
  EXPECT_EQ(file->_min, Math::kwVec2f(0, 0));
  EXPECT_EQ(file->_max, Math::kwVec2f(w("File") + 10, fh() + 10));
  // Bar entries stand one unit apart, and a column starts one unit below the bar.
  EXPECT_EQ(edit->_min, Math::kwVec2f(file->_max.x + 1, 0));
  EXPECT_FALSE(file->_open);
  tapEntry(file);
  EXPECT_TRUE(file->_open);
  EXPECT_FALSE(open->_isTopMenuBar);
  EXPECT_EQ(open->_min, Math::kwVec2f(0, file->_max.y + 1));
  EXPECT_EQ(save->_min, Math::kwVec2f(0, open->_max.y)) << "stacked without gaps";
  EXPECT_FLOAT_EQ(open->_max.x - open->_min.x, std::max(open->getWidth(), save->getWidth())) << "one width";
  // Another bar entry tapped: the first closes, the second opens.
  tapEntry(edit);
  EXPECT_FALSE(file->_open);
  EXPECT_TRUE(edit->_open);
  // While a column is open, hovering over another bar entry opens it.
  moveTo(file->_min.x + 2, file->_min.y + 2);
  step();
  EXPECT_TRUE(file->_open);
  EXPECT_FALSE(edit->_open);
  // A tap on nothing closes it.
  tapStep(900, 500);
  EXPECT_FALSE(file->_open);
}

// The click appears on the release frame. get_Clicked(false) only reads it, while
// get_Clicked(true) also closes the column and clears the click, so the order of these reads
// matters.
TEST_F(Menus, ALeafIsClickedInOneFrameAndReadingItWithCloseMenusClosesTheChain) {
  step();
  tapEntry(file);
  const Math::kwVec2f c = (open->_min + open->_max) * 0.5f;
  touch(c.x, c.y, true);
  step();
  EXPECT_FALSE(open->_clicked) << "chosen on the release";
  EXPECT_TRUE(file->_open) << "the press inside its column keeps it open";
  touch(c.x, c.y, false);
  step();
  EXPECT_TRUE(open->_clicked);
  EXPECT_TRUE(open->get_Clicked(false));
  EXPECT_TRUE(file->_open) << "read without closing";
  EXPECT_TRUE(open->get_Clicked(true));
  EXPECT_FALSE(file->_open);
  EXPECT_FALSE(open->_clicked);
  step();
  EXPECT_FALSE(open->get_Clicked(false)) << "one frame only";
}

TEST_F(Menus, ACheckBoxTapInvertsTheCallersStateAndShowsTheMark) {
  bool state = false;
  kwGuiMenuCheckboxWidget* box = nullptr;
  const auto askBox = [&]() {
    ask();
    // Forcing the parent open on every frame shows the column without a tap on the bar.
    gui->menu("Opts")->_open = true;
    box = gui->menuCheckbox("Opts/Flag", state);
    frame();
  };
  askBox();
  askBox();
  // The width includes the mark's room although the state is still false, so checking the box does
  // not widen it.
  EXPECT_EQ(box->getWidth(), w("Flag") + 10 + w(" (X)"));
  const Math::kwVec2f c = (box->_min + box->_max) * 0.5f;
  touch(c.x, c.y, true);
  askBox();
  touch(c.x, c.y, false);
  askBox();
  bool given = false;
  EXPECT_TRUE(box->getClicked(given));
  EXPECT_TRUE(given);
  // The caller owns the state: it stores the inverted value, and the next askBox() hands it back
  // to the box.
  state = given;
  askBox();
  EXPECT_TRUE(box->_state);
  const int mark = findText("X");
  ASSERT_GE(mark, 0) << "the mark";
  // The X is a text of its own, apart from its parentheses: it starts one "(X)" width back from
  // the right edge, plus the width of "(".
  EXPECT_EQ(text(mark)->_position, Math::kwVec2f(box->_max.x - w("(X)") + w("("), box->_min.y + 5));
  bool again = true;
  EXPECT_FALSE(box->getClicked(again));
  EXPECT_TRUE(again) << "not clicked: the caller's state";
}

TEST_F(Menus, ChoosingARadioItemClearsItsSiblingsInTheSameFrame) {
  kwGuiMenuRadioWidget* radios[3] = {};
  const auto askRadios = [&]() {
    ask();
    kwGuiMenuOptionWidget* mode = gui->menu("Mode");
    mode->_open = true;
    radios[0] = gui->menuRadio("Mode/One", true);
    radios[1] = gui->menuRadio("Mode/Two", false);
    radios[2] = gui->menuRadio("Mode/Three", false);
    frame();
  };
  askRadios();
  askRadios();
  EXPECT_TRUE(radios[0]->_state);
  const Math::kwVec2f c = (radios[1]->_min + radios[1]->_max) * 0.5f;
  touch(c.x, c.y, true);
  askRadios();
  touch(c.x, c.y, false);
  askRadios();
  // The caller still passed true for One in this frame, so the states below show that the choice
  // made in the update wins over the arguments.
  EXPECT_TRUE(radios[1]->get_Clicked());
  EXPECT_TRUE(radios[1]->_state);
  EXPECT_FALSE(radios[0]->_state);
  EXPECT_FALSE(radios[2]->_state);
}

TEST_F(Menus, AValueSliderStepsWithinItsRangeAndShowsTwoDecimals) {
  kwGuiMenuSliderWidget* slider = nullptr;
  const auto askSlider = [&]() {
    ask();
    gui->menu("Tune")->_open = true;
    slider = gui->menuSlider("Tune/Level", 0.5f, 0.25f, 0.0f, 1.0f);
    frame();
  };
  askSlider();
  askSlider();
  EXPECT_EQ(slider->_value, 0.5f);
  EXPECT_GE(findText("0.50"), 0);
  EXPECT_FLOAT_EQ(slider->getWidth(), w("Level") + 10 + w(" <  >") + 4 * w("0"));
  // From 0.5 with a step of 0.25: 0.25, then 0, then -0.25 held at the minimum 0. The third tap
  // still reports a click. askSlider() passes 0.5 each time, yet the slider keeps its stepped
  // value.
  float expected[3] = {0.25f, 0.0f, 0.0f};
  for (float want : expected) {
    const Math::kwVec2f c = (slider->_leftArrowMin + slider->_leftArrowMax) * 0.5f;
    touch(c.x, c.y, true);
    askSlider();
    touch(c.x, c.y, false);
    askSlider();
    float value = -1.0f;
    EXPECT_TRUE(slider->getClicked(value));
    EXPECT_EQ(value, want);
    askSlider();
    EXPECT_FALSE(slider->getClicked(value)) << "one frame";
  }
  EXPECT_GE(findText("0.00"), 0);
  // The right arrow; non-finite values leave the slider as it is.
  const Math::kwVec2f r = (slider->_rightArrowMin + slider->_rightArrowMax) * 0.5f;
  touch(r.x, r.y, true);
  askSlider();
  touch(r.x, r.y, false);
  askSlider();
  EXPECT_EQ(slider->_value, 0.25f);
  gui->menuSlider("Tune/Level", std::nanf(""), INFINITY, -INFINITY, std::nanf(""));
  EXPECT_EQ(slider->_initialValue, 0.5f);
  EXPECT_EQ(slider->_step, 0.25f);
  EXPECT_EQ(slider->_minValue, 0.0f);
  EXPECT_EQ(slider->_maxValue, 1.0f);
}

TEST_F(Menus, TheLogicalButtonsGiveFocusOpenNavigateWrapAndGoBack) {
  step();
  // The pointer is parked away from the bar so that hovering does not interfere with the buttons.
  moveTo(900, 500);
  EXPECT_EQ(gui->_focusWidget, nullptr);
  hold(1, true);  // down
  step();
  EXPECT_EQ(gui->_focusWidget, file) << "the first press focuses the first bar entry";
  hold(1, false);
  step();
  EXPECT_TRUE(file->_open) << "down on a bar entry opens it";
  step();
  EXPECT_EQ(gui->_focusWidget, open) << "into the column";
  // One press spans two steps, and the entry's action comes with the release, as with the first
  // press above: focus on the way down, opening on the way up.
  const auto press = [&](int signal) {
    hold(signal, true);
    step();
    hold(signal, false);
    step();
  };
  press(1);
  EXPECT_EQ(gui->_focusWidget, save);
  press(1);
  EXPECT_EQ(gui->_focusWidget, open) << "down on the last entry wraps to the first";
  press(0);
  EXPECT_EQ(gui->_focusWidget, save) << "up on the first wraps to the last";
  press(5);  // accept
  EXPECT_TRUE(save->get_Clicked(true));
  EXPECT_FALSE(file->_open);
  // The read above closed the column after the update had run, so the focus moves up only in the
  // next one.
  step();
  EXPECT_EQ(gui->_focusWidget, file) << "the focus follows the closed column up";
  press(3);  // right along the bar
  EXPECT_EQ(gui->_focusWidget, edit);
  press(5);
  EXPECT_TRUE(edit->_open);
  step();
  press(2);  // left in a column goes back
  EXPECT_FALSE(edit->_open);
  step();
  EXPECT_EQ(gui->_focusWidget, edit);
  press(7);  // back at the top level
  EXPECT_EQ(gui->_focusWidget, nullptr);
}

// Focus steps among the entries of a level: a widget of another kind there
// (a popup on the root) is passed over.
TEST_F(Menus, FocusStepsOverWidgetsThatAreNoEntries) {
  const auto askAll = [&]() {
    file = gui->menu("File");
    gui->menu("File/Open");
    gui->popup("Note", "a popup between the bar's entries", "");
    edit = gui->menu("Edit");
    gui->menu("Edit/Copy");
    frame();
  };
  // (Away from the bar: a widget that is no entry among the bar's lets the
  // pointer open a bar entry by hovering.)
  moveTo(900, 590);
  askAll();
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 3);
  EXPECT_FALSE(file->_open);
  gui->_focusWidget = file;
  // Right from File skips the popup and reaches Edit; right from Edit wraps round to File.
  for (kwGuiWidget* expected : {static_cast<kwGuiWidget*>(edit), static_cast<kwGuiWidget*>(file)}) {
    hold(3, true);
    askAll();
    hold(3, false);
    askAll();
    EXPECT_EQ(gui->_focusWidget, expected);
  }
}

TEST_F(Menus, HoldingDownOnAFocusedColumnRepeatsAtFiveAndEveryOddCount) {
  for (int i = 0; i < 12; ++i) gui->menu(("Long/E" + std::to_string(i)).c_str());
  gui->menu("Long")->_open = true;
  frame();
  kwGuiWidget* column = gui->menu("Long");
  const auto askAll = [&]() {
    for (int i = 0; i < 12; ++i) gui->menu(("Long/E" + std::to_string(i)).c_str());
    frame();
  };
  askAll();
  moveTo(900, 500);
  gui->_focusWidget = column->getChild(0);
  hold(1, true);
  // Holds the focused child's index after each of nine held frames and the release frame, ten
  // values in all. The highest index is 4 of 12 entries, so wrapping plays no part.
  std::vector<int> at;
  for (int f = 1; f <= 9; ++f) {
    askAll();
    at.push_back(column->findChild(gui->_focusWidget));
  }
  hold(1, false);
  askAll();
  at.push_back(column->findChild(gui->_focusWidget));
  // Counts 5, 7 and 9 move it, and the release once more.
  EXPECT_EQ(at, (std::vector<int>{0, 0, 0, 0, 1, 1, 2, 2, 3, 4}));
}

TEST_F(Menus, ATallColumnScrollsHalfAScreenASecondInTheBottomFifth) {
  const auto askLong = [&]() {
    for (int i = 0; i < 40; ++i) gui->menu(("Long/Entry " + std::to_string(i)).c_str());
    frame();
  };
  kwGuiMenuOptionWidget* top = gui->menu("Long");
  askLong();
  const Math::kwVec2f c = (top->_min + top->_max) * 0.5f;
  touch(c.x, c.y, true);
  askLong();
  touch(c.x, c.y, false);
  askLong();
  askLong();
  ASSERT_TRUE(top->_open);
  const kwGuiWidget* first = top->getChild(0);
  EXPECT_FLOAT_EQ(top->getChild(39)->_max.y, top->_max.y + 1 + 40 * (fh() + 10)) << "past the window's 600";
  // The bottom fifth of the 600 high window starts at 480, so 590 lies inside it; a negative
  // scroll moves the column up.
  moveTo(first->_min.x + 5, 590);
  askLong();
  EXPECT_FLOAT_EQ(top->_scroll, -10.0f) << "300 units a second for 1/30 s";
  askLong();
  EXPECT_FLOAT_EQ(top->_scroll, -20.0f);
  // The layout trails the scroll by one frame: _scroll is already -20, but the entries were placed
  // with the -10 of the frame before.
  EXPECT_FLOAT_EQ(first->_min.y, top->_max.y + 1 - 10) << "the column follows the scroll";
  // 300 lies between the two scrolling zones, which end at 120 and begin at 480; the 50 used next
  // is in the top one.
  moveTo(first->_min.x + 5, 300);
  askLong();
  EXPECT_FLOAT_EQ(top->_scroll, -20.0f) << "the middle stands still";
  moveTo(first->_min.x + 5, 50);
  askLong();
  EXPECT_FLOAT_EQ(top->_scroll, -10.0f) << "back down in the top fifth";
  moveTo(950, 590);
  askLong();
  EXPECT_FLOAT_EQ(top->_scroll, -10.0f) << "outside the column";
}

}  // namespace
}  // namespace Gui
