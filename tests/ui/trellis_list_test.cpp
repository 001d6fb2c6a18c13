/*
 * Checks how lists pick, scroll and show their items, and how data transforms read from them. The
 * fixture builds either a static list, whose children are the items, or a dynamic list, whose
 * items live in a separate data list and show through the rows of a list scene. Tests set indices,
 * offsets and flags directly on those objects, call one operation, and compare the resulting
 * index, row contents or bound object. For dynamic lists the data flows from the data list through
 * refreshListScene into the scene's _gameData, and from there through updateRows into the rows'
 * _dataBind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/utils/data_transform.h"
#include "tests/ui/ui_fixture.h"
#include "ui/functional/trellis_data_transforms.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"

namespace {

using Strings = std::vector<std::string>;

// Holds one reference to whatever passes through keep() until the test ends. data and scene point
// at the parts of the latest dynamicList() call, so a second call in the same test redirects
// rows() to the new scene.
class Lists : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
  }
  void TearDown() override {
    // The kept references go before the base fixture is torn down, so the objects are released
    // while its set-up still stands.
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  // Takes over the creation reference, so a test must not release the result itself. The pointer
  // stays valid until TearDown.
  template <class T>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  // A static list of n children.
  TrellisList* staticList(int n) {
    auto* list = keep(make<TrellisList>());
    for (int i = 0; i < n; ++i) {
      auto* child = make<TrellisFunctional>();
      list->_children->append(child);
      // append holds its own reference, so dropping the creation reference leaves the list as the
      // child's owner.
      child->release();
    }
    list->adoptChildren();
    return list;
  }
  // A dynamic list over n data objects, shown in rows rows of a list
  // scene.
  TrellisList* dynamicList(int n, int rows) {
    auto* list = keep(make<TrellisList>());
    data = keep(make<Core::kwObjectList>());
    for (int i = 0; i < n; ++i) {
      auto* item = make<TrellisIntValue>();
      item->_value = i;
      data->append(item);
      item->release();
    }
    list->_gameData.assignObject(data);
    scene = keep(make<TrellisListScene>());
    for (int i = 0; i < rows; ++i) {
      auto* rowScene = make<TrellisScene>();
      scene->_children->append(rowScene);
      rowScene->release();
    }
    scene->linkChildren();
    scene->initialize();
    list->_linkedTrellisListScene.assignObject(scene);
    return list;
  }
  // The item values the rows show (-1 for an entry that is no item).
  Strings rows() {
    // Reads _gameData and not the rows themselves, so it tells what the last fill of the scene
    // chose, whether or not updateRows has bound it. "other" is how the tests recognise the
    // invalid source object, which is a string value.
    Strings shown;
    for (int i = 0; i < scene->getRowCount(); ++i) {
      const Core::kwObject* entry = scene->_gameData->getAt(i);
      shown.push_back(entry != nullptr && entry->isOfType(TrellisIntValue::getClassMetaSafe())
                          ? std::to_string(static_cast<const TrellisIntValue*>(entry)->_value)
                          : (entry == nullptr ? "null" : "other"));
    }
    return shown;
  }
  Core::kwObjectList* data = nullptr;
  TrellisListScene* scene = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(Lists, CyclingSkipsDisabledChildrenAndWrapsOnlyWhenTold) {
  TrellisList* list = staticList(4);
  // With child 2 disabled, a step forward from 1 must land on 3 and a step back from 3 on 1.
  list->_children->getAt(2)->_forceDisabled = true;
  struct Row {
    int from;
    int direction;
    bool wrap;
    int answer;
  };
  const Row rows[] = {{1, Trellis::kCycleNext, false, 3}, {3, Trellis::kCycleNext, false, -1},
                      {3, Trellis::kCycleNext, true, 0},  {0, Trellis::kCyclePrev, true, 3},
                      {3, Trellis::kCyclePrev, false, 1}, {0, Trellis::kCyclePrev, false, -1}};
  for (const Row& row : rows) {
    list->_selectedIndex = row.from;
    list->_wrap = row.wrap;
    EXPECT_EQ(list->getNextSelectableIndex(row.direction), row.answer) << row.from << " " << row.direction << " " << row.wrap;
    list->cycle(row.direction, false);
    // An answer of -1 means there is nowhere to go, and cycle then leaves the selection where it
    // was.
    EXPECT_EQ(list->_selectedIndex, row.answer >= 0 ? row.answer : row.from);
  }
  // The only enabled child is the selected one: no other in either
  // direction, wrap or not.
  for (int i : {0, 1, 3}) list->_children->getAt(i)->_forceDisabled = i != 1;
  for (const bool wrap : {false, true}) {
    list->_wrap = wrap;
    list->_selectedIndex = 1;
    EXPECT_EQ(list->getNextSelectableIndex(Trellis::kCycleNext), -1);
    EXPECT_EQ(list->getNextSelectableIndex(Trellis::kCyclePrev), -1);
  }
  // A selection outside the items (a file's) with nothing enabled ends.
  list->_children->getAt(1)->_forceDisabled = true;
  list->_selectedIndex = 9;
  list->_wrap = true;
  EXPECT_EQ(list->getNextSelectableIndex(Trellis::kCycleNext), -1);
  EXPECT_EQ(staticList(0)->getNextSelectableIndex(Trellis::kCycleNext), -1);
}

TEST_F(Lists, ADynamicListScrollsItsRowsWhenTheFocusCannotMove) {
  TrellisList* list = dynamicList(10, 4);
  list->activate();
  ASSERT_EQ(list->_children->getCount(), 1);  // the proxy child
  EXPECT_EQ(list->_children->getAt(0)->_events, list->_dataEvents);
  EXPECT_EQ(rows(), (Strings{"0", "1", "2", "3"}));
  list->_selectedIndex = 3;
  // Focus and selection both sit on the last of four rows, so the step has to scroll: the
  // selection goes from 3 to 4, the offset from 0 to 1, and the focus stays, because row 3 now
  // stands for item 1 + 3 = 4.
  scene->_focusItemIndex = 3;
  list->cycle(Trellis::kCycleNext, false);
  EXPECT_EQ(list->_selectedIndex, 4);
  EXPECT_EQ(scene->_focusItemIndex, 3);
  EXPECT_EQ(scene->_offset, 1);
  ASSERT_EQ(ui->_eventQueue->getCount(), 1);
  EXPECT_EQ(ui->_eventQueue->getAt(0)->getMeta(), TrellisVisualEventListWrapNext::getClassMetaSafe());
  list->refreshListScene();
  EXPECT_EQ(rows(), (Strings{"1", "2", "3", "4"}));
  // With wrap on the list scene the focus wraps to row 0 and the offset
  // moves by the window (4).
  scene->_wrap = true;
  // The focus is still 3 from the step above, so the next move runs off the last row.
  scene->_offset = 0;
  EXPECT_EQ(scene->moveFocus(Trellis::kCycleNext), 0);
  EXPECT_EQ(scene->_offset, 4);
  // A window without rows ends the search.
  scene->_minOffset = 4;
  EXPECT_EQ(scene->moveFocus(Trellis::kCycleNext), -1);
}

TEST_F(Lists, TheRowsShowTheItemsFromTheOffsetWrappedOrInvalid) {
  TrellisList* list = dynamicList(10, 4);
  auto* invalid = keep(make<TrellisStringValue>());
  list->_invalidSourceObject.assignObject(invalid);
  struct Row {
    int offset;
    bool wrap;
    Strings shown;
  };
  // The starting offset is brought into the ten items with or without wrap: 12 becomes 2 and 35
  // becomes 5. Wrap decides what follows the last item: from offset 8, rows 2 and 3 show the
  // invalid object without it and items 0 and 1 with it.
  const Row table[] = {{12, false, {"2", "3", "4", "5"}},
                       {8, false, {"8", "9", "other", "other"}},
                       {8, true, {"8", "9", "0", "1"}},
                       {-2, true, {"8", "9", "0", "1"}},
                       {35, true, {"5", "6", "7", "8"}}};  // more than a round away
  for (const Row& row : table) {
    scene->_offset = row.offset;
    list->_wrap = row.wrap;
    list->refreshListScene();
    EXPECT_EQ(rows(), row.shown) << row.offset << " " << row.wrap;
  }
  // Over an empty data list every row shows the invalid object.
  data->removeAll();
  scene->_offset = 3;
  list->refreshListScene();
  EXPECT_EQ(rows(), (Strings{"other", "other", "other", "other"}));
  // With no items there is no count to reduce the offset by, so it is left alone.
  EXPECT_EQ(scene->_offset, 3);
  // The row bindings put entry i into row i's data object.
  scene->updateRows();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene->getRow(i)->_dataBind, invalid);
}

TEST_F(Lists, ASelectionAtTheDataCountSurvivesTheClampAndTheRefocusButNotTheFocus) {
  TrellisList* list = dynamicList(5, 4);
  list->activate();
  // Five items have indices 0 to 4, so 5 names no item, yet the clamp lets it stand. Only the
  // completed GainFocus at the end moves it to 0.
  list->_selectedIndex = 5;
  list->clampSelection();
  EXPECT_EQ(list->_selectedIndex, 5);
  auto* refocus = keep(make<TrellisActionDynamicDataListRefocus>());
  refocus->_list.assignObject(list);
  refocus->act();
  EXPECT_EQ(list->_selectedIndex, 5);
  // One past the count is clamped.
  list->_selectedIndex = 6;
  list->clampSelection();
  EXPECT_EQ(list->_selectedIndex, 0);
  list->_selectedIndex = 5;
  list->eventComplete(TrellisFunctionalEventGainFocus::getClassMetaSafe());
  EXPECT_EQ(list->_selectedIndex, 0);
}

TEST_F(Lists, TransformsReadAValueTheSelectedItemAndARowsData) {
  auto* owner = keep(make<TrellisFunctional>());
  // The int is appended after a string, so finding 7 shows that the lookup goes by key and not by
  // position.
  auto* seven = make<TrellisIntValue>();
  seven->_key = Core::kwStringRef("count");
  seven->_value = 7;
  auto* named = make<TrellisStringValue>();
  named->_key = Core::kwStringRef("label");
  named->_value = Core::kwStringRef("Go");
  owner->_valueList->append(named);
  owner->_valueList->append(seven);
  named->release();
  seven->release();
  auto* menuValue = keep(make<DataTransformTrellisMenuValue>());
  // The variant is given the address of a base-class pointer, so the object needs a variable of
  // exactly that type.
  Core::kwObject* source = owner;
  const Utils::kwVariant input(&source, Utils::kwGenericField("kwObjectRefMetaField"));
  Utils::kwVariant output;
  menuValue->_valueKey = Core::kwStringRef("count");
  // apply returns 0 on success and 1 when it finds nothing to give.
  ASSERT_EQ(menuValue->apply(input, output), 0);
  EXPECT_TRUE(Utils::kwSameKind(output.getType(), Utils::kwGenericField("kwIntMetaField")));
  EXPECT_EQ(*static_cast<const int*>(output.storage()), 7);
  menuValue->_valueKey = Core::kwStringRef("missing");
  EXPECT_EQ(menuValue->apply(input, output), 1);
  // The selected item of a static list; of a dynamic list; a row's data.
  TrellisList* list = staticList(3);
  list->_selectedIndex = 2;
  Core::kwObject* listObject = list;
  const Utils::kwVariant listInput(&listObject, Utils::kwGenericField("kwObjectRefMetaField"));
  auto* selected = keep(make<DataTransformTrellisListSelectedItem>());
  ASSERT_EQ(selected->apply(listInput, output), 0);
  EXPECT_EQ(*static_cast<Core::kwObject* const*>(output.storage()), list->_children->getAt(2));
  list->_selectedIndex = 3;
  EXPECT_EQ(selected->apply(listInput, output), 1);
  EXPECT_EQ(selected->apply(input, output), 1);  // not a list
  TrellisList* dynamic = dynamicList(10, 4);
  dynamic->activate();
  scene->updateRows();
  Core::kwObject* dynamicObject = dynamic;
  const Utils::kwVariant dynamicInput(&dynamicObject, Utils::kwGenericField("kwObjectRefMetaField"));
  auto* rowItem = keep(make<DataTransformListVisualItem>());
  rowItem->_index = 2;
  ASSERT_EQ(rowItem->apply(dynamicInput, output), 0);
  EXPECT_EQ(*static_cast<Core::kwObject* const*>(output.storage()), data->getAt(2));
  // The index counts rows, not data: four rows end at 3, so 4 fails although the data list holds
  // ten items.
  rowItem->_index = 4;
  EXPECT_EQ(rowItem->apply(dynamicInput, output), 1);
}

TEST_F(Lists, ARowTakesTheTemplateOfTheLastConditionalThatAcceptsIt) {
  dynamicList(3, 2);
  scene->_templateConditionals = make<TrellisTemplateConditionalList>();
  auto* baseTemplate = keep(make<TrellisScene>());
  auto* first = keep(make<TrellisScene>());
  auto* second = keep(make<TrellisScene>());
  scene->_baseTemplateOriginal.assignObject(baseTemplate);
  // Adds a conditional that offers templateScene when its test succeeds on a row's data. The order
  // of calls matters, since a later conditional wins over an earlier one.
  const auto conditional = [&](TrellisScene* templateScene, Utils::kwDataTransform* test) {
    auto* c = make<TrellisTemplateConditional>();
    c->_templateOriginal.assignObject(templateScene);
    c->_conditionalTransform = make<Utils::kwDataTransformList>();
    if (test != nullptr) c->_conditionalTransform->append(test);
    scene->_templateConditionals->append(c);
    c->release();
  };
  // Both accept the row's data (the indexer passes what is no list on).
  auto* anything = keep(make<Utils::kwDataTransformObjectListIndexer>());
  conditional(first, anything);
  conditional(second, anything);
  // The list is not activated or refreshed here, so the scene's entries are filled by hand, one
  // for either row.
  scene->_gameData = make<Core::kwObjectList>();
  scene->_gameData->setCount(2);
  scene->_gameData->setAt(0, data->getAt(0));
  scene->_gameData->setAt(1, data->getAt(1));
  scene->updateRows();
  EXPECT_EQ(scene->getRow(0)->_instanceOriginal, second);
  // The success object is shared by the whole class, so after the update it holds the data of the
  // last row accepted, row 1.
  EXPECT_EQ(TrellisTemplateConditional::_temporarySuccessObject, data->getAt(1));
  // A test that refuses the data (an int value is no list): the base
  // template.
  scene->_templateConditionals->removeAll();
  auto* refuse = keep(make<DataTransformTrellisListSelectedItem>());
  conditional(first, refuse);
  // The row still has the second template from the update above; clearing it shows that the base
  // template comes from the next update.
  Trellis::replaceRef(scene->getRow(0)->_instanceOriginal, static_cast<TrellisScene*>(nullptr));
  scene->updateRows();
  EXPECT_EQ(scene->getRow(0)->_instanceOriginal, baseTemplate);
  EXPECT_EQ(scene->getRow(0)->_dataBind, data->getAt(0));
}

}  // namespace
