/*
 * Checks how widgets live from frame to frame: a test asks for paths, runs frame(), and whatever
 * was not asked for is pruned with its subtree. Asking for the same path returns the same widget,
 * which is why pointers taken once are read after later frames. Touches are set before the frame
 * that handles them. The focus must never stay on a pruned widget, and the last tests follow where
 * it goes.
 */
#include <gtest/gtest.h>

#include "tests/devtools/gui/gui_fixture.h"

// The widget tree's pruning and focus, the box (layout, close tab, drag)
// and the button (stacking in a box, the click, the fade).

namespace Gui {
namespace {

kwGuiBoxWidget* askBox(kwGuiContext* gui, const char* path) {
  return static_cast<kwGuiBoxWidget*>(gui->addMenuWidget(path, kwGuiBoxWidget::getClassMetaSafe()));
}
kwGuiWidget* askPlain(kwGuiContext* gui, const char* path) {
  return gui->addMenuWidget(path, kwGuiWidget::getClassMetaSafe());
}

TEST_F(GuiTest, ABoxWithoutCornersIsFourTenthsOfItsParentCentred) {
  kwGuiBoxWidget* box = askBox(gui, "Box");
  frame();
  // The root is 1000 x 600, so four tenths are 400 x 240, and centring leaves 300 at the left and
  // 180 at the top.
  EXPECT_EQ(box->_min, Math::kwVec2f(300, 180));
  EXPECT_EQ(box->_max, Math::kwVec2f(700, 420));
  EXPECT_FLOAT_EQ(box->_depth, gui->_rootWidget->_depth - 0.001f);
  // Its background, title tab and close tab, with the title and "X".
  EXPECT_NE(findBox(box->_min, box->_max), nullptr);
  EXPECT_GE(findText("Box"), 0);
  EXPECT_GE(findText("X"), 0);
  // Corners given: kept whatever comes later.
  kwGuiBoxWidget* placed = askBox(gui, "Placed");
  placed->setMin(Math::kwVec2f(10, 20), false);
  placed->setMax(Math::kwVec2f(110, 220), false);
  placed->setMin(Math::kwVec2f(50, 50), true);
  askBox(gui, "Box");
  frame();
  EXPECT_EQ(placed->_min, Math::kwVec2f(10, 20));
  EXPECT_EQ(placed->_max, Math::kwVec2f(110, 220));
}

TEST_F(GuiTest, TheCloseTabClosesABoxWithoutStartingADrag) {
  kwGuiBoxWidget* box = askBox(gui, "Box");
  frame();
  Math::kwVec2f tabMin, tabMax;
  box->getCloseTab(tabMin, tabMax);
  EXPECT_EQ(tabMax - tabMin, gui->getTextCell("X"));
  EXPECT_EQ(tabMin, Math::kwVec2f(box->_max.x - 5.0f - gui->getTextCell("X").x, box->_min.y + 5.0f));
  // The tab lies inside the box, so this press could also start a drag; the tab has to take it
  // first.
  touch((tabMin.x + tabMax.x) * 0.5f, (tabMin.y + tabMax.y) * 0.5f, true);
  askBox(gui, "Box");
  frame();
  EXPECT_TRUE(box->_closed);
  EXPECT_FALSE(box->_userMoved);
  EXPECT_FALSE(box->_dragMove->_down);
  touch((tabMin.x + tabMax.x) * 0.5f, (tabMin.y + tabMax.y) * 0.5f, false);
  // Asking for a closed box again keeps it in the tree but does not open it.
  askBox(gui, "Box");
  frame();
  EXPECT_TRUE(box->_closed) << "stays closed";
}

TEST_F(GuiTest, ADraggedBoxStaysWhereTheDragLeftIt) {
  kwGuiBoxWidget* box = askBox(gui, "Box");
  frame();
  const Math::kwVec2f start = box->_min;
  // The point is inside the box, 300 to 700 by 180 to 420, and well away from the close tab at the
  // top right, so the press starts a drag.
  touch(500, 400, true);
  askBox(gui, "Box");
  frame();
  EXPECT_TRUE(box->_userMoved);
  EXPECT_TRUE(box->_dragMove->_down);
  moveTo(530, 390);
  askBox(gui, "Box");
  frame();
  touch(530, 390, false);
  askBox(gui, "Box");
  frame();
  EXPECT_FALSE(box->_dragMove->_down);
  // A box without given corners would be centred again by the layout. Once the user has moved it,
  // it must stay at (330, 170) in later frames with its size unchanged.
  for (int i = 0; i < 3; ++i) {
    askBox(gui, "Box");
    frame();
    EXPECT_EQ(box->_min, start + Math::kwVec2f(30, -10));
    EXPECT_EQ(box->_max - box->_min, Math::kwVec2f(400, 240));
  }
}

TEST_F(GuiTest, ButtonsInABoxFillItsInnerHeightThenStackFiveApart) {
  const float inner = 110.0f;
  kwGuiBoxWidget* box = askBox(gui, "Box");
  box->setMin(Math::kwVec2f(0, 0), false);
  // The title takes fh + 20 at the top and the margin 5 at the bottom, which leaves exactly inner
  // for the buttons.
  box->setMax(Math::kwVec2f(300, inner + fh() + 25.0f), false);
  kwGuiWidget* buttons[3];
  const char* paths[3] = {"Box/One", "Box/Two", "Box/Three"};
  for (int i = 0; i < 3; ++i) buttons[i] = gui->addMenuWidget(paths[i], kwGuiButtonWidget::getClassMetaSafe());
  frame();
  EXPECT_EQ(buttons[0]->_min, Math::kwVec2f(5, fh() + 20));
  EXPECT_FLOAT_EQ(buttons[0]->_max.x, 295);
  // Three buttons with two gaps of 5 share the 110: (110 - 10) / 3 = 33.333. Only the first has
  // this height; the others are a text row plus 10 and follow the button before them.
  EXPECT_NEAR(buttons[0]->_max.y - buttons[0]->_min.y, 33.333f, 1e-3f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_FLOAT_EQ(buttons[i]->_min.y, buttons[i - 1]->_max.y + 5.0f) << i;
    EXPECT_FLOAT_EQ(buttons[i]->_max.y - buttons[i]->_min.y, fh() + 10.0f) << i;
    EXPECT_EQ(buttons[i]->_min.x, 5.0f) << i;
    EXPECT_FLOAT_EQ(buttons[i]->_depth, box->_depth - 0.001f) << i;
  }
}

TEST_F(GuiTest, AButtonIsClickedInTheFrameOfThePressAndFadesToHover) {
  auto* button = static_cast<kwGuiButtonWidget*>(gui->addMenuWidget("Go", kwGuiButtonWidget::getClassMetaSafe()));
  button->setMin(Math::kwVec2f(100, 100), false);
  button->setMax(Math::kwVec2f(200, 150), false);
  // The colour fades over several frames, so it needs time to settle before it can be compared
  // exactly.
  for (int i = 0; i < 6; ++i) {
    gui->addMenuWidget("Go", kwGuiButtonWidget::getClassMetaSafe());
    frame();
  }
  EXPECT_EQ(button->_color, kGuiActiveColor) << "settled, the pointer away";
  moveTo(150, 120);
  for (int i = 0; i < 6; ++i) {
    gui->addMenuWidget("Go", kwGuiButtonWidget::getClassMetaSafe());
    frame();
    EXPECT_FALSE(button->_clicked);
  }
  EXPECT_EQ(button->_color, kGuiHoverColor) << "within 0.2 s of hovering";
  touch(150, 120, true);
  gui->addMenuWidget("Go", kwGuiButtonWidget::getClassMetaSafe());
  frame();
  EXPECT_TRUE(button->_clicked);
  // The touch is still down here, so a held press must not count as a second click.
  gui->addMenuWidget("Go", kwGuiButtonWidget::getClassMetaSafe());
  frame();
  EXPECT_FALSE(button->_clicked) << "the press is over";
  EXPECT_NE(findBox(Math::kwVec2f(100, 100), Math::kwVec2f(200, 150)), nullptr);
}

TEST_F(GuiTest, AStaleChildGoesWithItsChildren) {
  askPlain(gui, "P/A/A1/A2");
  askPlain(gui, "P/B");
  frame();
  kwGuiWidget* p = gui->_rootWidget->getChild(0);
  ASSERT_EQ(p->getChildCount(), 2);
  // Asking for P/B also keeps P, which lies on its path. A was not asked for and goes, taking A1
  // and A2 along.
  askPlain(gui, "P/B");
  frame();
  ASSERT_EQ(p->getChildCount(), 1);
  EXPECT_EQ(std::string(p->getChild(0)->_text.c_str()), "B");
}

TEST_F(GuiTest, FocusMovesToTheSiblingKeptBeforeOrToTheParent) {
  for (const char* path : {"P/A", "P/B", "P/C"}) askPlain(gui, path);
  frame();
  kwGuiWidget* p = gui->_rootWidget->getChild(0);
  kwGuiWidget* a = p->getChild(0);
  kwGuiWidget* b = p->getChild(1);
  // C will be pruned while it has the focus. A and B are both kept before it, and the nearer one,
  // B, gets the focus.
  gui->_focusWidget = p->getChild(2);
  askPlain(gui, "P/A");
  askPlain(gui, "P/B");
  frame();
  EXPECT_EQ(gui->_focusWidget, b);
  gui->_focusWidget = a;
  // Now A goes. B is kept but comes after it, so the focus moves up to P and not on to B.
  askPlain(gui, "P/B");
  frame();
  EXPECT_EQ(gui->_focusWidget, p) << "no child kept before it";
  // Nothing is asked for, so P is pruned too and its pointer is dead after this frame.
  frame();
  EXPECT_EQ(gui->_focusWidget, gui->_rootWidget) << "the parent itself went";
}

TEST_F(GuiTest, FocusInsideARemovedSubtreeMovesAsIfTheChildHadIt) {
  askPlain(gui, "P/A");
  askPlain(gui, "P/B/B1/B2");
  frame();
  kwGuiWidget* p = gui->_rootWidget->getChild(0);
  kwGuiWidget* a = p->getChild(0);
  kwGuiWidget* b2 = p->getChild(1)->getChild(0)->getChild(0);
  // The focus is two levels below B, the child that gets pruned. It must go to A, the sibling kept
  // before B, because everything under B goes too.
  gui->_focusWidget = b2;
  askPlain(gui, "P/A");
  frame();
  EXPECT_EQ(gui->_focusWidget, a);
  // The focus is sound: it survives further frames (a widget freed under
  // it would be read here).
  askPlain(gui, "P/A");
  frame();
  EXPECT_EQ(gui->_focusWidget, a);
  gui->deinit();
  EXPECT_EQ(gui->_focusWidget, nullptr);
}

}  // namespace
}  // namespace Gui
