/*
 * Keeps a selected index over either a resolved data list or the child objects, and keeps a row
 * window in the linked list scene in step with it. Activation prepares the proxy child, resets the
 * selection and fills the rows; each update clamps and refills them, so changed data shows up
 * there. Stepping changes the index first, then the scene's focused row, then the input focus. The
 * scene's offset and focused row are shared state that several methods write directly. Events
 * raised on the way can run other code, so methods hold smart pointers to the list, scene or
 * proxy.
 */
#include "ui/functional/trellis_list.h"

#include <algorithm>
#include <cstdlib>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"

KW_REGISTER_CLASS(TrellisList, KW_FIELDS_TrellisList)
KW_REGISTER_CLASS(TrellisActionDynamicDataListRefocus, KW_FIELDS_TrellisActionDynamicDataListRefocus)

namespace {

// A direction of a file or a script: its sign (0 moves nowhere).
int directionOf(int direction) { return direction > 0 ? Trellis::kCycleNext : (direction < 0 ? Trellis::kCyclePrev : 0); }

// Does nothing when the scene is null or has no scene for that row. The row is held until its
// event has been raised.
void raiseOnRow(TrellisListScene* scene, int row, const Core::kwMetaObject* type) {
  if (scene == nullptr) return;
  if (TrellisScene* target = scene->getRow(row)) {
    Core::kwSmartPointer<TrellisScene> keep(target);
    target->raiseEvent(type);
  }
}

}  // namespace

// ---- Queries ----

Core::kwObjectList* TrellisList::getGameData() const { return Trellis::resolve<Core::kwObjectList>(_gameData); }

// Falls back to the children whenever the data handle does not resolve, so a list meant for data
// then counts its proxy child.
int TrellisList::getItemCount() const {
  if (const Core::kwObjectList* data = getGameData()) return data->getCount();
  return _children != nullptr ? _children->getCount() : 0;
}

TrellisListScene* TrellisList::getLinkedListScene() const { return Trellis::resolve<TrellisListScene>(_linkedTrellisListScene); }

// With 3 items, index 2 selected, wrapping on and child 0 disabled, a step forward goes 3, wraps
// to 0, skips it and returns 1. Coming back to the selected index gives -1, so a single item has
// no next one.
int TrellisList::getNextSelectableIndex(int direction) const {
  const int d = directionOf(direction);
  const int count = getItemCount();
  if (count <= 0 || d == 0) return -1;
  const bool dynamic = getGameData() != nullptr;
  // Widened so that stepping from an extreme index cannot overflow an int.
  long long c = static_cast<long long>(_selectedIndex) + d;
  // Every item is looked at once at most (a selection outside the items
  // never comes round again).
  for (int steps = 0; steps <= count + 1; ++steps) {
    if (c < 0 || c >= count) {
      if (!_wrap) return -1;
      c = d > 0 ? 0 : count - 1;
    }
    if (c == _selectedIndex) return -1;
    // Data entries have no enabled state to test here, so the first index in range is taken.
    if (dynamic) return static_cast<int>(c);
    const TrellisFunctional* child = _children != nullptr ? _children->getAt(static_cast<int>(c)) : nullptr;
    if (child != nullptr && child->isEnabled()) return static_cast<int>(c);
    c += d;
  }
  return -1;
}

// ---- Selection ----

void TrellisList::cycle(int direction, bool giveFocus) {
  _linkedListNeedsUpdate = true;
  const int next = getNextSelectableIndex(direction);
  if (next < 0) return;
  // Stored before any event is raised, so code run by those events already sees the new selection.
  _selectedIndex = next;
  Core::kwSmartPointer<TrellisList> self(this);
  if (TrellisListScene* scene = getLinkedListScene()) {
    Core::kwSmartPointer<TrellisListScene> keep(scene);
    const int row = scene->moveFocus(directionOf(direction));
    if (row >= 0) {
      // Without focus only the row number is recorded, and no row events are raised.
      if (!giveFocus) {
        scene->_focusItemIndex = row;
        return;
      }
      // LoseFocus must go out before the field is overwritten, because the field is what still
      // names the old row.
      raiseOnRow(scene, scene->_focusItemIndex, TrellisVisualEventLoseFocus::getClassMetaSafe());
      scene->_focusItemIndex = row;
      raiseOnRow(scene, row, TrellisVisualEventGainFocus::getClassMetaSafe());
    }
  }
  // Only a static list passes focus to the child at the index. With data, the index counts data
  // entries, not children.
  if (giveFocus && getGameData() == nullptr && _children != nullptr && _selectedIndex < _children->getCount()) {
    if (TrellisFunctional* child = _children->getAt(_selectedIndex)) {
      if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->giveFocus(child, nullptr, getPlayer());
    }
  }
}

void TrellisList::cyclePage(int direction, bool giveFocus) {
  TrellisListScene* scene = getLinkedListScene();
  if (scene == nullptr) return;
  Core::kwSmartPointer<TrellisListScene> keep(scene);
  const int d = directionOf(direction);
  const int rows = scene->getRowCount();
  if (getItemCount() > rows) {
    // The distance to the edge row. With 5 rows and row 2 focused, going forward gives 2 - 4 = -2,
    // so 2 steps reach row 4 and the final call makes a third; going back also takes 2 steps, to
    // row 0.
    const long long k = d > 0 ? static_cast<long long>(scene->_focusItemIndex) - (rows - 1) : scene->_focusItemIndex;
    // A focused row outside the rows (a file's) steps no further than
    // across them.
    const long long steps = std::min<long long>(std::llabs(k), rows);
    for (long long i = 0; i < steps; ++i) cycle(d, giveFocus);
  }
  cycle(d, giveFocus);
}

void TrellisList::resetSelection() {
  _selectedIndex = _initialSelectedIndex;
  if (TrellisListScene* scene = getLinkedListScene()) {
    // Row i shows item i + offset, so the initial item lands on row _minOffset: initial index 3
    // with a minimum offset of 1 gives offset 2, and row 1 shows item 3.
    scene->_offset = _initialSelectedIndex - scene->_minOffset;
    scene->_focusItemIndex = scene->_initialFocusItemIndex;
  }
}

void TrellisList::clampSelection() {
  const Core::kwObjectList* data = getGameData();
  if (data == nullptr || _selectedIndex <= data->getCount()) return;
  if (TrellisListScene* scene = getLinkedListScene()) scene->_focusItemIndex = scene->_initialFocusItemIndex;
  // The initial index is used only if it fits the current data, otherwise 0. The scene's offset is
  // left as it was.
  _selectedIndex = _initialSelectedIndex < data->getCount() ? _initialSelectedIndex : 0;
}

// ---- The list scene ----

void TrellisList::refreshListScene() {
  TrellisListScene* scene = getLinkedListScene();
  if (scene == nullptr) return;
  Core::kwSmartPointer<TrellisListScene> keep(scene);
  const int rows = scene->getRowCount();
  // The row list is created on first use from the scene's own pool and reused by later refills.
  if (scene->_gameData == nullptr) scene->_gameData = Core::kwObjectList::instantiateFromPool(scene->getMemoryPool());
  if (scene->_gameData == nullptr) return;
  scene->_gameData->setCount(rows);
  Core::kwObjectList* data = getGameData();
  const int n = getItemCount();
  Core::kwObject* invalid = _invalidSourceObject.getObject();
  // Over no items every row shows the invalid object (no offset is taken
  // modulo nothing).
  if (n > 0) {
    // Brings an offset that has run one full round back into range, so repeated scrolling does not
    // let it grow: with 5 items, 5 becomes 0 and -5 becomes 0, while -2 stays.
    if (scene->_offset >= n) scene->_offset -= n;
    if (scene->_offset <= -n) scene->_offset += n;
  }
  for (int i = 0; i < rows; ++i) {
    long long j = static_cast<long long>(i) + scene->_offset;
    Core::kwObject* entry = invalid;
    if (n > 0) {
      // An offset still more than a round away (a file's) wraps by as many
      // rounds as it takes.
      if ((j < 0 || j >= n) && _wrap) j = ((j % n) + n) % n;
      if (j >= 0 && j < n) {
        entry = data != nullptr ? data->getAt(static_cast<int>(j))
                                : (_children != nullptr ? _children->getAt(static_cast<int>(j)) : nullptr);
      }
    }
    scene->_gameData->setAt(i, entry);
  }
}

// ---- The proxy child of a dynamic list ----

void TrellisList::createProxyChild() {
  if (_children == nullptr) {
    _children = TrellisFunctionalList::instantiateFromPool(getMemoryPool());
    if (_children == nullptr) return;
  }
  // The proxy has to be child 0, since binding the events and setting the focus both look for it
  // there.
  _children->removeAll();
  TrellisMenu* proxy = TrellisMenu::instantiateFromPool(getMemoryPool());
  if (proxy == nullptr) return;
  _children->insert(0, proxy);
  setParentOf(proxy);
  proxy->release();  // the list holds it
}

void TrellisList::bindDataEventsToChild() {
  TrellisFunctional* proxy = _children != nullptr && _children->getCount() > 0 ? _children->getAt(0) : nullptr;
  if (proxy == nullptr || _dataEvents == nullptr) return;
  Core::kwMemoryPool* pool = getMemoryPool();
  Utils::kwDataBinding* binding = Utils::kwDataBinding::instantiateFromPool(pool);
  Utils::kwDataBindingEntity* source = Utils::kwDataBindingEntity::instantiateFromPool(pool);
  Utils::kwDataBindingEntity* destination = Utils::kwDataBindingEntity::instantiateFromPool(pool);
  // All three objects are needed; if one could not be made, no binding is stored or applied.
  if (binding != nullptr && source != nullptr && destination != nullptr) {
    // Applied once here: the manager does not run it every frame.
    if (Utils::kwDataBindingManager* manager = Utils::kwDataBindingManager::findInstance()) manager->removeBinding(binding);
    // Both ends by handle, so the binding never names a freed object.
    source->_objectHandle.assignObject(_dataEvents);
    destination->_objectHandle.assignObject(proxy);
    destination->_fieldName = Core::kwStringRef("_events");
    Trellis::replaceRef(binding->_source, source);
    Trellis::replaceRef(binding->_destination, destination);
    Trellis::replaceRef(_bindEventsToChild, binding);
    binding->update();
  }
  Core::kwObjectRelease(binding);
  Core::kwObjectRelease(source);
  Core::kwObjectRelease(destination);
}

// Without a first child nothing changes, not even the stored row.
void TrellisList::setFocusItem(int row, bool skipLoseFocus, bool noFocus) {
  TrellisFunctional* first = _children != nullptr && _children->getCount() > 0 ? _children->getAt(0) : nullptr;
  if (first == nullptr) return;
  Core::kwSmartPointer<TrellisFunctional> proxy(first);
  Core::kwSmartPointer<TrellisList> self(this);
  // Copied on each call so that the proxy follows the list's current player setting.
  proxy->_playerInputType = _playerInputType;
  TrellisListScene* scene = getLinkedListScene();
  Core::kwSmartPointer<TrellisListScene> keep(scene);
  if (!skipLoseFocus) {
    // Raised while the scene's index still names the row being left.
    if (scene != nullptr) raiseOnRow(scene, scene->_focusItemIndex, TrellisVisualEventLoseFocus::getClassMetaSafe());
    proxy->fireEvent(TrellisFunctionalEventLoseFocus::getClassMetaSafe());
  }
  _focusItemIndex = row;
  if (scene != nullptr) scene->_focusItemIndex = row;
  if (noFocus) return;
  if (scene != nullptr) raiseOnRow(scene, scene->_focusItemIndex, TrellisVisualEventGainFocus::getClassMetaSafe());
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->giveFocus(proxy.get(), nullptr, getPlayer());
}

// ---- Life ----

void TrellisList::activate() {
  Core::kwSmartPointer<TrellisList> self(this);
  // Tests the handle itself, not what it resolves to, so the proxy is made even if the data cannot
  // be found yet. Existing children are kept, so activating again does not replace the proxy.
  if (!_gameData.isNull() && (_children == nullptr || _children->getCount() == 0)) {
    createProxyChild();
    bindDataEventsToChild();
  }
  // The reset happens right below, so the next update must not repeat it.
  _indexNeedsUpdate = false;
  resetSelection();
  if (getGameData() != nullptr) clampSelection();
  if (!_skipListSceneActivate && !_linkedTrellisListScene.isNull()) refreshListScene();
  // Comes last so that a proxy made above is linked and activated with the other children.
  TrellisFunctional::activate();
}

void TrellisList::update() {
  Core::kwSmartPointer<TrellisList> self(this);
  // Runs first because it applies the bindings, which may change the fields that the steps below
  // read.
  TrellisFunctional::update();
  if (_indexNeedsUpdate) {
    _indexNeedsUpdate = false;
    resetSelection();
  }
  if (getGameData() != nullptr) clampSelection();
  if (!_linkedTrellisListScene.isNull()) refreshListScene();
}

void TrellisList::eventComplete(const Core::kwMetaObject* eventType) {
  if (eventType == TrellisFunctionalEventGainFocus::getClassMetaSafe()) {
    Core::kwSmartPointer<TrellisList> self(this);
    if (_resetSelectedIndex) resetSelection();
    if (const Core::kwObjectList* data = getGameData()) {
      if (_selectedIndex >= data->getCount()) _selectedIndex = 0;
      const TrellisListScene* scene = getLinkedListScene();
      const int focused = scene != nullptr ? scene->_focusItemIndex : _focusItemIndex;
      // The row is the smaller of selection and focused row: selection 7 with row 2 focused gives
      // 2, selection 1 with row 3 gives 1. No LoseFocus is sent, as the list is only now gaining
      // focus.
      setFocusItem(std::min(_selectedIndex, focused), true, false);
    } else if (_children != nullptr && _selectedIndex >= 0 && _selectedIndex < _children->getCount()) {
      if (TrellisFunctional* child = _children->getAt(_selectedIndex)) {
        if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->giveFocus(child, nullptr, getPlayer());
      }
    }
  }
  // Reached for every event type, GainFocus included.
  TrellisFunctional::eventComplete(eventType);
}

void TrellisList::userRelease() {
  // Emptied before the reference is dropped, so any other holder of this list is left with no
  // events in it.
  if (_dataEvents != nullptr) _dataEvents->removeAll();
  Trellis::releaseAndClear(_dataEvents);
  Trellis::releaseAndClear(_bindEventsToChild);
  TrellisFunctional::userRelease();
}

// ---- The refocus action ----

void TrellisActionDynamicDataListRefocus::act() {
  TrellisList* list = Trellis::resolve<TrellisList>(_list);
  if (list == nullptr) return;
  Core::kwSmartPointer<TrellisList> keep(list);
  // Resets only the index; the scene keeps its offset and focused row, unlike with resetSelection.
  if (list->_resetSelectedIndex) list->_selectedIndex = list->_initialSelectedIndex;
  if (const Core::kwObjectList* data = list->getGameData(); data != nullptr && data->getCount() < list->_selectedIndex) {
    list->_selectedIndex = 0;
  }
  int row = list->_selectedIndex;
  // With selection 7 and row 2 focused, the row is 2 normally and 7 when the selected index is
  // forced.
  if (!_forceListSelectedIndex) {
    const TrellisListScene* scene = list->_linkedTrellisListScene.isNull() ? nullptr : list->getLinkedListScene();
    const int focused = scene != nullptr ? scene->_focusItemIndex : list->_focusItemIndex;
    row = std::min(row, focused);
  }
  list->setFocusItem(row, _skipLoseFocus, false);
}
