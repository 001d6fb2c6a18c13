#include "ui/functional/trellis_list.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_event.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisList, KW_FIELDS_TrellisList)

int TrellisList::getItemCount() const {
  if (Core::kwObjectList* data = Trellis::resolve<Core::kwObjectList>(_gameData)) return data->getCount();
  return _children != nullptr ? _children->getCount() : 0;
}

int TrellisList::getNextSelectableIndex(int direction) const {
  const int count = getItemCount();
  if (count <= 0 || (direction != Trellis::kCycleNext && direction != Trellis::kCyclePrev)) return -1;
  const long long next = static_cast<long long>(_selectedIndex) + direction;
  if (next >= 0 && next < count) return static_cast<int>(next);
  if (!_wrap) return -1;
  return next < 0 ? count - 1 : 0;
}

void TrellisList::cycle(int direction, bool /*giveFocus*/) {
  const int next = getNextSelectableIndex(direction);
  if (next < 0) return;
  _selectedIndex = next;
  _linkedListNeedsUpdate = true;
}

TrellisListScene* TrellisList::getLinkedListScene() const { return Trellis::resolve<TrellisListScene>(_linkedTrellisListScene); }

void TrellisList::setFocusItem(int index, bool /*skipLeaveEvents*/) {
  _focusItemIndex = index;
  if (TrellisListScene* scene = getLinkedListScene()) scene->_focusItemIndex = index;
  TrellisFunctional* first = _children != nullptr && _children->getCount() > 0 ? _children->getAt(0) : nullptr;
  if (first == nullptr) return;
  first->_playerInputType = _playerInputType;
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr) return;
  // The owning menu is found from the child.
  ui->giveFocus(first, nullptr, getPlayer());
}

void TrellisList::update() {
  if (_indexNeedsUpdate) {
    _indexNeedsUpdate = false;
    _selectedIndex = _initialSelectedIndex;
    if (TrellisListScene* scene = getLinkedListScene()) {
      scene->_offset = _selectedIndex - scene->_minOffset;
      scene->_focusItemIndex = scene->_initialFocusItemIndex;
    }
  }
  TrellisFunctional::update();
}
