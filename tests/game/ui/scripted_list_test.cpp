#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/utils/data_binding.h"
#include "core/utils/data_transform.h"
#include "tests/game/ui/list_fixture.h"
#include "tests/support/report_capture.h"
#include "ui/visual/trellis_2d_visuals.h"

// The scripted list: its layout, data bindings and activation, the touch
// state machine frame by frame, the scroll integrator and the scroll
// operations with their guards.

namespace {

using Strings = std::vector<std::string>;

// ---- Layout ----

TEST_F(ScriptedListTest, ALayoutHasOneSceneMoreThanFitsUnlessTheDataIsShort) {
  struct Case {
    int items;
    int visible;
    int scenes;
    bool shortList;
  };
  const Case cases[] = {{10, 3, 4, false}, {3, 3, 3, true}, {4, 3, 4, false}, {0, 3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    layOut(c.items, c.visible);
    EXPECT_EQ(sceneCount(), c.scenes);
    EXPECT_EQ(list->_count, c.scenes);
    EXPECT_EQ(list->_shortList, c.shortList);
    EXPECT_EQ(list->_currentFocus, 0);
    list->deactivate();
  }
}

TEST_F(ScriptedListTest, TheWindowIsTheVisibleItemsLessOneGapWithTheMarginsScaled) {
  list->_scissorLeft = 5.0f;
  list->_scissorRight = 7.0f;
  list->_scissorTop = 3.0f;
  list->_scissorBottom = 1.0f;
  layOut(10, 3, 10.0f);
  EXPECT_EQ(list->_spacing, 110.0f);
  EXPECT_EQ(list->_orientation, 0);
  EXPECT_FLOAT_EQ(list->_screenDimensions.x, (330.0f - 10.0f + 5.0f + 7.0f) * 2.0f);
  EXPECT_FLOAT_EQ(list->_screenDimensions.y, (50.0f + 3.0f + 1.0f) * 2.0f);
  // The template placed at (60, 80) pixels (its frame at (30, 40) design units).
  EXPECT_FLOAT_EQ(list->_screenTopLeft.x, 60.0f - 5.0f * 2.0f);
  EXPECT_FLOAT_EQ(list->_screenTopLeft.y, 80.0f - 3.0f * 2.0f);
  // The list scene took the frame's placement; the items their places along x.
  EXPECT_EQ(list->_listScene->_x, 30.0f);
  EXPECT_EQ(list->_listScene->_width, 500.0f);
  for (int i = 0; i < sceneCount(); ++i) {
    auto* scene = static_cast<TrellisScene*>(list->_listScene->_children->getAt(i));
    EXPECT_EQ(scene->_x, 110.0f * static_cast<float>(i));
    EXPECT_EQ(scene->_width, 100.0f);
    EXPECT_EQ(scene->_instanceOriginal, item);
  }
  EXPECT_FLOAT_EQ(list->getAbsolutePositionZ(), item->_box->_fullTransform.getTranslationVector().z);
  EXPECT_FLOAT_EQ(list->getDeviceAutoScaleRatioY(), 2.0f);
  // A second layout keeps the scenes and recomputes the rest.
  std::vector<TrellisVisual*> scenes;
  for (int i = 0; i < sceneCount(); ++i) scenes.push_back(list->_listScene->_children->getAt(i));
  list->createLayout(1, 20.0f, 2);
  ASSERT_EQ(sceneCount(), 4);
  for (int i = 0; i < sceneCount(); ++i) EXPECT_EQ(list->_listScene->_children->getAt(i), scenes[i]);
  EXPECT_EQ(list->_spacing, 70.0f);  // vertical: the height and the gap
  EXPECT_EQ(list->_count, 3);
  EXPECT_FLOAT_EQ(list->_screenDimensions.x, (100.0f + 5.0f + 7.0f) * 2.0f);
  EXPECT_FLOAT_EQ(list->_screenDimensions.y, (70.0f * 2.0f - 20.0f + 3.0f + 1.0f) * 2.0f);
}

TEST_F(ScriptedListTest, ALayoutRefusesANegativeCountAndNeedsATemplate) {
  items(10);
  list->setListContents(data);
  list->activate();
  Core::kwReportCapture capture;
  list->createLayout(0, 10.0f, -2);
  list->createLayout(0, std::numeric_limits<float>::quiet_NaN(), 3);
  EXPECT_EQ(capture.reports().size(), 2u);
  EXPECT_EQ(sceneCount(), 0);
  EXPECT_EQ(list->_spacing, 0.0f);
  Core::kwObjectReleaseAndClear(list->_templateScene);
  list->createLayout(0, 10.0f, 3);
  EXPECT_EQ(sceneCount(), 0);
}

// ---- Data bindings and activation ----

TEST_F(ScriptedListTest, BindingsNameTheVisualFieldByTheVisualsKind) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  auto* text = own(makeUi<Trellis2DText>());
  auto* sprite = own(makeUi<TrellisSprite>());
  auto* model = own(makeUi<TrellisVisual>());
  Core::kwHandle a, b, c;
  handles->add(a, text, Core::kwHandleName("menu.label"), false);
  handles->add(b, sprite, Core::kwHandleName("menu.icon"), false);
  handles->add(c, model, Core::kwHandleName("menu.model"), false);
  layOut(5);
  list->createDataBinding("_path", "menu", "label", "");
  list->createDataBinding("_path", "menu", "icon", nullptr);
  list->createDataBinding("_path", "menu", "model", "");         // no field for this kind
  list->createDataBinding("_path", "menu", "nothing", "");       // does not resolve
  list->createDataBinding("_path", nullptr, "label", "");        // "(null).label"
  list->createDataBinding("_path", "menu", "model", "_name");    // a field given
  ASSERT_NE(item->_dataBindingList, nullptr);
  ASSERT_EQ(item->_dataBindingList->getCount(), 3);
  EXPECT_EQ(list->_runtimeDataBinds->getCount(), 3);
  const char* expected[] = {"_text", "_material", "_name"};
  Core::kwObject* targets[] = {text, sprite, model};
  for (int i = 0; i < 3; ++i) {
    auto* binding = static_cast<Utils::kwDataBinding*>(item->_dataBindingList->getAt(i));
    EXPECT_STREQ(binding->_destination->_fieldName.c_str(), expected[i]);
    EXPECT_EQ(binding->_destination->_objectHandle.getObject(), targets[i]);
    EXPECT_STREQ(binding->_source->_fieldName.c_str(), "_dataBind");
    EXPECT_EQ(binding->_source->_objectHandle.getObject(), item);
    ASSERT_EQ(binding->_transformList->getCount(), 1);
    auto* accessor = dynamic_cast<Utils::kwDataTransformStringFieldAccessor*>(binding->_transformList->getAt(0));
    ASSERT_NE(accessor, nullptr);
    EXPECT_STREQ(accessor->_fieldName.c_str(), "_path");
  }
  // Deactivating takes the list's own bindings off the template again.
  Core::kwObjectAddRef(item->_dataBindingList->getAt(0));
  Core::kwObject* kept = item->_dataBindingList->getAt(0);
  list->deactivate();
  EXPECT_EQ(item->_dataBindingList->getCount(), 0);
  EXPECT_EQ(list->_runtimeDataBinds->getCount(), 0);
  Core::kwObjectRelease(kept);
}

TEST_F(ScriptedListTest, DeactivateAndActivateMakeAFreshListAndScene) {
  layOut(10);
  EXPECT_EQ(list->take(), (Strings{"init"}));
  TrellisList* firstList = list->_list;
  TrellisListScene* firstScene = list->_listScene;
  Core::kwObjectAddRef(firstScene);
  EXPECT_TRUE(list->_activated);
  EXPECT_GE(menuScene->_children->find(firstScene), 0);  // hung under the host, the frame's parent
  EXPECT_TRUE(list->_listScene->_hideEmptyScenes);
  EXPECT_EQ(list->_list->getLinkedListScene(), firstScene);
  // The list's first child is the system menu that holds the input focus.
  ASSERT_GE(list->_list->_children->getCount(), 1);
  auto* holder = dynamic_cast<TrellisMenu*>(list->_list->_children->getAt(0));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->_menuType, Trellis::eMT_System);
  list->deactivate();
  EXPECT_EQ(list->take(), (Strings{"uninit"}));
  EXPECT_FALSE(list->_activated);
  EXPECT_EQ(list->_list, nullptr);
  EXPECT_EQ(list->_listScene, nullptr);
  EXPECT_LT(menuScene->_children->find(firstScene), 0);
  Core::kwObjectRelease(firstScene);
  list->activate();
  EXPECT_EQ(list->take(), (Strings{"init"}));
  ASSERT_NE(list->_list, nullptr);
  ASSERT_NE(list->_listScene, nullptr);
  EXPECT_TRUE(list->_list->_linkedTrellisListScene.isNull());  // a new list (it may reuse the old one's memory)
  (void)firstList;
  EXPECT_EQ(sceneCount(), 0);  // the next layout makes the item scenes again
  list->setListContents(data);
  list->createLayout(0, 10.0f, 3);
  EXPECT_EQ(sceneCount(), 4);
  // Without a template activation stops before the callbacks.
  list->deactivate();
  list->take();
  Core::kwObjectReleaseAndClear(list->_templateScene);
  list->activate();
  EXPECT_TRUE(list->take().empty());
  EXPECT_TRUE(list->_activated);
}

TEST_F(ScriptedListTest, TheVisualOfADataIndexAndTheTemplatesCounterpart) {
  auto* label = own(makeUi<TrellisVisual>());
  label->_name = Core::kwStringRef("label");
  item->_children->append(label);
  item->linkChildren();
  layOut(10);
  // Each item scene is a copy of the template, with its own label.
  EXPECT_NE(list->getVisual("label", 0), nullptr);
  EXPECT_NE(list->getVisual("label", 0), label);
  EXPECT_NE(list->getVisual("label", 3), list->getVisual("label", 0));
  EXPECT_EQ(list->getVisual("label", 4), nullptr);
  EXPECT_EQ(list->getVisual("label", -1), nullptr);
  EXPECT_EQ(list->getVisual(nullptr, 0), nullptr);
  EXPECT_EQ(list->getVisual(), menuScene);
  // In a copy of the menu's scene the template's copy becomes the template.
  auto* copy = own(makeUi<TrellisScene>());
  Core::kwObjectAddRef(menuScene);
  copy->_instanceOriginal = menuScene;
  copy->initialize();
  TrellisVisual* counterpart = copy->getInstanceOf(item);
  ASSERT_NE(counterpart, nullptr);
  ASSERT_NE(counterpart, item);
  list->translateVisualToScene(copy);
  EXPECT_EQ(list->_templateScene, counterpart);
  list->translateVisualToScene(nullptr);
  EXPECT_EQ(list->_templateScene, counterpart);
}

// ---- Touches ----

TEST_F(ScriptedListTest, ATouchOutsideTheWindowOrBetweenItemsChangesNothing) {
  layOut(10);
  list->take();
  clickable(true);
  const Math::kwVec2f between(270.0f, 130.0f);  // item 0 ends at 260, item 1 starts at 280
  const Math::kwVec2f outside(1500.0f, 130.0f);
  for (const Math::kwVec2f& at : {between, outside}) {
    frameWith(at, true);
    EXPECT_EQ(list->_inputState, Wyl3TrellisScriptedList::kIdle);
    frameWith(at, false);
  }
  EXPECT_TRUE(list->take().empty());
  ListTestInput::pointer() = between;
  EXPECT_FALSE(list->isMouseInside());
  ListTestInput::pointer() = centreOf(2);
  ListTestInput::down() = false;
  EXPECT_TRUE(list->isMouseInside());  // resting over an item, no touch
}

TEST_F(ScriptedListTest, TouchesFrameByFrame) {
  struct Frame {
    float dx;       // pointer offset from the start point
    bool down;
    bool clickable;
    Strings log;
    int state;
  };
  // Each script starts at the centre of item 1.
  struct Script {
    const char* what;
    bool shortList;
    std::vector<Frame> frames;
  };
  const Script scripts[] = {
      {"a tap",
       false,
       {{0, true, true, {"down 1", "held 1"}, Wyl3TrellisScriptedList::kClicked},
        {0, false, true, {"held 1", "release", "click 1"}, Wyl3TrellisScriptedList::kIdle}}},
      {"20 pixels is not yet a drag (buffer 10 at scale 2), 21 is",
       false,
       {{0, true, true, {"down 1", "held 1"}, Wyl3TrellisScriptedList::kClicked},
        {-20, true, true, {"held 1"}, Wyl3TrellisScriptedList::kClicked},
        {-21, true, true, {"held 1", "drag"}, Wyl3TrellisScriptedList::kDragging},
        {-60, true, true, {}, Wyl3TrellisScriptedList::kDragging},
        {-60, false, true, {"release"}, Wyl3TrellisScriptedList::kIdle}}},
      {"a release that is not clickable this frame gives no click",
       false,
       {{0, true, true, {"down 1", "held 1"}, Wyl3TrellisScriptedList::kClicked},
        {0, false, false, {"held 1", "release"}, Wyl3TrellisScriptedList::kIdle}}},
      {"a touch on a list that is not clickable starts nothing",
       false,
       {{0, true, false, {}, Wyl3TrellisScriptedList::kIdle}}},
      {"a short list never drags: its release clicks where the finger is",
       true,
       {{0, true, true, {"down 1", "held 1"}, Wyl3TrellisScriptedList::kClicked},
        {220, true, true, {"held 2"}, Wyl3TrellisScriptedList::kClicked},
        {220, false, true, {"held 2", "release", "click 2"}, Wyl3TrellisScriptedList::kIdle}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    layOut(script.shortList ? 3 : 10);
    list->take();
    const Math::kwVec2f start = centreOf(1);
    int n = 0;
    for (const Frame& f : script.frames) {
      SCOPED_TRACE(n++);
      clickable(f.clickable);
      frameWith(Math::kwVec2f(start.x + f.dx, start.y), f.down);
      EXPECT_EQ(list->take(), f.log);
      EXPECT_EQ(list->_inputState, f.state);
    }
    list->deactivate();
    list->take();
    list->_inputState = Wyl3TrellisScriptedList::kIdle;
  }
}

TEST_F(ScriptedListTest, DraggingSetsTheSpeedFromTheFingerAndTheListCoastsAfterwards) {
  layOut(10);
  list->take();
  clickable(true);
  ui->_frameDelta = 0.1f;
  const Math::kwVec2f start = centreOf(1);
  frameWith(start, true);
  frameWith(Math::kwVec2f(start.x - 30.0f, start.y), true);  // a drag now
  frameWith(Math::kwVec2f(start.x - 50.0f, start.y), true);  // 20 pixels left in 0.1 s at scale 2
  EXPECT_FLOAT_EQ(list->_scrollSpeed, 20.0f / 2.0f / 0.1f);
  // A step of 0 keeps the speed.
  ui->_frameDelta = 0.0f;
  frameWith(Math::kwVec2f(start.x - 90.0f, start.y), true);
  EXPECT_FLOAT_EQ(list->_scrollSpeed, 100.0f);
  ui->_frameDelta = 0.1f;
  frameWith(Math::kwVec2f(start.x - 90.0f, start.y), false);
  EXPECT_EQ(list->_inputState, Wyl3TrellisScriptedList::kIdle);
  // The release keeps it; the same frame's scroll step, idle again, damps
  // it by 5 x 0.1.
  EXPECT_FLOAT_EQ(list->_scrollSpeed, 99.5f);
  // Idle, the damping stops it after |v| / damping seconds: 100 / 5 = 20 s.
  list->_dampAmount = 5.0f;
  int frames = 0;
  while (list->_scrollSpeed != 0.0f && frames < 1000) {
    list->update();
    ++frames;
  }
  EXPECT_NEAR((frames + 1) * 0.1f, 20.0f, 0.11f);
  // Coasting past the end holds the window at the last step.
  EXPECT_EQ(list->_currentFocus, 10 - 4);
  EXPECT_EQ(list->_scrollAmount, list->_spacing);
  EXPECT_FLOAT_EQ(list->getScrollBarPosition(), 1.0f);
}

TEST_F(ScriptedListTest, TheWindowStepsOneItemAFrameAndTheDataIndexFollows) {
  layOut(10);
  list->take();
  clickable(true);
  ui->_frameDelta = 0.1f;
  EXPECT_FLOAT_EQ(list->getScrollBarPosition(), 0.0f);
  list->setScrollSpeed(10000.0f);  // far more than one item a frame
  list->update();
  EXPECT_EQ(list->_currentFocus, 1);
  EXPECT_EQ(list->_list->_initialSelectedIndex, 1);
  EXPECT_EQ(list->_listScene->_offset, 1);
  EXPECT_GE(list->_scrollAmount, 0.0f);
  EXPECT_LE(list->_scrollAmount, list->_spacing);
  list->setScrollSpeed(0.0f);
  list->setLeftMostItem(2);
  list->update();
  EXPECT_EQ(list->_listScene->_offset, 2);
  EXPECT_EQ(list->_scrollAmount, 0.0f);
  // The scenes sit at spacing x i less the scroll amount.
  EXPECT_EQ(static_cast<TrellisVisual*>(list->_listScene->_children->getAt(3))->_x, 330.0f);
  menuScene->update();
  frameWith(centreOf(0), true);
  EXPECT_EQ(list->take(), (Strings{"down 2", "held 2"}));
  frameWith(centreOf(0), false);
  list->take();
  // Back to the start: speed towards it, held at 0.
  list->setScrollSpeed(-10000.0f);
  for (int i = 0; i < 5; ++i) list->update();
  EXPECT_EQ(list->_currentFocus, 0);
  EXPECT_EQ(list->_scrollAmount, 0.0f);
  EXPECT_LT(list->_scrollSpeed, 0.0f);  // the start does not clear the speed
}

// ---- Scroll operations ----

TEST_F(ScriptedListTest, TheScrollBarPositionSetsTheWindowInsideItsLastStep) {
  layOut(10);
  list->setScrollBarPosition(1.0f);
  EXPECT_EQ(list->_currentFocus, 6);
  EXPECT_NEAR(list->_scrollAmount, 0.993f * 110.0f, 1e-3f);
  list->setScrollBarPosition(-3.0f);
  EXPECT_EQ(list->_currentFocus, 0);
  EXPECT_EQ(list->_scrollAmount, 0.0f);
  list->setScrollBarPosition(0.5f);
  EXPECT_EQ(list->_currentFocus, 3);
  EXPECT_NEAR(list->_scrollAmount, 55.0f, 1e-3f);
  EXPECT_NEAR(list->getScrollBarPosition(), 0.5f, 1e-6f);
  // Not finite: refused, nothing changes.
  Core::kwReportCapture capture;
  list->setScrollBarPosition(std::numeric_limits<float>::quiet_NaN());
  list->setScrollSpeed(std::numeric_limits<float>::infinity());
  list->setSpacing(std::numeric_limits<float>::quiet_NaN());
  list->scrollToItem(3, std::numeric_limits<float>::infinity());
  EXPECT_EQ(capture.reports().size(), 4u);
  EXPECT_EQ(list->_currentFocus, 3);
  EXPECT_EQ(list->_scrollSpeed, 0.0f);
  EXPECT_EQ(list->_spacing, 110.0f);
}

TEST_F(ScriptedListTest, ScrollToItemGivesTheSpeedTheDampingStopsAtTheTarget) {
  layOut(10);
  list->_dampAmount = 5.0f;
  // Already there: no distance, no speed.
  list->scrollToItem(0, 2.0f);
  EXPECT_EQ(list->_scrollSpeed, 0.0f);
  // Far: the window jumps so that the coast of 2 s (5 x 2 x 2 / 2 = 10 units)
  // remains.
  list->scrollToItem(5, 2.0f);
  EXPECT_EQ(list->_currentFocus, 5);
  EXPECT_NEAR(list->_scrollAmount, -10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(list->_scrollSpeed, 10.0f);
  // Near: the speed is cut so that the coast covers exactly the distance.
  list->setLeftMostItem(0);
  list->_scrollAmount = 105.0f;  // 5 units short of item 1
  list->scrollToItem(1, 2.0f);
  EXPECT_EQ(list->_currentFocus, 0);
  EXPECT_NEAR(list->_scrollSpeed, 10.0f * std::sqrt(5.0f / 10.0f), 1e-4f);
  // Backwards: a negative speed.
  list->scrollToItem(0, 1.0f);
  EXPECT_LT(list->_scrollSpeed, 0.0f);
}

TEST_F(ScriptedListTest, SpacingZeroAndEmptyListsAreGuarded) {
  layOut(10);
  list->setSpacing(0.0f);
  EXPECT_EQ(list->getScrollBarPosition(), 0.0f);
  list->setScrollSpeed(100.0f);
  list->update();
  EXPECT_EQ(list->_scrollAmount, 0.0f);
  EXPECT_EQ(list->_currentFocus, 0);
  EXPECT_TRUE(std::isfinite(list->_scrollSpeed));
  list->scrollToItem(4, 1.0f);
  EXPECT_TRUE(std::isfinite(list->_scrollSpeed));
  EXPECT_TRUE(std::isfinite(list->_scrollAmount));
  // setSpacing sizes every item scene along the axis.
  list->setSpacing(120.0f);
  EXPECT_EQ(static_cast<TrellisVisual*>(list->_listScene->_children->getAt(2))->_width, 120.0f);
  // A list with no window to scroll through: the bar stays at 0.
  list->deactivate();
  layOut(2, 3);
  EXPECT_EQ(list->getScrollBarPosition(), 0.0f);
  list->setScrollBarPosition(1.0f);
  EXPECT_EQ(list->_currentFocus, 0);
}

}  // namespace
