#include <cmath>
#include <string>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "tests/ui/ui_fixture.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/scripted/trellis_scripted_list.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"

// The scripted list's grid, recycling and scroll amounts, on native lists
// (the hooks' dispatch is the same as the button's).

namespace {

class ScriptedListTest : public UITest {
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
    auto* l = make<TrellisScriptedList>();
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
TEST_F(ScriptedListTest, LayoutBuildsTheGridWithASpareLine) {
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
TEST_F(ScriptedListTest, UnfitLayoutsAreRefused) {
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
TEST_F(ScriptedListTest, ScrollAmounts) {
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
TEST_F(ScriptedListTest, FlingMomentum) {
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
