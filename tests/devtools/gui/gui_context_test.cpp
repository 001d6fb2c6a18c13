/*
 * Drives the context directly and reads its tree, pools and input state after each step. The tests
 * advance through frame(), which runs one update: widgets not asked for since the last one are
 * dropped, pooled items no longer queued are hidden, the queue counts return to zero and the hold
 * counters move on. A test therefore sets signals, widgets or queued items first and calls frame()
 * after that. Queued items can already be read from the pools before the update, while the counts
 * it has just finished with are found in _previousTextCount and _previousSpriteCount.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/platform/time_arithmetic.h"
#include "tests/devtools/gui/gui_fixture.h"

KW_GUI_FIXTURE_CLASSES

// The context: widgets by path and their lifetime, the pooled texts and
// sprites, the display modes, the input's trigger rule and thresholds, the
// colour fade and the focus scroll.

namespace Gui {
namespace {

TEST_F(GuiTest, APathsWidgetsSurviveOneUpdateWithoutBeingAskedForAndGoAtTheNext) {
  // One call makes all three levels and marks each of them as asked for.
  kwGuiMenuOptionWidget* c = gui->menu("A/B/C");
  ASSERT_NE(c, nullptr);
  kwGuiWidget* root = gui->_rootWidget;
  ASSERT_EQ(root->getChildCount(), 1);
  kwGuiWidget* a = root->getChild(0);
  ASSERT_EQ(a->getChildCount(), 1);
  kwGuiWidget* b = a->getChild(0);
  ASSERT_EQ(b->getChildCount(), 1);
  EXPECT_EQ(b->getChild(0), c);
  EXPECT_EQ(std::string(a->_text.c_str()) + b->_text.c_str() + c->_text.c_str(), "ABC");
  // The leaf's class for every level made on the way.
  for (const kwGuiWidget* w : {a, b, static_cast<kwGuiWidget*>(c)}) {
    EXPECT_EQ(w->getMeta(), kwGuiMenuOptionWidget::getClassMetaSafe());
  }
  frame();
  ASSERT_EQ(root->getChildCount(), 1) << "kept by the update after the call";
  EXPECT_EQ(root->getChild(0), a);
  // The first update spent the mark set by the call, so this one finds none and removes A with B
  // and C. From here on only the root is read, as the other pointers may be dangling.
  frame();
  EXPECT_EQ(root->getChildCount(), 0) << "not asked for since: gone with its subtree";
}

TEST_F(GuiTest, SeparatorsSplitPathsWhereverTheyStandAndEmptyPartsAreSkipped) {
  kwGuiWidget* slashed = gui->menu("A/B");
  EXPECT_EQ(gui->menu("A\\B"), slashed);
  EXPECT_EQ(gui->menu("A//B/"), slashed);
  // In memory the path is /A\/B\, which splits into empty, A, empty, B, empty. Dropping the empty
  // parts leaves A and B.
  EXPECT_EQ(gui->menu("/A\\/B\\"), slashed);
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 1);
  EXPECT_EQ(slashed->_parent, nullptr) << "set by the parent's update";
  // A path without parts is the root; other separator sets split as given.
  EXPECT_EQ(gui->addMenuWidget("//\\", kwGuiMenuOptionWidget::getClassMetaSafe()), gui->_rootWidget);
  EXPECT_EQ(gui->addMenuWidget("", kwGuiMenuOptionWidget::getClassMetaSafe()), gui->_rootWidget);
  EXPECT_EQ(gui->menu("A|B", "|"), slashed);
  EXPECT_NE(gui->menu("A|B", "/"), slashed) << "one part, \"A|B\"";
}

// Siblings marked in this cycle keep their places and a new one goes in front of the first
// unmarked one, so children made in later cycles still line up in the order of asking.
TEST_F(GuiTest, ANewWidgetGoesBeforeTheSiblingsNotAskedForYetInThisCycle) {
  gui->menu("A/Y");
  // Clears the mark on Y, so X is placed in front of it although Y is older.
  frame();
  kwGuiWidget* x = gui->menu("A/X");
  kwGuiWidget* y = gui->menu("A/Y");
  // Each later cycle asks for something below A, which renews A too and keeps this pointer valid
  // across the updates.
  kwGuiWidget* a = gui->_rootWidget->getChild(0);
  ASSERT_EQ(a->getChildCount(), 2);
  EXPECT_EQ(a->getChild(0), x);
  EXPECT_EQ(a->getChild(1), y);
  // Later cycles: a sibling not asked for yet is stale again, wherever it
  // stands; one asked for only moves nothing.
  frame();
  gui->menu("A/Y");
  // The children are X, Y with only Y marked. Z goes in front of X, the first unmarked one, giving
  // Z, X, Y, and the call for X afterwards moves nothing.
  kwGuiWidget* z = gui->menu("A/Z");
  gui->menu("A/X");
  EXPECT_EQ(a->getChild(0), z) << "before X, not asked for yet";
  EXPECT_EQ(a->getChild(1), x);
  EXPECT_EQ(a->getChild(2), y);
  frame();
  gui->menu("A/Z");
  gui->menu("A/X");
  gui->menu("A/Y");
  kwGuiWidget* last = gui->menu("A/W");
  EXPECT_EQ(a->getChild(3), last) << "all asked for: at the end";
}

TEST_F(GuiTest, PathsAreCutTo999CharactersBeforeTheyAreSplit) {
  const std::string longPath = "Q/" + std::string(998, 'x');  // 1000 characters
  kwGuiWidget* leaf = gui->menu(longPath.c_str());
  ASSERT_NE(leaf, nullptr);
  // One of the 1000 characters is dropped, and "Q/" takes two of the remaining 999, which leaves
  // 997.
  EXPECT_EQ(std::string(leaf->_text.c_str()), std::string(997, 'x'));
  // Far longer texts and any bytes are read as text, cut the same way.
  std::string bytes(5000, '\x9f');
  // Three bytes before the separator and the separator itself use four of the 999, so the second
  // part keeps 995.
  bytes[3] = '/';
  kwGuiWidget* other = gui->menu(bytes.c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(std::string(other->_text.c_str()).size(), 995u);
}

TEST_F(GuiTest, AWidgetKeepsItsClassAndOnlyWidgetClassesAreMade) {
  kwGuiMenuOptionWidget* option = gui->menu("K/L");
  // The untyped call returns what stands at the path, so the class passed in matters only when a
  // widget has to be made.
  EXPECT_EQ(gui->addMenuWidget("K/L", kwGuiButtonWidget::getClassMetaSafe()), option);
  // The typed form returns a pointer to its own class, so it has to answer null when it finds
  // something else.
  EXPECT_EQ(gui->menuCheckbox("K/L", true), nullptr) << "the typed form of another class";
  EXPECT_EQ(gui->menuSlider("K/L", 1.0f, 1.0f, 0.0f, 2.0f), nullptr);
  EXPECT_EQ(gui->popup("K/L", "text", "OK"), nullptr);
  EXPECT_EQ(option->getMeta(), kwGuiMenuOptionWidget::getClassMetaSafe());
  EXPECT_EQ(gui->addMenuWidget("N", kwGuiContext::getClassMetaSafe()), nullptr);
  EXPECT_EQ(gui->addMenuWidget("N", kwGuiMenuWidget::getClassMetaSafe()), nullptr) << "abstract";
  EXPECT_EQ(gui->addMenuWidget("N", nullptr), nullptr);
  // Only K is below the root: the three refused calls for N left nothing half made.
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 1);
}

TEST_F(GuiTest, The1000thTextAndBoxAreDrawnAndThe1001stAreDropped) {
  ASSERT_EQ(gui->_textList->getCount(), kGuiMaxTexts);
  ASSERT_EQ(gui->_spriteList->getCount(), kGuiMaxSprites);
  // Runs for 1001 items. Text and box width carry the index, so the last slot shows which item it
  // holds: "t999" and width 1000 are the 1000th, while an overwrite by the 1001st would leave
  // "t1000" and 1001.
  for (int i = 0; i < 1001; ++i) {
    const std::string s = "t" + std::to_string(i);
    gui->drawText(Math::kwVec2f(1.0f, 2.0f), s.c_str(), Math::kwVec4uc(1, 2, 3, 4), 0.5f, 1.0f, 0);
    gui->drawBox(Math::kwVec2f(0.0f, 0.0f), Math::kwVec2f(static_cast<float>(i + 1), 1.0f), Math::kwVec4uc(9, 8, 7, 6),
                 0.5f);
  }
  EXPECT_EQ(gui->_textCount, 1000);
  EXPECT_EQ(gui->_spriteCount, 1000);
  EXPECT_EQ(std::string(text(999)->_string.c_str()), "t999");
  EXPECT_EQ(sprite(999)->_positions[3], Math::kwVec2f(1000.0f, 1.0f));
  frame();
  EXPECT_EQ(shownTexts().size(), 1000u);
  // The update hands the count over before resetting it. The next update compares against it to
  // find the items that have fallen out of use.
  EXPECT_EQ(gui->_previousTextCount, 1000);
  EXPECT_EQ(gui->_textCount, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(sprite(i)->_hidden);
}

TEST_F(GuiTest, ItemsAreReusedInQueueOrderAndTheExcessIsHiddenAtTheNextUpdate) {
  for (const char* s : {"a", "b", "c"}) gui->drawText(Math::kwVec2f(0, 0), s, Math::kwVec4uc(1, 1, 1, 1), 0.5f, 1.0f, 0);
  for (int i = 0; i < 3; ++i) gui->drawBox(Math::kwVec2f(0, 0), Math::kwVec2f(1, 1), Math::kwVec4uc(1, 1, 1, 1), 0.5f);
  frame();
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"a", "b", "c"}));
  // One item queued where the last cycle had three: the update must hide indices 1 and 2 and leave
  // 0 shown.
  gui->drawText(Math::kwVec2f(0, 0), "z", Math::kwVec4uc(1, 1, 1, 1), 0.5f, 1.0f, 0);
  gui->drawBox(Math::kwVec2f(0, 0), Math::kwVec2f(1, 1), Math::kwVec4uc(1, 1, 1, 1), 0.5f);
  EXPECT_EQ(std::string(text(0)->_string.c_str()), "z") << "the first item of the cycle";
  EXPECT_FALSE(text(1)->_hidden) << "shown until the update";
  frame();
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"z"}));
  EXPECT_FALSE(sprite(0)->_hidden);
  EXPECT_TRUE(sprite(1)->_hidden);
  EXPECT_TRUE(sprite(2)->_visibilityDirty);
  // With nothing queued, the one item left from the last cycle is hidden as well.
  frame();
  EXPECT_TRUE(shownTexts().empty());
  EXPECT_TRUE(sprite(0)->_hidden);
}

TEST_F(GuiTest, QueuedItemsTakeTheModelClassTheirValuesAndNothingOfTheirLastUse) {
  gui->_modelClass = Core::kwStringRef("debugUI");
  gui->drawClippedText(Math::kwVec2f(30, 40), "clipped", Math::kwVec4uc(10, 20, 30, 40), 77.0f, Math::kwVec2f(5, 6),
                       Math::kwVec2f(50, 60), 0.25f);
  // The first text of a cycle goes into item 0, so this pointer follows the same item through the
  // cycles below.
  Render::kwText* t = text(0);
  // The position is stored relative to the clip's minimum corner: (30, 40) less (5, 6) is (25,
  // 34). The clip corners are stored as given.
  EXPECT_EQ(t->_position, Math::kwVec2f(25, 34));
  EXPECT_EQ(t->_width, 77.0f);
  EXPECT_TRUE(t->_clip);
  EXPECT_EQ(t->_clipMin, Math::kwVec2f(5, 6));
  EXPECT_EQ(t->_clipMax, Math::kwVec2f(50, 60));
  // The shadow is black with the text's own alpha, 40, so both are equally transparent.
  EXPECT_EQ(t->_shadowColor, Math::kwVec4uc(0, 0, 0, 40));
  EXPECT_EQ(t->_modelClass, Core::kwStringRef("debugUI"));
  frame();
  // Leaves scale 3 and alignment 2 in the item, so that the clipped text queued next has something
  // to reset.
  gui->drawText(Math::kwVec2f(1, 2), "scaled", Math::kwVec4uc(1, 2, 3, 4), 0.75f, 3.0f, 2);
  frame();
  // The same pooled item, used clipped again: scale 1 and alignment 0,
  // whatever the text drawn in it before.
  gui->drawClippedText(Math::kwVec2f(0, 0), "again", Math::kwVec4uc(1, 1, 1, 1), 50.0f, Math::kwVec2f(0, 0),
                       Math::kwVec2f(9, 9), 0.5f);
  EXPECT_EQ(t->_scale, Math::kwVec2f(1.0f, 1.0f));
  EXPECT_EQ(t->_horizontalAlignment, 0);
  frame();
  // A plain text there wraps at no width and is not clipped.
  gui->drawText(Math::kwVec2f(1, 2), "plain", Math::kwVec4uc(1, 2, 3, 4), 0.75f, 3.0f, 2);
  EXPECT_EQ(t->_width, 0.0f);
  EXPECT_TRUE(t->_wordWrap);
  EXPECT_FALSE(t->_clip);
  EXPECT_EQ(t->_scale, Math::kwVec2f(3.0f, 3.0f));
  EXPECT_EQ(t->_horizontalAlignment, 2);
  EXPECT_EQ(t->_depth, 0.75f);
  // Boxes and images: corners, colours, the image and its coordinates.
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  gui->drawImage(Math::kwVec2f(1, 2), Math::kwVec2f(3, 4), image, 0.3f);
  gui->drawBox(Math::kwVec2f(5, 6), Math::kwVec2f(7, 8), Math::kwVec4uc(9, 10, 11, 12), 0.4f);
  Render::kwSprite* pictured = sprite(0);
  EXPECT_EQ(pictured->getImage(), image);
  // Corner 0 is the minimum and corner 3 the maximum, so the second image coordinate falls from 1
  // to 0 as y grows.
  EXPECT_EQ(pictured->_uvs[0], Math::kwVec2f(0, 1));
  EXPECT_EQ(pictured->_uvs[3], Math::kwVec2f(1, 0));
  EXPECT_EQ(pictured->_colors[2], Math::kwVec4uc(255, 255, 255, 255));
  Render::kwSprite* flat = sprite(1);
  EXPECT_EQ(flat->getImage(), nullptr);
  // Corner 1 has the maximum x with the minimum y; a box must keep this corner order.
  EXPECT_EQ(flat->_positions[1], Math::kwVec2f(7, 6));
  EXPECT_EQ(flat->_colors[3], Math::kwVec4uc(9, 10, 11, 12));
  EXPECT_EQ(flat->_depth, 0.4f);
  EXPECT_EQ(flat->_modelClass, Core::kwStringRef("debugUI"));
  // The first update shows both sprites, the second finds them unused and drops the image held by
  // the pool. The test's own reference goes last, so the image outlives that step.
  frame();
  frame();
  EXPECT_EQ(pictured->getImage(), nullptr) << "released once out of use";
  image->release();
}

TEST_F(GuiTest, OnlyTheFullModeRunsTheWidgetsWhileDirectItemsAlwaysShow) {
  // The menu is asked for in both modes, so an empty result comes from the mode and not from a
  // missing widget.
  for (int mode : {kGuiNothing, kGuiStatsOnly}) {
    gui->_guiDisplayMode = mode;
    gui->menu("Menu/Entry");
    gui->drawText(Math::kwVec2f(0, 0), "direct", Math::kwVec4uc(1, 1, 1, 1), 0.5f, 1.0f, 0);
    frame();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"direct"})) << mode;
    // _spriteCount is already back at zero after the update, so the count of boxes it showed is
    // read here.
    EXPECT_EQ(gui->_previousSpriteCount, 0) << mode;
  }
  gui->_guiDisplayMode = kGuiFull;
  gui->menu("Menu/Entry");
  frame();
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Menu"})) << "the bar entry, its column closed";
  EXPECT_EQ(gui->_previousSpriteCount, 1);
}

TEST_F(GuiTest, BeforeInitNothingIsDrawnButWidgetsWork) {
  // The fixture hands over an initialised context, so the state before init() is reached by
  // undoing it.
  gui->deinit();
  EXPECT_EQ(gui->_textList->getCount(), 0);
  EXPECT_EQ(gui->_font, nullptr);
  gui->drawText(Math::kwVec2f(0, 0), "x", Math::kwVec4uc(1, 1, 1, 1), 0.5f, 1.0f, 0);
  gui->drawBox(Math::kwVec2f(0, 0), Math::kwVec2f(1, 1), Math::kwVec4uc(1, 1, 1, 1), 0.5f);
  // With an empty pool the limit is reached at once, so items are dropped instead of written past
  // its end.
  EXPECT_EQ(gui->_textCount, 0);
  EXPECT_EQ(gui->_spriteCount, 0);
  EXPECT_NE(gui->menu("Still/Works"), nullptr);
  frame();
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 1);
  // A second deinit() is allowed, and this one also clears the widget made since the first.
  gui->deinit();
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0);
  // Calling init() after deinit() fills the pools again to their full size.
  gui->init(input);
  EXPECT_EQ(gui->_textList->getCount(), kGuiMaxTexts);
}

// The trigger rule of a held button, one hold tick a frame (1/30 s each):
// nothing until the counter reads 5 (0.165 s), then every odd count, and
// once more on release; a tap acts once, on release.
TEST_F(GuiTest, TheTriggerRuleActsAtFiveThenAtOddCountsAndOnRelease) {
  struct Case {
    const char* name;
    int heldFrames;
    // In the ten frame case the counts 5, 7 and 9 act, 6, 8 and 10 do not, and frame 11 is the
    // release. A hold of four frames never reaches 5, so it acts on release only.
    std::vector<int> actingFrames;  // frames from 1; the release frame is heldFrames + 1
  } cases[] = {
      {"a tap", 1, {2}},
      {"four frames", 4, {5}},
      {"five frames", 5, {5, 6}},
      {"ten frames", 10, {5, 7, 9, 11}},
  };
  for (const Case& c : cases) {
    std::vector<int> acted;
    // Runs three frames past the hold: the first is the release, the other two must stay quiet and
    // leave the counter at zero for the next case.
    for (int f = 1; f <= c.heldFrames + 3; ++f) {
      hold(1, f <= c.heldFrames);
      frame();
      if (f <= c.heldFrames) {
        EXPECT_EQ(gui->_input->_holdCounter[kGuiDown], static_cast<uint32_t>(f)) << c.name;
      }
      if (gui->_input->trigger(kGuiDown)) acted.push_back(f);
      // The first question takes the trigger, so two widgets asking in the same frame cannot both
      // act on one press.
      EXPECT_FALSE(gui->_input->trigger(kGuiDown)) << "one widget a frame: " << c.name;
    }
    EXPECT_EQ(acted, c.actingFrames) << c.name;
    EXPECT_EQ(gui->_input->_holdCounter[kGuiDown], 0u);
  }
  // 0.033 s of holding is one tick: two short frames make one.
  hold(1, true);
  frame(0.02f);
  EXPECT_EQ(gui->_input->_holdCounter[kGuiDown], 0u);
  frame(0.02f);
  EXPECT_EQ(gui->_input->_holdCounter[kGuiDown], 1u);
  hold(1, false);
}

TEST_F(GuiTest, AcceptAndBackActOnTheirRelease) {
  for (int button : {kGuiAccept, kGuiBack}) {
    // Signals 5 and 7 feed these two buttons, as the signal table in the next test confirms.
    const int signal = button == kGuiAccept ? 5 : 7;
    hold(signal, true);
    frame();
    EXPECT_FALSE(gui->_input->released(button)) << "held";
    frame();
    EXPECT_FALSE(gui->_input->released(button)) << "still held";
    hold(signal, false);
    frame();
    EXPECT_TRUE(gui->_input->released(button));
    EXPECT_FALSE(gui->_input->released(button)) << "taken";
    // One more update shows that the release does not come back after it was taken.
    frame();
    EXPECT_FALSE(gui->_input->released(button));
  }
}

TEST_F(GuiTest, ButtonsComeFromSignalsSticksAtHalfAndTheKeyboardWithoutControllers) {
  // Keys first: no controller exists yet.
  struct Key {
    int code;
    // The expected press mask for the key held alone; 'a' is bound to nothing and must give 0.
    uint32_t bits;
  } keys[] = {{0x81, 0x01}, {0x83, 0x02}, {0x80, 0x04}, {0x82, 0x08}, {13, 0x10}, {27, 0x20}, {'a', 0}};
  for (const Key& k : keys) {
    (*keyboard()->_signals)[k.code] = 1.0f;
    frame();
    EXPECT_EQ(gui->_input->_currentPressState, k.bits) << k.code;
    (*keyboard()->_signals)[k.code] = 0.0f;
  }
  (*keyboard()->_signals)[13] = 1.0f;
  // Key 13 was left held just above, so its bit 0x10 would show up in each expectation below if
  // the keyboard were still read.
  struct Stick {
    float x, y;
    // A mask, so a diagonal sets two bits: x at 0.7 gives 0x08 and y at 0.7 gives 0x01, together
    // 0x09. The threshold includes 0.5 itself, and 0.49 is not enough.
    uint32_t bits;
  } sticks[] = {{0.0f, 0.5f, 0x01},  {0.0f, 0.49f, 0},   {0.0f, -0.5f, 0x02}, {0.0f, -0.49f, 0},
                {-0.5f, 0.0f, 0x04}, {0.5f, 0.0f, 0x08}, {0.49f, 0.0f, 0},    {0.7f, 0.7f, 0x09}};
  for (const Stick& s : sticks) {
    controller()->_leftStick = Math::kwVec3f(s.x, s.y, 0.0f);
    frame();
    EXPECT_EQ(gui->_input->_currentPressState, s.bits) << s.x << "," << s.y << ": the keyboard is not read";
  }
  // The last stick case held two directions; without centring it their bits would mix into the
  // signal masks.
  controller()->_leftStick = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  // Indexed by signal; 4 and 6 belong to no button and leave the mask empty.
  const uint32_t signalBits[8] = {0x01, 0x02, 0x04, 0x08, 0, 0x10, 0, 0x20};
  for (int signal = 0; signal < 8; ++signal) {
    hold(signal, true);
    frame();
    EXPECT_EQ(gui->_input->_currentPressState, signalBits[signal]) << signal;
    hold(signal, false);
  }
  (*controller()->_buttons)[2] = 0.5f;
  frame();
  EXPECT_EQ(gui->_input->_currentPressState, 0x04u) << "0.5 counts as held";
  // Without an input context no button is ever pressed.
  gui->_input->_inputContext = nullptr;
  frame();
  EXPECT_EQ(gui->_input->_currentPressState, 0u);
}

TEST_F(GuiTest, TheHoldTimeWrapsWithTheTimersPeriod) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  hold(0, true);
  // Starts 0.01 s short of the period, so the 0.02 s frame runs 0.01 s past it. Folding leaves
  // about 0.01, below the 0.033 s of a tick, and the counter stays 0; without the fold the large
  // value would count as one.
  gui->_input->_holdDuration = period - 0.01f;
  frame(0.02f);
  EXPECT_NEAR(gui->_input->_holdDuration, 0.01f, 0.002f) << "folded back, not past the tick";
  EXPECT_EQ(gui->_input->_holdCounter[kGuiUp], 0u);
}

TEST_F(GuiTest, AColourSwingsFromZeroTo255InAFifthOfASecond) {
  const Math::kwVec4uc black(0, 0, 0, 0);
  const Math::kwVec4uc white(255, 255, 255, 255);
  // A step is 255 * delta / 0.2, so 0.2 s covers the full range in one call, in either direction.
  gui->_timeDelta = 0.2f;
  EXPECT_EQ(gui->fadeColor(black, white), white);
  EXPECT_EQ(gui->fadeColor(white, black), black);
  gui->_timeDelta = 1.0f / 30.0f;
  Math::kwVec4uc c = black;
  // At 1/30 s a step is 42.5, so five of them stay well below 255 and the sixth reaches it.
  for (int i = 0; i < 5; ++i) c = gui->fadeColor(c, white);
  EXPECT_LT(c.r, 255) << "five frames are not yet 0.2 s";
  c = gui->fadeColor(c, white);
  EXPECT_EQ(c, white);
  // Each byte on its own, none past its target.
  gui->_timeDelta = 0.01f;  // 12.75 a step
  // 105 and 90 are nearer than one step and are met exactly, 100 is already there, and the last
  // byte goes to 112.75, which is rounded up to 113 instead of cut to 112.
  EXPECT_EQ(gui->fadeColor(Math::kwVec4uc(100, 100, 100, 100), Math::kwVec4uc(105, 90, 100, 255)),
            Math::kwVec4uc(105, 90, 100, 113));
  gui->_timeDelta = 0.0f;
  // No time passed means no change.
  EXPECT_EQ(gui->fadeColor(black, white), black);
}

TEST_F(GuiTest, TheRootScrollsToKeepTheFocusedWidgetOnScreen) {
  kwGuiWidget* far = gui->addMenuWidget("Far", kwGuiWidget::getClassMetaSafe());
  // The corners are written by hand, in place of a layout, to put the widget where the scroll has
  // to react.
  far->_min = Math::kwVec2f(900, 0);
  far->_max = Math::kwVec2f(1040, 20);  // 40 past the window's 1000
  gui->_focusWidget = far;
  frame();
  // The right edge is at 1040 in a window of 1000, so the root moves by 1000 - 1040 = -40. Its
  // minimum follows the scroll while its maximum stays at the window's corner.
  EXPECT_EQ(gui->_position.x, -40.0f);
  EXPECT_EQ(gui->_rootWidget->_min.x, -40.0f);
  EXPECT_EQ(gui->_rootWidget->_max, Math::kwVec2f(1000, 600));
  // Left of the window: back by that much.
  gui->addMenuWidget("Far", kwGuiWidget::getClassMetaSafe());
  far->_min = Math::kwVec2f(-15, 0);
  far->_max = Math::kwVec2f(100, 20);
  frame();
  // The left edge is 15 outside, so the scroll goes from -40 back to -25.
  EXPECT_EQ(gui->_position.x, -25.0f);
  // A focused widget wider than the window keeps its left edge in view and
  // stays put.
  for (int i = 0; i < 3; ++i) {
    // Asked for before each update, or the tree would drop the widget that `far` points to.
    gui->addMenuWidget("Far", kwGuiWidget::getClassMetaSafe());
    far->_min = Math::kwVec2f(0, 0);
    far->_max = Math::kwVec2f(1200, 20);
    frame();
    // The right edge is 200 outside, but scrolling to it would push the left edge out, and the
    // next update would scroll back. Three rounds show that the position settles instead of
    // swinging.
    EXPECT_EQ(gui->_position.x, -25.0f);
  }
}

}  // namespace
}  // namespace Gui
