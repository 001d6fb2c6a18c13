#include <cmath>
#include <string>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "tests/ui/ui_fixture.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/scripted/trellis_scripted_list.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"

// The scripted list's grid, recycling and scroll amounts, on native lists
// (the hooks' dispatch is the same as the button's).

namespace {

// A list that records its hooks.
class RecordingList : public TrellisScriptedList {
  KW_CLASS_MEMBERS(RecordingList, TrellisScriptedList, TrellisScriptedList, KW_NO_FIELDS)
  void onPress(int index) override { uiLog().push_back("press " + std::to_string(index)); }
  void onRelease(int index) override { uiLog().push_back("release " + std::to_string(index)); }
  void onClick(int index) override {
    uiLog().push_back("click " + std::to_string(index));
    TrellisScriptedList::onClick(index);
  }
  void onFocus(int index) override { uiLog().push_back("focus " + std::to_string(index)); }
  // As the scripts do: the layout is made when the list activates.
  void onInitialize() override { createLayout(Trellis::kVertical, 0, 8, 1, 4); }
};

}  // namespace

KW_REGISTER_CLASS(RecordingList, KW_NO_FIELDS)

namespace {

class TrellisScriptedListTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
    screen(1024, 768);
  }
  void TearDown() override {
    for (Core::kwObject* o : held) Core::kwObjectRelease(o);
    held.clear();
    UITest::TearDown();
  }
  // A list over count data items with a template of the size, hanging in
  // a frame under a container.
  TrellisScriptedList* list(int count, float width = 200.0f, float height = 100.0f) {
    auto* l = make<RecordingList>();
    held.push_back(l);
    auto* container = make<TrellisVisual>();
    auto* frame = make<TrellisVisual>();
    auto* item = make<TrellisScene>();
    item->_x = 20.0f, item->_y = 50.0f, item->_z = 0.0f;
    item->_width = width, item->_height = height;
    frame->_children->append(item);
    container->_children->append(frame);
    frame->linkChildren();
    container->linkChildren();
    held.push_back(container);
    frame->release();
    Core::kwObjectReplaceRef(l->_templateScene, item);
    l->_templateScene = item;
    item->release();
    auto* data = make<Core::kwObjectList>();
    for (int i = 0; i < count; ++i) {
      auto* v = make<TrellisVisual>();
      data->append(v);
      v->release();
    }
    l->setListContents(data);
    held.push_back(data);
    return l;
  }
  std::vector<Core::kwObject*> held;
};

// The grid of a vertical list of 10 items, one column, 4 rows, gap 8 and a
// template 100 high; the same list of 4 items is short.
TEST_F(TrellisScriptedListTest, LayoutBuildsTheGridWithASpareLine) {
  TrellisScriptedList* l = list(10);
  ASSERT_TRUE(l->createLayout(Trellis::kVertical, 0, 8, 1, 4));
  EXPECT_EQ(l->_spacing, 108);
  EXPECT_EQ(l->children(), 5);
  EXPECT_FALSE(l->_shortList);
  EXPECT_FLOAT_EQ(l->_scrollAmount, 107.99f);
  EXPECT_FALSE(l->_cycledOffset);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(l->_listScene->_children->getAt(i)->_y, 50.0f + 108.0f * static_cast<float>(i)) << i;
  }
  l->positionItems();
  EXPECT_NEAR(l->_listScene->_children->getAt(0)->_y, 50.0f - 0.01f, 1e-4f);
  EXPECT_NEAR(l->_listScene->_children->getAt(1)->_y, 50.0f + 108.0f - 0.01f, 1e-4f);

  TrellisScriptedList* shortList = list(4);
  ASSERT_TRUE(shortList->createLayout(Trellis::kVertical, 0, 8, 1, 4));
  EXPECT_TRUE(shortList->_shortList);
  EXPECT_FLOAT_EQ(shortList->_scrollAmount, 0.0f);
  EXPECT_TRUE(shortList->_cycledOffset);
}

// Counts or spacing of 0 or below leave the list without a layout; more
// item scenes than the budget are refused before anything is made; the
// update and hit tests do nothing then.
TEST_F(TrellisScriptedListTest, UnfitLayoutsAreRefused) {
  struct Case {
    const char* name;
    int gapY, xCount, yCount;
    float height;
  } cases[] = {
      {"no rows", 8, 1, 0, 100.0f},      {"negative columns", 8, -1, 4, 100.0f},
      {"no spacing", 0, 1, 4, 0.0f},     {"negative spacing", -200, 1, 4, 100.0f},
      {"past the budget", 0, 1, 5000, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrellisScriptedList* l = list(10, 200.0f, c.height);
    EXPECT_FALSE(l->createLayout(Trellis::kVertical, 0, c.gapY, c.xCount, c.yCount));
    EXPECT_FALSE(l->hasLayout());
    EXPECT_EQ(l->children(), 0);
    l->_activated = true;
    l->update();
    EXPECT_FALSE(l->isMouseInside());
    l->centerOnIndex(3);
    l->setTotalScrollAmount(100.0f);
    EXPECT_EQ(l->children(), 0);
  }
}

// The index and total scroll amounts: (index / perLine) x spacing; the
// total read back after a jump; centring puts the index's line in the
// middle; indices outside the data do nothing.
TEST_F(TrellisScriptedListTest, ScrollAmounts) {
  TrellisScriptedList* grid = list(20, 100.0f, 100.0f);
  ASSERT_TRUE(grid->createLayout(Trellis::kVertical, 0, 0, 2, 3));
  EXPECT_EQ(grid->_spacing, 100);
  EXPECT_FLOAT_EQ(grid->getIndexScrollAmount(5), 200.0f);

  TrellisScriptedList* l = list(20, 100.0f, 100.0f);
  ASSERT_TRUE(l->createLayout(Trellis::kVertical, 0, 0, 1, 5));
  EXPECT_EQ(l->children(), 6);
  for (float t : {50.0f, 250.0f, 730.0f}) {
    l->setTotalScrollAmount(t);
    EXPECT_NEAR(l->getTotalScrollAmount(), t, 1e-3f) << t;
  }
  for (int i : {3, 7}) {
    l->centerOnIndex(i);
    EXPECT_NEAR(l->getTotalScrollAmount(), 100.0f * static_cast<float>(i) - 200.0f, 1e-3f) << i;
  }
  const float before = l->getTotalScrollAmount();
  for (int i : {-1, 20, 1 << 30}) l->centerOnIndex(i);
  EXPECT_FLOAT_EQ(l->getTotalScrollAmount(), before);
  l->setTotalScrollAmount(std::nanf(""));
  EXPECT_FLOAT_EQ(l->getTotalScrollAmount(), before);
}

// A fling: setScrollSpeed(12) turns, at the next update's momentum step,
// into a speed of -12 + h (h the damping times the frame factor), which
// shrinks by h a frame and stops once at most h; a speed that is not a
// number is ignored.
TEST_F(TrellisScriptedListTest, FlingMomentum) {
  TrellisScriptedList* l = list(20, 100.0f, 100.0f);
  ASSERT_TRUE(l->createLayout(Trellis::kVertical, 0, 0, 1, 5));
  l->_activated = true;
  l->setScrollSpeed(std::nanf(""));
  EXPECT_FLOAT_EQ(l->_bufferedScrollSpeed, 0.0f);
  l->setScrollSpeed(12.0f);
  const float h = l->_dampAmount * l->frameFactor();
  l->update();
  EXPECT_NEAR(l->_scrollSpeed, -12.0f + h, 1e-4f);
  l->update();
  EXPECT_NEAR(l->_scrollSpeed, -12.0f + 2.0f * h, 1e-4f);
  for (int i = 0; i < 200; ++i) l->update();
  EXPECT_FLOAT_EQ(l->_scrollSpeed, 0.0f);
}

}  // namespace

namespace {

// The centre of item scene i on the screen.
Math::kwVec2f centreOf(TrellisScriptedList* l, int i) {
  TrellisVisual* item = l->_listScene->_children->getAt(i);
  return Math::kwVec2f(item->_box->_fullTransform.m[3][0] + 0.5f * item->_box->_width,
                       item->_box->_fullTransform.m[3][1] + 0.5f * item->_box->_height);
}

// Pointer paths over a registered list: a press and release on item 2
// gives press, release and click of offset + 2; a press that moves past
// the drag buffer releases at the drag's start and never clicks; a press
// inside the list on no item enters kClicked with no hook.
TEST_F(TrellisScriptedListTest, PressReleaseAndDrag) {
  TrellisScriptedList* l = list(10);
  ASSERT_TRUE(l->createLayout(Trellis::kVertical, 0, 8, 1, 4));
  l->_listScene->update();
  l->_activated = true;
  // The screen rectangle: the items' area.
  l->_screenTopLeft = Math::kwVec2f(-1000.0f, -1000.0f);
  l->_screenDimensions = Math::kwVec2f(3000.0f, 3000.0f);
  ui->addScriptedObject(l);
  const Math::kwVec2f at = centreOf(l, 2);
  uiLog().clear();
  TestInput::pointer() = at;
  TestInput::down() = true;
  frame();
  EXPECT_EQ(l->_inputState, Trellis::kClicked);
  TestInput::down() = false;
  frame();
  const int offset = l->_listScene->_offset;
  EXPECT_EQ(uiLog(), (std::vector<std::string>{"press " + std::to_string(offset + 2),
                                                "release " + std::to_string(offset + 2),
                                                "click " + std::to_string(offset + 2)}));
  EXPECT_EQ(l->_inputState, Trellis::kIdle);
  EXPECT_EQ(ui->getClicksHandled(), 1);

  // A drag: 30 units down, past the buffer of 10.
  uiLog().clear();
  TestInput::pointer() = at;
  TestInput::down() = true;
  frame();
  TestInput::pointer() = Math::kwVec2f(at.x, at.y + 30.0f);
  frame();
  EXPECT_EQ(l->_inputState, Trellis::kDragging);
  TestInput::down() = false;
  frame();
  EXPECT_EQ(uiLog(), (std::vector<std::string>{"press " + std::to_string(offset + 2),
                                                "release " + std::to_string(offset + 2)}));
  EXPECT_EQ(l->_inputState, Trellis::kIdle);

  // On no item: kClicked, index -1, no hook.
  uiLog().clear();
  TestInput::pointer() = Math::kwVec2f(-900.0f, -900.0f);
  TestInput::down() = true;
  frame();
  EXPECT_EQ(l->_inputState, Trellis::kClicked);
  EXPECT_EQ(l->_wasPressedIndex, -1);
  TestInput::down() = false;
  frame();
  EXPECT_TRUE(uiLog().empty());
  ui->removeScriptedObject(l);
}

// A list activates in a menu whose scene was opened before (the menu's
// widgets activate after its Open): the rows it makes then show the
// template's bar, opened, and the template's own bar is closed, so that
// nothing is drawn under the rows as they scroll. Deactivated, the list
// takes its rows away.
TEST_F(TrellisScriptedListTest, RowsMadeInAnOpenSceneAreOpenedAndTheTemplateIsNot) {
  TrellisScriptedList* l = list(10);
  TrellisScene* item = l->_templateScene;
  auto* bar = make<Trellis2DSprite>();
  item->_children->append(bar);
  item->linkChildren();
  bar->release();
  TrellisVisual* container = item->getParent()->getParent();
  container->open();
  ASSERT_TRUE(bar->_opened);
  l->activate();
  ASSERT_EQ(l->children(), 5);
  for (int i = 0; i < l->children(); ++i) {
    TrellisVisual* row = l->_listScene->_children->getAt(i);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->_children->getCount(), 1) << i;
    TrellisVisual* copy = row->_children->getAt(0);
    ASSERT_TRUE(copy != bar && copy->isOfType(Trellis2DSprite::getClassMetaSafe())) << i;
    EXPECT_TRUE(static_cast<Trellis2DSprite*>(copy)->_opened) << i;
  }
  EXPECT_FALSE(bar->_opened);
  EXPECT_GE(container->_children->find(l->_listScene), 0);
  l->deactivate();
  EXPECT_EQ(container->_children->find(l->_listScene), -1);
}

// The keys: a vertical list steps on up and down only, a horizontal one on
// left and right; the accept key clicks the selected index.
TEST_F(TrellisScriptedListTest, KeysStepAlongTheAxisOnly) {
  struct Case {
    int orientation;
    int button;
    bool steps;
  } cases[] = {
      {Trellis::kVertical, Trellis::kDown, true},     {Trellis::kVertical, Trellis::kKeyDown, true},
      {Trellis::kVertical, Trellis::kRight, false},   {Trellis::kVertical, Trellis::kKeyLeft, false},
      {Trellis::kHorizontal, Trellis::kRight, true},  {Trellis::kHorizontal, Trellis::kKeyRight, true},
      {Trellis::kHorizontal, Trellis::kDown, false},  {Trellis::kHorizontal, Trellis::kKeyUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + " button " + std::to_string(c.button));
    TrellisScriptedList* l = list(10, 100.0f, 100.0f);
    ASSERT_TRUE(l->createLayout(c.orientation, 8, 4));
    l->_listScene->update();
    l->_activated = true;
    l->_screenTopLeft = Math::kwVec2f(-1000.0f, -1000.0f);
    l->_screenDimensions = Math::kwVec2f(3000.0f, 3000.0f);
    ui->addScriptedObject(l);
    TestInput::down() = false;
    TestInput::pointer() = Math::kwVec2f(0.0f, 0.0f);
    uiLog().clear();
    TestInput::buttons().clear();
    TestInput::buttons().insert({c.button, l->_list->_playerInputType});
    frame();
    bool focused = false;
    for (const std::string& line : uiLog()) focused = focused || line.rfind("focus", 0) == 0;
    EXPECT_EQ(focused, c.steps);
    TestInput::buttons().clear();
    TestInput::buttons().insert({Trellis::kKeyA, l->_list->_playerInputType});
    uiLog().clear();
    frame();
    EXPECT_EQ(uiLog(), std::vector<std::string>{"click " + std::to_string(l->_list->_selectedIndex)});
    TestInput::buttons().clear();
    ui->removeScriptedObject(l);
  }
}

}  // namespace

// setFocusAnims: the template's events become gain and lose focus events
// whose sequences play the named animations on the template; a name that
// does not resolve leaves its sequence empty, and a list without a
// template builds nothing.
TEST_F(TrellisScriptedListTest, FocusAnimationsPlayOnTheTemplate) {
  auto* animation = make<TrellisAnimation>();
  held.push_back(animation);
  Core::kwHandleName name;
  ASSERT_EQ(name.setFromText(Core::kwStringRef("Focus.Glow")), 0);
  Core::kwHandle registered;
  Core::kwObjectHandleManager::getInstance()->add(registered, animation, name, false);

  TrellisScriptedList* l = list(4);
  TrellisVisualEventList* before = l->_templateScene->_events;
  l->setFocusAnims("Focus", "Glow", "Missing");
  TrellisVisualEventList* events = l->_templateScene->_events;
  ASSERT_NE(events, nullptr);
  EXPECT_NE(events, before);
  ASSERT_EQ(events->getCount(), 2);
  auto* gain = events->getAt(0);
  auto* lose = events->getAt(1);
  EXPECT_TRUE(gain->isOfType(TrellisVisualEventGainFocus::getClassMetaSafe()));
  EXPECT_TRUE(lose->isOfType(TrellisVisualEventLoseFocus::getClassMetaSafe()));
  ASSERT_NE(l->_actionSeqGainFocus, nullptr);
  ASSERT_NE(l->_actionSeqLoseFocus, nullptr);
  EXPECT_EQ(gain->_actionSequence.getObject(), l->_actionSeqGainFocus);
  ASSERT_NE(l->_actionSeqGainFocus->_actionEntryList, nullptr);
  ASSERT_EQ(l->_actionSeqGainFocus->_actionEntryList->getCount(), 1);
  auto* play = l->_actionSeqGainFocus->_actionEntryList->getAt(0)->_action;
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(play->isOfType(TrellisActionPlayAnimation::getClassMetaSafe()));
  EXPECT_EQ(static_cast<TrellisActionPlayAnimation*>(play)->_scene.getObject(), l->_templateScene);
  EXPECT_EQ(static_cast<TrellisActionPlayAnimation*>(play)->_anim.getObject(), animation);
  // "Focus.Missing" resolves to nothing: its event has no sequence.
  EXPECT_TRUE(lose->_actionSequence.isNull());
  EXPECT_EQ(l->_actionSeqLoseFocus->_actionEntryList, nullptr);

  // Called again, everything is replaced, and the old sequences go.
  TrellisActionSequence* oldGain = l->_actionSeqGainFocus;
  l->setFocusAnims("Focus", "Missing", "Glow");
  EXPECT_NE(l->_actionSeqGainFocus, oldGain);
  EXPECT_TRUE(l->_templateScene->_events->getAt(0)->_actionSequence.isNull());
  EXPECT_EQ(l->_templateScene->_events->getAt(1)->_actionSequence.getObject(), l->_actionSeqLoseFocus);

  auto* bare = make<RecordingList>();
  held.push_back(bare);
  bare->setFocusAnims("Focus", "Glow", "Glow");
  EXPECT_EQ(bare->_actionSeqGainFocus, nullptr);
  EXPECT_EQ(bare->_actionSeqLoseFocus, nullptr);
  Core::kwObjectHandleManager::getInstance()->removeObject(animation);
}
