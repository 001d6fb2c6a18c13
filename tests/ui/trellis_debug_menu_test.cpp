/*
 * Points bool, int, float and enum items at local variables, drives them through accept() and
 * changeValue(), and checks both the variable and the text the item shows for it. The variable is
 * the only copy of the value, so the tests write to it directly between calls and the item picks
 * the change up. The last test leaves variables aside and checks how a category saves its place
 * for its linked list scene.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_enum.h"
#include "tests/ui/ui_fixture.h"
#include "ui/functional/trellis_debug_menu.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/instance/trellis_enums.h"

// The debug menu's items over variables of the test.

namespace {

class DebugMenuItems : public UITest {
 protected:
  template <class T>
  Core::kwSmartPointer<T> item() {
    // The smart pointer holds a reference of its own, so the one that came with make() is given
    // back here; otherwise the item would outlive the test.
    Core::kwSmartPointer<T> made(make<T>());
    made->release();
    return made;
  }
  static std::string out(const TrellisDebugMenuItem* item) {
    const Core::kwStringRef text = item->getOutput();
    // Building a std::string from a null pointer is undefined, so a null text becomes "". A
    // comparison with "" therefore cannot tell a null text from an empty one.
    return text.c_str() != nullptr ? text.c_str() : "";
  }
};

TEST_F(DebugMenuItems, BoolItemsFlipAndShowTheirOutputTypesWord) {
  struct Case {
    bool value;
    bool negate;
    int type;
    const char* shown;
  };
  const Case cases[] = {
      {true, false, Trellis::kTrueFalse, "True"},  {false, false, Trellis::kTrueFalse, "False"},
      {true, true, Trellis::kOnOff, "Off"},        {false, true, Trellis::kOnOff, "On"},
      {true, false, Trellis::kEnabledDisabled, "Enabled"}, {false, false, Trellis::kEnabledDisabled, "Disabled"},
  };
  for (const Case& c : cases) {
    bool variable = c.value;
    auto b = item<TrellisDebugMenuItemBool>();
    b->_value = &variable;
    b->_negate = c.negate;
    b->_outputType = c.type;
    // _negate changes the word alone, not the variable: in the third row true is shown as "Off",
    // yet accept() still turns the variable from true to false.
    EXPECT_EQ(out(b.get()), c.shown);
    b->accept();
    EXPECT_EQ(variable, !c.value);
    // With two states a step in either direction is a flip, so this undoes the accept() above.
    b->changeValue(Trellis::kCyclePrev);
    EXPECT_EQ(variable, c.value);
  }
  // The output property reads the text and ignores writes.
  bool variable = true;
  auto b = item<TrellisDebugMenuItemBool>();
  b->_value = &variable;
  Core::kwMetaField* output = TrellisDebugMenuItemBool::getClassMetaSafe()->getMetaFieldByName("_output");
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(output->isPersistent());
  EXPECT_FALSE(TrellisDebugMenuItemBool::getClassMetaSafe()->getMetaFieldByName("_value")->isPersistent());
}

TEST_F(DebugMenuItems, IntItemsStepThenWrapOrClamp) {
  struct Case {
    int wrap;
    int start;
    int direction;
    int after;
  };
  // Wrapping jumps to the opposite limit and drops the excess: 9 + 3 = 12 gives 0, not 1, and 0 -
  // 3 gives 10. Clamping stops at the limit that was passed.
  const Case cases[] = {
      {Trellis::kWrap, 9, Trellis::kCycleNext, 0},   // 12 is above the maximum
      {Trellis::kWrap, 0, Trellis::kCyclePrev, 10},  // -3 is below the minimum
      {Trellis::kWrap, 3, Trellis::kCycleNext, 6},
      {Trellis::kClamp, 9, Trellis::kCycleNext, 10},
      {Trellis::kClamp, 0, Trellis::kCyclePrev, 0},
  };
  for (const Case& c : cases) {
    int variable = c.start;
    auto i = item<TrellisDebugMenuItemInt>();
    i->setup("count", &variable, 0, 10, 3, c.wrap);
    EXPECT_EQ(variable, c.start);
    i->changeValue(c.direction);
    EXPECT_EQ(variable, c.after) << c.wrap << " " << c.start;
    EXPECT_EQ(out(i.get()), std::to_string(c.after));
  }
  // Near the int limits the step never overflows.
  int big = INT_MAX - 1;
  auto i = item<TrellisDebugMenuItemInt>();
  i->setup("big", &big, INT_MIN, INT_MAX, 5, Trellis::kWrap);
  i->changeValue(Trellis::kCycleNext);
  EXPECT_EQ(big, INT_MIN);
  i->changeValue(Trellis::kCyclePrev);
  EXPECT_EQ(big, INT_MAX);
  i->_wrap = Trellis::kClamp;
  i->changeValue(Trellis::kCycleNext);
  EXPECT_EQ(big, INT_MAX);
  // Set-up brings a value outside the limits in at once.
  int outside = 50;
  i->setup("outside", &outside, 0, 10, 1, Trellis::kClamp);
  EXPECT_EQ(outside, 10);
}

TEST_F(DebugMenuItems, FloatItemsClampAtSetUpAndShowTwoDecimals) {
  float variable = 5.0f;
  auto f = item<TrellisDebugMenuItemFloat>();
  // 5.0 is brought down to 1.0 here. The step of 0.25 is exact in binary, so 1.0 - 0.25 shows as
  // "0.75" and the exact comparisons below hold.
  f->setup("scale", &variable, 0.0f, 1.0f, 0.25f, Trellis::kClamp);
  EXPECT_EQ(variable, 1.0f);
  EXPECT_EQ(out(f.get()), "1.00");
  f->changeValue(Trellis::kCyclePrev);
  EXPECT_EQ(out(f.get()), "0.75");
  f->_wrap = Trellis::kWrap;
  variable = 1.0f;
  // 1.0 + 0.25 = 1.25 is above the maximum, so wrapping gives the minimum.
  f->changeValue(Trellis::kCycleNext);
  EXPECT_EQ(variable, 0.0f);
  // Values or limits that are not finite give the minimum.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    variable = bad;
    f->changeValue(Trellis::kCycleNext);
    EXPECT_EQ(variable, 0.0f);
    variable = 0.5f;
    // With an infinite maximum 0.5 + 0.25 would pass as in range; the expected 0.0 shows that the
    // limit itself is checked too.
    f->_max = bad;
    f->changeValue(Trellis::kCycleNext);
    EXPECT_EQ(variable, 0.0f);
    // Put back so that the next round starts with the variable as its only bad value.
    f->_max = 1.0f;
  }
}

TEST_F(DebugMenuItems, EnumItemsMoveThroughTheValuesAndStopAtTheEnds) {
  Core::kwMetaEnum* wrap = Trellis::getWrapTypeMetaEnum();  // kClamp 0, kWrap 1
  ASSERT_EQ(wrap->getCount(), 2);
  int variable = Trellis::kWrap;
  auto e = item<TrellisDebugMenuItemEnum>();
  e->setup("wrap", &variable, wrap);
  // Set-up looks the variable's value up in the enum to find its index; value and index happen to
  // be equal for both entries here.
  EXPECT_EQ(e->_index, 1);
  EXPECT_EQ(out(e.get()), "kWrap: 1");
  e->changeValue(Trellis::kCycleNext);  // at the last value
  EXPECT_EQ(variable, Trellis::kWrap);
  e->changeValue(Trellis::kCyclePrev);
  EXPECT_EQ(variable, Trellis::kClamp);
  e->changeValue(Trellis::kCyclePrev);
  EXPECT_EQ(e->_index, 0);
  // A value that is none of them: an empty name, then index 0 either way.
  variable = 7;
  e->setup("wrap", &variable, wrap);
  EXPECT_EQ(e->_index, -1);
  EXPECT_EQ(out(e.get()), ": 7");
  // A step back from -1 would give -2; instead the item starts again at index 0 and the variable
  // goes from 7 to 0.
  e->changeValue(Trellis::kCyclePrev);
  EXPECT_EQ(e->_index, 0);
  EXPECT_EQ(variable, 0);
  // An enum without values: shown with its value, never moves.
  Core::kwSmartPointer<Core::kwMetaEnum> empty(make<Core::kwMetaEnum>());
  empty->release();
  variable = 4;
  e->setup("empty", &variable, empty.get());
  e->changeValue(Trellis::kCycleNext);
  EXPECT_EQ(variable, 4);
  EXPECT_EQ(e->_index, -1);
  EXPECT_EQ(out(e.get()), ": 4");
}

TEST_F(DebugMenuItems, ItemsWithoutAVariableChangeNothingAndSayInvalidPointer) {
  auto b = item<TrellisDebugMenuItemBool>();
  auto i = item<TrellisDebugMenuItemInt>();
  auto f = item<TrellisDebugMenuItemFloat>();
  auto e = item<TrellisDebugMenuItemEnum>();
  // The items come straight from make(), with no set-up, and are called through the base class as
  // a menu would hold them.
  for (TrellisDebugMenuItem* it : {static_cast<TrellisDebugMenuItem*>(b.get()), static_cast<TrellisDebugMenuItem*>(i.get()),
                                   static_cast<TrellisDebugMenuItem*>(f.get()), static_cast<TrellisDebugMenuItem*>(e.get())}) {
    it->accept();
    it->changeValue(Trellis::kCycleNext);
    EXPECT_EQ(out(it), "Invalid Pointer") << it->getMeta()->getName().c_str();
  }
  // A valid enum does not make up for the null variable: the text is still the one for a missing
  // pointer.
  e->setup("none", nullptr, Trellis::getWrapTypeMetaEnum());
  e->changeValue(Trellis::kCycleNext);
  EXPECT_EQ(out(e.get()), "Invalid Pointer");
  // A category item: accepting reaches the debug menu, which shows nothing.
  auto c = item<TrellisDebugMenuItemCategory>();
  c->accept();
  EXPECT_EQ(out(c.get()), "");
  // No expectation follows; the call has only to return when a category is set.
  c->_categoryObject = make<TrellisDebugMenuCategory>();
  c->accept();
}

TEST_F(DebugMenuItems, ACategoryRestoresItsPlaceWhenItRegainsTheFocus) {
  Core::kwSmartPointer<TrellisDebugMenuCategory> category(make<TrellisDebugMenuCategory>());
  category->release();
  Core::kwSmartPointer<TrellisListScene> scene(make<TrellisListScene>());
  scene->release();
  // The link is a handle and does not keep the scene alive; the smart pointer above does that.
  category->_linkedTrellisListScene.assignObject(scene.get());
  category->_lastSelectedIndex = 3;
  category->_lastSceneFocusItem = 2;
  category->_lastSceneOffset = 5;
  // Losing the focus must leave the three saved numbers alone. Had it stored the present index, 0,
  // the gain below would bring back 0 instead of 3.
  category->onEvent(TrellisFunctionalEventLoseFocus::getClassMetaSafe());
  EXPECT_EQ(category->_selectedIndex, 0);
  category->onEvent(TrellisFunctionalEventGainFocus::getClassMetaSafe());
  EXPECT_EQ(category->_selectedIndex, 3);
  EXPECT_EQ(scene->_focusItemIndex, 2);
  EXPECT_EQ(scene->_offset, 5);
  category->createProxyChild();
  // Stops the test on any other count, since the next line reads entry 0 and casts it unchecked.
  ASSERT_EQ(category->_children->getCount(), 1);
  EXPECT_EQ(static_cast<TrellisMenu*>(category->_children->getAt(0))->_menuType, Trellis::eMT_Default);
}

}  // namespace
