/*
 * Each test asks for a widget by its path, sets touches, runs frame() and then reads the widget's
 * fields or looks up the drawn items with findText and findBox. A widget has to be asked for again
 * before the next frame, or the update prunes it. Popups renew themselves, so their tests mostly
 * call frame() alone. Panels puts in a font with round sizes, which makes the expected extents
 * simple sums.
 */
#include <gtest/gtest.h>

#include <string>

#include "gfx/image/image2.h"
#include "tests/devtools/gui/gui_fixture.h"
#include "tests/support/report_capture.h"

// Sliders (drag, layout, the fixed handle), images, the scrolling text
// panel and popups.

namespace Gui {
namespace {

// A font 20 units high whose printable characters all step 10.
Sg::kwBitmapFont* makeFont() {
  // The caller owns the returned font; Panels keeps it in a member and releases it in TearDown.
  auto* font = static_cast<Sg::kwBitmapFont*>(Sg::kwBitmapFont::getClassMetaSafe()->createInstance(nullptr));
  font->_height = 20.0f;
  for (int c = 32; c < 127; ++c) {
    auto* glyph = static_cast<Sg::kwCharMetrics*>(Sg::kwCharMetrics::getClassMetaSafe()->createInstance(nullptr));
    glyph->_charNumber = static_cast<uint16_t>(c);
    glyph->_step = 10.0f;
    glyph->_size = Math::kwVec2f(8.0f, 20.0f);
    font->_charMetricsList->append(glyph);
    glyph->release();
  }
  return font;
}

// Gives count rows joined by count - 1 line breaks, with none at the end. In the font above,
// lines(25) measures 10 across and 25 * 20 = 500 down. A count of zero still gives one row.
std::string lines(int count) {
  std::string text = "x";
  for (int i = 1; i < count; ++i) text += "\nx";
  return text;
}

// The font goes into a gui that the base fixture has made, so the base's SetUp runs first and its
// TearDown last.
class Panels : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    font = makeFont();
    // This call needs gui->_font to name the old font still, so the pointer is assigned after it.
    Core::kwObjectReplaceRef(gui->_font, font);
    gui->_font = font;
  }
  void TearDown() override {
    Core::kwObjectRelease(font);
    GuiTest::TearDown();
  }
  kwGuiBoxWidget* box(const char* path, const Math::kwVec2f& min, const Math::kwVec2f& max) {
    auto* b = static_cast<kwGuiBoxWidget*>(gui->addMenuWidget(path, kwGuiBoxWidget::getClassMetaSafe()));
    b->setMin(min, false);
    b->setMax(max, false);
    return b;
  }
  Sg::kwBitmapFont* font = nullptr;
};

// A slider of range 0 to 10 filling a box's inner width of 100.
TEST_F(Panels, DraggingAHandleByFortyFiveOfAHundredMovesTheValueByFive) {
  kwGuiSliderWidget* slider = nullptr;
  // Holder is asked for first, so that it is made as a box with known corners before the slider's
  // path passes through it.
  const auto ask = [&]() {
    box("Holder", Math::kwVec2f(0, 0), Math::kwVec2f(110, 200));
    slider = static_cast<kwGuiSliderWidget*>(gui->addMenuWidget("Holder/S", kwGuiSliderWidget::getClassMetaSafe()));
  };
  ask();
  // With no margin the track takes the whole inner width, 110 - 2 * 5 = 100. The handle is a tenth
  // of that, which leaves 90 units of travel for 10 units of value.
  slider->_marginFraction = 0.0f;
  slider->_handleFraction = 0.1f;
  slider->_maxValue = 10.0f;
  frame();
  Math::kwVec2f trackMin, trackMax, handleMin, handleMax;
  slider->getTrack(trackMin, trackMax);
  ASSERT_EQ(trackMax.x - trackMin.x, 100.0f);
  EXPECT_EQ(slider->_min, Math::kwVec2f(5, fh() + 20)) << "the box's inner rectangle";
  slider->getHandle(handleMin, handleMax);
  EXPECT_EQ(handleMax.x - handleMin.x, 10.0f);
  const float y = (handleMin.y + handleMax.y) * 0.5f;
  // The press is in the middle of the handle, so the move to 50 drags it by 45, and 45 / 90 * 10 =
  // 5.
  touch(handleMin.x + 5, y, true);
  ask();
  frame();
  moveTo(handleMin.x + 50, y);
  ask();
  frame();
  EXPECT_FLOAT_EQ(slider->_value, 5.0f);
  // Released where it was dragged to: the value stays, and the frame of the release still counts
  // as an update.
  touch(handleMin.x + 50, y, false);
  ask();
  frame();
  EXPECT_FLOAT_EQ(slider->_value, 5.0f);
  EXPECT_TRUE(slider->_valueUpdated);
  EXPECT_FALSE(slider->_drag->_down);
  slider->getHandle(handleMin, handleMax);
  EXPECT_FLOAT_EQ(handleMin.x, trackMin.x + 45.0f);
  // Far past the end: clamped to the range.
  touch(handleMin.x + 5, y, true);
  ask();
  frame();
  moveTo(handleMin.x + 900, y);
  ask();
  frame();
  EXPECT_EQ(slider->_value, 10.0f);
  touch(handleMin.x + 900, y, false);
  ask();
  frame();
}

TEST_F(Panels, ASliderWithoutRangeOrWithAWholeTrackHandleKeepsItsHandleAtTheStart) {
  // The first two cases have no usable range: 3.0000002f is the very next float after 3. The last
  // two have a range, but a handle as long as the track or longer, so there is no travel to divide
  // by.
  struct Case {
    float min, max, handle;
  } cases[] = {{3.0f, 3.0f, 0.1f}, {3.0f, 3.0000002f, 0.1f}, {0.0f, 10.0f, 1.0f}, {0.0f, 10.0f, 1.5f}};
  for (const Case& c : cases) {
    kwGuiSliderWidget* slider = nullptr;
    const auto ask = [&]() {
      box("Holder", Math::kwVec2f(0, 0), Math::kwVec2f(110, 200));
      slider = static_cast<kwGuiSliderWidget*>(gui->addMenuWidget("Holder/S", kwGuiSliderWidget::getClassMetaSafe()));
    };
    ask();
    slider->_marginFraction = 0.0f;
    slider->_handleFraction = c.handle;
    slider->_minValue = c.min;
    slider->_maxValue = c.max;
    slider->_value = c.min;
    frame();
    Math::kwVec2f trackMin, trackMax, handleMin, handleMax;
    slider->getTrack(trackMin, trackMax);
    slider->getHandle(handleMin, handleMax);
    // An exact comparison also catches a position of 0 / 0, since NaN equals nothing.
    EXPECT_EQ(handleMin.x, trackMin.x) << c.min << " " << c.max << " " << c.handle;
    // One unit inside the handle, so the press does hit it and the missing drag is due to the
    // range or the travel.
    touch(handleMin.x + 1, (handleMin.y + handleMax.y) * 0.5f, true);
    ask();
    frame();
    moveTo(handleMin.x + 40, (handleMin.y + handleMax.y) * 0.5f);
    ask();
    frame();
    EXPECT_EQ(slider->_value, c.min) << "no drag";
    EXPECT_FALSE(slider->_valueUpdated);
    EXPECT_FALSE(slider->_drag->_down);
    touch(handleMin.x + 40, (handleMin.y + handleMax.y) * 0.5f, false);
    ask();
    frame();
    // Nothing is asked for in these two frames, so Holder and its slider are pruned. The next case
    // uses the same paths and would otherwise get this slider back with its state.
    frame();
    frame();  // gone before the next case
  }
}

TEST_F(Panels, ASliderUnderTheRootTakesTheLastFifthInsetByATenth) {
  auto* slider = static_cast<kwGuiSliderWidget*>(gui->addMenuWidget("Bar", kwGuiSliderWidget::getClassMetaSafe()));
  frame();
  // The root is 1000 x 600: its last 120 units along Y, less 10% at each side.
  EXPECT_EQ(slider->_min, Math::kwVec2f(100, 492));
  // The inset is a tenth of the strip's own size on each axis: 100 of 1000 across and 12 of 120
  // down, so Y runs from 480 + 12 to 600 - 12.
  EXPECT_EQ(slider->_max, Math::kwVec2f(900, 588));
  // A vertical slider takes the last fifth along X, 800 to 1000, inset by 20 there and by 60 along
  // Y. The layout follows the switch although the slider already has corners.
  slider->_vertical = true;
  gui->addMenuWidget("Bar", kwGuiSliderWidget::getClassMetaSafe());
  frame();
  EXPECT_EQ(slider->_min, Math::kwVec2f(820, 60));
  EXPECT_EQ(slider->_max, Math::kwVec2f(980, 540));
}

TEST_F(Panels, ATextPanelsBarsFollowItsTextAndAViewAtTheEndStaysThere) {
  auto* panel = static_cast<kwGuiTextWidget*>(gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe()));
  panel->setMin(Math::kwVec2f(0, 0), false);
  panel->setMax(Math::kwVec2f(400, 200), false);
  panel->_string = Core::kwStringRef(lines(25).c_str());
  // The wrap length is the panel's width less 30. Rows 10 wide never reach it, so the height is 25
  // rows of 20.
  ASSERT_EQ(gui->getTextExtents(panel->_string.c_str(), 370.0f), Math::kwVec2f(10, 500));
  frame();
  EXPECT_EQ(panel->_wrapLength, 370.0f);
  kwGuiSliderWidget* v = panel->_vSlider;
  // The numbers fit a visible height of 200 - 20 = 180: the handle is 180 / 500 = 0.36 of the
  // track, and the bar runs to 500 - 180 = 320.
  EXPECT_FLOAT_EQ(v->_handleFraction, 0.36f);
  EXPECT_EQ(v->_minValue, 0.0f);
  EXPECT_EQ(v->_maxValue, 320.0f);
  EXPECT_EQ(v->_value, 0.0f);
  ASSERT_EQ(panel->getChildCount(), 1) << "the text fits across";
  EXPECT_EQ(panel->getChild(0), v);
  EXPECT_EQ(v->_min, Math::kwVec2f(380, 0));
  EXPECT_EQ(v->_max, Math::kwVec2f(400, 200));
  // The view at the end: 100 more units keep it there.
  v->_value = 320.0f;
  gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe());
  // The bar still has its old value and old maximum, both 320, when the frame meets the longer
  // text. That equality means the view is at the end, so it follows to 600 - 180 = 420.
  panel->_string = Core::kwStringRef(lines(30).c_str());
  frame();
  EXPECT_EQ(v->_maxValue, 420.0f);
  EXPECT_EQ(v->_value, 420.0f);
  // At the start it stays at the start; between, it is kept within range.
  v->_value = 0.0f;
  gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe());
  // The maximum grows to 700 - 180 = 520, and a view at the start must not follow it.
  panel->_string = Core::kwStringRef(lines(35).c_str());
  frame();
  EXPECT_EQ(v->_value, 0.0f);
  v->_value = 400.0f;
  gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe());
  // 400 is below the old maximum of 520, so this is not a view at the end. Twenty rows leave 400 -
  // 180 = 220, and the value is cut to that.
  panel->_string = Core::kwStringRef(lines(20).c_str());
  frame();
  EXPECT_EQ(v->_maxValue, 220.0f);
  EXPECT_EQ(v->_value, 220.0f);
  // The view is the text shifted by the bar and cut to the panel.
  const int shown = findText(panel->_string.c_str());
  ASSERT_GE(shown, 0);
  // The scroll of 220 shows twice: the clip starts 220 down, and the text's position moves up by
  // 220 from its inset of 5.
  EXPECT_EQ(text(shown)->_clipMin, Math::kwVec2f(0, 220));
  EXPECT_EQ(text(shown)->_clipMax, Math::kwVec2f(401, 401));
  EXPECT_EQ(text(shown)->_position, Math::kwVec2f(5, 5 - 220));
}

TEST_F(Panels, ATextThatFitsShowsNoBarsAndANarrowPanelStillWraps) {
  auto* panel = static_cast<kwGuiTextWidget*>(gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe()));
  panel->setMin(Math::kwVec2f(0, 0), false);
  panel->setMax(Math::kwVec2f(400, 200), false);
  panel->_string = Core::kwStringRef("short");
  frame();
  // The panel keeps both bars as members even when neither is a child, so their fractions can
  // still be read; 1 means everything is in view.
  EXPECT_EQ(panel->getChildCount(), 0);
  EXPECT_EQ(panel->_vSlider->_handleFraction, 1.0f);
  EXPECT_EQ(panel->_hSlider->_handleFraction, 1.0f);
  // Forced corners replace set ones; plain ones do not.
  panel->setMax(Math::kwVec2f(20, 200), false);
  EXPECT_EQ(panel->_max, Math::kwVec2f(400, 200));
  panel->setMax(Math::kwVec2f(20, 200), true);
  gui->addMenuWidget("Panel", kwGuiTextWidget::getClassMetaSafe());
  frame();
  // 20 - 30 would be negative, so the length stops at 1.
  EXPECT_EQ(panel->_wrapLength, 1.0f) << "narrower than 30";
  const int shown = findText("short");
  ASSERT_GE(shown, 0);
  EXPECT_EQ(text(shown)->_width, 1.0f);
}

TEST_F(Panels, APopupsButtonChoiceLastsOneFrameAndThePopupGoesAtTheSecondUpdateAfter) {
  // The labels are split at the comma and the blank after it is dropped. The popup is asked for
  // just this once.
  kwGuiPopupWidget* popup = gui->popup("Ask", "Really?", "OK, Cancel");
  ASSERT_NE(popup, nullptr);
  frame();
  ASSERT_EQ(popup->getChildCount(), 3);
  EXPECT_EQ(popup->getChild(0), popup->_textBox);
  EXPECT_EQ(std::string(popup->_textBox->_string.c_str()), "Really?");
  const kwGuiWidget* ok = popup->getChild(1);
  const kwGuiWidget* cancel = popup->getChild(2);
  EXPECT_EQ(std::string(ok->_text.c_str()), "OK");
  EXPECT_EQ(std::string(cancel->_text.c_str()), "Cancel");
  frame();
  frame();
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 1) << "it keeps itself alive";
  // The text panel above one row of fh + 10 and a gap of 5 per button.
  EXPECT_FLOAT_EQ(popup->_textBox->_max.y, popup->_max.y - 5 - 2 * (fh() + 15));
  EXPECT_FLOAT_EQ(ok->_min.y, popup->_textBox->_max.y + 5);
  const Math::kwVec2f c = (cancel->_min + cancel->_max) * 0.5f;
  // The choice can be read only between this press's frame and the next one, which clears it.
  touch(c.x, c.y, true);
  frame();
  EXPECT_EQ(std::string(popup->_buttonClicked.c_str()), "Cancel");
  EXPECT_TRUE(popup->buttonClicked("Cancel"));
  EXPECT_FALSE(popup->buttonClicked("OK"));
  EXPECT_FALSE(popup->buttonClicked(""));
  touch(c.x, c.y, false);
  frame();
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 1) << "drawn once more";
  EXPECT_TRUE(popup->_buttonClicked.isEmpty());
  EXPECT_FALSE(popup->buttonClicked(""));
  // This update removes the popup, so its pointer must not be used from here on.
  frame();
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0);
}

TEST_F(Panels, APopupWithALifetimeOfTwoSecondsGoesInTheUpdateAfterItsAgeReachesIt) {
  kwGuiPopupWidget* popup = gui->popup("Timed", "soon gone", "");
  popup->_lifetimeInSeconds = 2.0f;
  // Eight steps of 0.25 add up to 2 without rounding, so the age reaches the lifetime in the
  // eighth frame and not a frame later.
  for (int i = 1; i <= 8; ++i) {
    frame(0.25f);
    ASSERT_EQ(gui->_rootWidget->getChildCount(), 1) << i;
  }
  EXPECT_FLOAT_EQ(popup->_ageInSeconds, 2.0f);
  // Past its lifetime the popup no longer renews itself, and the next update prunes it like any
  // widget not asked for.
  EXPECT_FALSE(popup->_autoFreshen);
  EXPECT_EQ(popup->getChildCount(), 1) << "no buttons: the text panel alone";
  frame(0.25f);
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0);
}

// Popups keep themselves alive: new ones past the limit are refused with
// one report, the live ones are still answered, and once popups go new ones
// are made again.
TEST_F(Panels, NewPopupsPastTheLimitAreRefusedWithOneReport) {
  Core::kwReportCapture capture;
  std::vector<kwGuiPopupWidget*> made;
  for (int i = 0; i < kGuiMaxPopups + 40; ++i) {
    const std::string path = "p" + std::to_string(i);
    // A refused popup comes back as null and is left out, so made[3] is the popup at p3.
    if (kwGuiPopupWidget* popup = gui->popup(path.c_str(), "hi", "OK")) made.push_back(popup);
    if (i % 50 == 0) frame();
  }
  EXPECT_EQ(made.size(), static_cast<size_t>(kGuiMaxPopups));
  // Counts the living instances, so a refused popup that was made and then left behind would show
  // here.
  EXPECT_EQ(kwGuiPopupWidget::getClassMetaSafe()->getInstanceCount(), kGuiMaxPopups);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  EXPECT_EQ(gui->popup("p3", "still", "OK"), made[3]);
  for (kwGuiPopupWidget* popup : made) popup->_lifetimeInSeconds = 0.01f;
  // The first frame takes every age past 0.01, and the removal needs a further one. The pointers
  // in made are not used after this.
  frame(0.1f);
  frame(0.1f);
  frame(0.1f);
  EXPECT_NE(gui->popup("Later", "again", "OK"), nullptr);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
}

TEST_F(Panels, APopupsButtonListAndMessageOfAnyLengthAreCutAndSplit) {
  std::string labels;
  // With separators, b0 to b9 take 5 characters each, b10 to b99 take 6 and the rest 7. The first
  // hundred fill 590 of the 999 kept; 58 more take 406, and 3 characters remain. That makes 159
  // buttons, the last reading b15, cut from b158.
  for (int i = 0; i < 400; ++i) labels += "b" + std::to_string(i) + ",\t ";
  kwGuiPopupWidget* popup = gui->popup("Many", std::string(3000, 'm').c_str(), labels.c_str());
  EXPECT_EQ(std::string(popup->_buttons.c_str()).size(), 999u);
  EXPECT_EQ(std::string(popup->_string.c_str()).size(), 999u);
  frame();
  // Child 0 is the text panel, so the button with index i - 1 is child i.
  const int buttons = popup->getChildCount() - 1;
  EXPECT_GT(buttons, 100);
  EXPECT_LT(buttons, 400);
  // In order; the last one as the cut left it.
  for (int i = 1; i + 1 < popup->getChildCount(); ++i) {
    EXPECT_EQ(std::string(popup->getChild(i)->_text.c_str()), "b" + std::to_string(i - 1));
  }
  const std::string last = popup->getChild(popup->getChildCount() - 1)->_text.c_str();
  // Searching backwards from position 0 tests for a prefix, as b15 is of b158.
  EXPECT_EQ(("b" + std::to_string(buttons - 1)).rfind(last, 0), 0u) << last;
}

TEST_F(Panels, APopupsCloseTabEndsIt) {
  kwGuiPopupWidget* popup = gui->popup("Closable", "close me", "");
  frame();
  frame();
  Math::kwVec2f tabMin, tabMax;
  // The tab's place comes from the popup's corners, so the layout has to run before this.
  popup->getCloseTab(tabMin, tabMax);
  tapAt((tabMin.x + tabMax.x) * 0.5f, (tabMin.y + tabMax.y) * 0.5f);
  EXPECT_TRUE(popup->_closed);
  EXPECT_FALSE(popup->_userMoved) << "the press was the tab's";
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 1);
  frame();
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0);
}

TEST_F(Panels, AnImageFillsItsParentLessTenKeepingItsAspect) {
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  image->_width = 200;
  image->_height = 100;
  kwGuiSpriteWidget* picture = nullptr;
  const auto ask = [&]() {
    box("Frame", Math::kwVec2f(0, 0), Math::kwVec2f(410, 400));
    picture = static_cast<kwGuiSpriteWidget*>(gui->addMenuWidget("Frame/Picture", kwGuiSpriteWidget::getClassMetaSafe()));
  };
  ask();
  picture->setImage(image);
  // At the full inner width the image would be 400 x 200; 10 then comes off both lengths. The
  // aspect of 2 to 1 therefore holds before the margin and not exactly after it.
  frame();
  // The inner rectangle is 400 wide: 390 x 190, centred in it.
  const Math::kwVec2f innerMin(5, fh() + 20);
  const Math::kwVec2f innerMax(405, 395);
  EXPECT_EQ(picture->_max - picture->_min, Math::kwVec2f(390, 190));
  EXPECT_EQ(picture->_min, innerMin + (innerMax - innerMin - Math::kwVec2f(390, 190)) * 0.5f);
  const Render::kwSprite* shown = findBox(picture->_min, picture->_max);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->getImage(), image);
  picture->setImage(nullptr);
  // Ends the test's own reference, after the picture was told to drop the image.
  image->release();
  ask();
  frame();
  EXPECT_EQ(picture->_max - picture->_min, Math::kwVec2f(0, 0)) << "no image";
}

}  // namespace
}  // namespace Gui
