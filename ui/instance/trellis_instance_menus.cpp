// The UI instance's domains, menu collections and focus.
//
// A menu's type chooses its collection and its active slot: the standard
// list (opening order) and _standardActiveMenu, the notification queue
// (arrival order, the head shown) and _notificationActiveMenu, the system
// queue (falling priority, a newcomer before equal ones, the head shown) and
// _systemActiveMenu. Names are the name parts of the objects' handles,
// compared ignoring case.

#include "core/object/containers/smart_pointer.h"
#include "core/runtime/text/string_utils.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/visual/trellis_scene.h"

namespace {

// A missing name on either side counts as no match, so an unnamed object is never found, not even
// by a null name.
bool namedAs(const Core::kwObject* object, const char* name) {
  const char* own = Trellis::handleNameOf(object);
  return own != nullptr && name != nullptr && Core::kwStricmp(own, name) == 0;
}

// Takes a null object quietly. The type is passed as a meta object, so one helper serves each life
// cycle event below.
void fire(TrellisFunctional* object, const Core::kwMetaObject* type) {
  if (object != nullptr) object->fireEvent(type);
}

// activate, then Activate and Open.
void openLifeCycle(TrellisMenu* menu) {
  // The menu's own activate runs before either event is fired, so the events go to a menu that has
  // already been through it.
  menu->activate();
  fire(menu, TrellisFunctionalEventActivate::getClassMetaSafe());
  fire(menu, TrellisFunctionalEventOpen::getClassMetaSafe());
}

// deactivate, then Deactivate and Close.
void closeLifeCycle(TrellisMenu* menu) {
  menu->deactivate();
  fire(menu, TrellisFunctionalEventDeactivate::getClassMetaSafe());
  fire(menu, TrellisFunctionalEventClose::getClassMetaSafe());
}

}  // namespace

// Gives the address of the slot, not its content, so a caller can read the current menu and later
// swap it in place with replaceRef. An unknown type gives null, which callers test before they
// dereference.
TrellisMenu** TrellisInstance::activeSlotOf(int menuType) {
  switch (menuType) {
    case Trellis::eMT_Default: return &_standardActiveMenu;
    case Trellis::eMT_Notification: return &_notificationActiveMenu;
    case Trellis::eMT_System: return &_systemActiveMenu;
    default: return nullptr;
  }
}

// The list stays owned by the instance; no reference is added for the caller. An unknown type
// gives null here, while isMenuOpen falls back to the standard list.
TrellisMenuList* TrellisInstance::collectionOf(int menuType) const {
  switch (menuType) {
    case Trellis::eMT_Default: return _standardMenuList;
    case Trellis::eMT_Notification: return _notificationQueue;
    case Trellis::eMT_System: return _systemMenuQueue;
    default: return nullptr;
  }
}

// ---- Domains ----

void TrellisInstance::openDomain(const char* name, Core::kwMemoryPool* pool) {
  if (_root == nullptr || _root->_domainChildren == nullptr || _openDomains == nullptr) return;
  TrellisDomain* domain = nullptr;
  // The loop condition stops at the first match, so of two domains with the same name the earlier
  // child of the root wins.
  for (int i = 0; i < _root->_domainChildren->getCount() && domain == nullptr; ++i) {
    TrellisDomain* candidate = _root->_domainChildren->getAt(i);
    if (namedAs(candidate, name)) domain = candidate;
  }
  // A domain that is already open is left alone: its menus are not loaded twice and its Open and
  // Activate are not fired again.
  if (domain == nullptr || isDomainOpen(domain)) return;
  Core::kwSmartPointer<TrellisDomain> keep(domain);
  domain->loadMenus(pool != nullptr ? pool : getMemoryPool());
  // A domain fires Open before Activate.
  fire(domain, TrellisFunctionalEventOpen::getClassMetaSafe());
  fire(domain, TrellisFunctionalEventActivate::getClassMetaSafe());
  // The domain joins the open list last, so until here isDomainOpen still answers false for it.
  _openDomains->append(domain);
}

void TrellisInstance::closeDomain(const char* name) {
  Core::kwSmartPointer<TrellisDomain> domain;
  // The assignment takes a reference of its own beside the one findOpenDomain added. The release
  // on the next line drops the added one, which leaves exactly the smart pointer's.
  domain = findOpenDomain(name);
  Core::kwObjectRelease(domain.get());  // findOpenDomain's reference
  if (!domain) return;
  domain->unloadMenus();
  fire(domain.get(), TrellisFunctionalEventDeactivate::getClassMetaSafe());
  fire(domain.get(), TrellisFunctionalEventClose::getClassMetaSafe());
  // The position is looked up only after the unload and the events, so an index taken earlier
  // cannot go stale. The smart pointer keeps the domain alive when the list lets go of it.
  const int at = _openDomains->find(domain.get());
  if (at >= 0) _openDomains->remove(at);
}

// Closes the menus but leaves the domain itself loaded and in the open list; closeDomain does that
// other half.
void TrellisInstance::closeDomainMenus(const char* name) {
  Core::kwSmartPointer<TrellisDomain> domain;
  domain = findOpenDomain(name);
  Core::kwObjectRelease(domain.get());  // findOpenDomain's reference
  if (!domain) return;
  // Events still queued (the domain's own Open and Activate among them,
  // when no update has run since it opened) complete first as far as they
  // do without time passing: a menu they open is then open, and closed
  // with the rest, instead of opening once its domain is closed.
  runEventQueue();
  if (domain->_loadedMenus != nullptr) {
    // Holds the list itself, so it outlives the loop even if closing a menu makes the domain drop
    // it.
    Core::kwSmartPointer<TrellisMenuList> menus = domain->_loadedMenus;
    for (int i = 0; i < menus->getCount(); ++i) {
      TrellisMenu* menu = menus->getAt(i);
      if (menu == nullptr) continue;
      if (isMenuOpen(menu)) {
        closeOpenMenu(menu);
      } else if (menu->_menuType == Trellis::eMT_System && !menu->_active) {
        // Queued behind the head and never opened: it would come forward
        // later, after its domain closed.
        removeMenuFromQueue(menu);
      }
    }
  }
}

// The domain returned carries an extra reference that the caller must release, as closeDomain and
// closeDomainMenus do right after the call. Null means not open, and then no reference was added.
TrellisDomain* TrellisInstance::findOpenDomain(const char* name) {
  if (_openDomains == nullptr) return nullptr;
  for (int i = 0; i < _openDomains->getCount(); ++i) {
    TrellisDomain* domain = _openDomains->getAt(i);
    if (namedAs(domain, name)) {
      domain->addRefInternal();
      return domain;
    }
  }
  return nullptr;
}

bool TrellisInstance::isDomainOpen(const TrellisDomain* domain) const {
  return domain != nullptr && _openDomains != nullptr && _openDomains->find(domain) >= 0;
}

// ---- Menus ----

TrellisMenu* TrellisInstance::findMenu(const char* name) const {
  if (_root == nullptr || _root->_domainChildren == nullptr) return nullptr;
  // Domains are asked in the root's order, open or not, and the first one that knows the name
  // decides.
  for (int i = 0; i < _root->_domainChildren->getCount(); ++i) {
    const TrellisDomain* domain = _root->_domainChildren->getAt(i);
    if (TrellisMenu* menu = domain != nullptr ? domain->findMenu(name) : nullptr) return menu;
  }
  return nullptr;
}

bool TrellisInstance::isMenuOpen(const TrellisMenu* menu) const {
  if (menu == nullptr) return false;
  const int type = menu->_menuType;
  const TrellisMenuList* collection =
      type == Trellis::eMT_Notification || type == Trellis::eMT_System ? collectionOf(type) : _standardMenuList;
  if (collection == nullptr) return false;
  for (int i = 0; i < collection->getCount(); ++i) {
    const TrellisMenu* entry = collection->getAt(i);
    // Being listed is not enough, the entry must also be active, so a system menu still waiting
    // behind the head is not open. A template counts as open while an active copy of it is listed:
    // once openMenuInstance has put a copy of M in the list, asking about M finds the copy through
    // its _instanced.
    if (entry != nullptr && (entry == menu || entry->_instanced == menu) && entry->_active) return true;
  }
  return false;
}

void TrellisInstance::countOpened(const TrellisMenu* menu) {
  // A menu with no scene to show opens (its events run) but is not counted.
  if (menu != nullptr && menu->hasSceneToShow()) ++_menusOpened;
}

void TrellisInstance::openMenu(TrellisMenu* menu, const Core::kwHandle& externalObject, TrellisFunctional* focusOverride) {
  if (menu == nullptr) return;
  // Keeps the menu alive to the end of the call, whatever the lists and the life cycle do with it.
  Core::kwSmartPointer<TrellisMenu> keep(menu);
  // Held until the menu's Activate completes or it closes.
  menu->setFocusOverride(focusOverride);
  menu->_externalObject = externalObject;
  switch (menu->_menuType) {
    case Trellis::eMT_Default:
      _standardMenuList->append(menu);
      countOpened(menu);
      openLifeCycle(menu);
      break;
    case Trellis::eMT_Notification: {
      // A notification whose info asks for it is dropped while one with an
      // info of the same class is queued.
      const auto* notification = menu->isOfType(TrellisNotification::getClassMetaSafe())
                                     ? static_cast<const TrellisNotification*>(menu)
                                     : nullptr;
      // The menu type and the class are separate things, so the cast is made only after the class
      // check. A menu queued as a notification without being one has no info and skips the search
      // for duplicates.
      const TrellisNotificationInfo* info = notification != nullptr ? notification->_notificationInfo : nullptr;
      if (info != nullptr && info->_removeDuplicates) {
        for (int i = 0; i < _notificationQueue->getCount(); ++i) {
          const TrellisMenu* queued = _notificationQueue->getAt(i);
          if (queued == nullptr || !queued->isOfType(TrellisNotification::getClassMetaSafe())) continue;
          const TrellisNotificationInfo* other = static_cast<const TrellisNotification*>(queued)->_notificationInfo;
          // Meta objects are compared by identity, so the infos must be of exactly the same class;
          // a derived info class does not count. The return comes before the append, so a dropped
          // notification is neither queued nor counted.
          if (other != nullptr && other->getMeta() == info->getMeta()) return;
        }
      }
      _notificationQueue->append(menu);
      countOpened(menu);
      // The head goes into the slot, but the life cycle below runs for the newcomer. With A queued
      // and shown, opening B gives A, B: A equals the slot's menu, so changeActiveMenu returns at
      // once, and B gets its Activate and Open while it waits.
      if (TrellisMenu* head = _notificationQueue->getAt(0)) {
        TrellisMenu** slot = activeSlotOf(head->_menuType);
        changeActiveMenu(head, slot != nullptr ? *slot : nullptr);
      }
      openLifeCycle(menu);
      break;
    }
    case Trellis::eMT_System: {
      // Sorted by falling priority; a newcomer before equal ones.
      int low = 0;
      int high = _systemMenuQueue->getCount();
      // Binary search for the first entry that does not rank above the newcomer. With priorities
      // 9, 5, 5, 1 and a newcomer of 5: mid 2 moves high to 2, mid 1 moves high to 1, mid 0 holds
      // 9 and moves low to 1, so the newcomer goes in at 1, ahead of both fives. The queue must
      // already be sorted for this to hold.
      while (low < high) {
        const int mid = low + (high - low) / 2;
        if (TrellisMenu::compareMenuPriority(_systemMenuQueue->getAt(mid), menu)) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      if (low == _systemMenuQueue->getCount()) {
        _systemMenuQueue->append(menu);
      } else {
        _systemMenuQueue->insert(low, menu);
      }
      // Counted on entering the queue, even when the menu lands behind the head and has not been
      // opened yet.
      countOpened(menu);
      // The life cycle runs for the head, not for the newcomer as with notifications. A menu that
      // lands further back gets no activate and no events here, which is why closeDomainMenus has
      // to take such entries out of the queue itself.
      Core::kwSmartPointer<TrellisMenu> head = _systemMenuQueue->getAt(0);
      if (head) {
        TrellisMenu** slot = activeSlotOf(head->_menuType);
        changeActiveMenu(head.get(), slot != nullptr ? *slot : nullptr);
        openLifeCycle(head.get());
      }
      break;
    }
    default:
      break;
  }
}

void TrellisInstance::openMenuByName(const char* name, const Core::kwHandle& externalObject) {
  TrellisMenu* menu = findMenu(name);
  // An unknown name and a menu that is already open are both ignored. Since isMenuOpen also
  // matches active copies, a template is not opened by name while one of its copies is open.
  if (menu == nullptr || isMenuOpen(menu)) return;
  openMenu(menu, externalObject, nullptr);
}

TrellisMenu* TrellisInstance::openMenuInstance(const char* name, const Core::kwHandle& externalObject) {
  TrellisMenu* source = findMenu(name);
  if (source == nullptr) return nullptr;
  Core::kwSmartPointer<TrellisMenu> keep(source);
  // Of the template's own class, so that the full copy is field by field.
  Core::kwObject* made = source->getMeta()->createInstance(source->getMemoryPool());
  if (made == nullptr) return nullptr;
  auto* copy = static_cast<TrellisMenu*>(made);
  copy->copyAllFrom(source);
  // A focus override the full copy brought is held by the copy too.
  copy->setFocusOverride(copy->_focusOverride);
  // Widgets of its own, copies of the template's.
  copy->copyScriptedObjects(source->_scriptedObjects);
  // The copy gets a new scene that points back to the template's, and that link is set before
  // initialize runs. The copy then takes its own reference and the creation reference is released,
  // so the copy is left holding the scene. If no scene can be made, the copy keeps what the full
  // copy gave it.
  if (TrellisScene* scene = TrellisScene::instantiateFromPool(getMemoryPool())) {
    Trellis::replaceRef(scene->_instanceOriginal, source->_associatedScene);
    scene->initialize();
    Trellis::replaceRef(copy->_associatedScene, scene);
    scene->release();
  }
  // Copies go into the standard list whatever the template's type is. This must come before the
  // release below, which gives up the creation reference.
  _standardMenuList->append(copy);
  countOpened(source);  // the copy's scene instances the template's
  // This link marks the menu as a copy: closeMenuInstances picks its menus by it, and isMenuOpen
  // uses it to match the template.
  copy->_instanced = source;  // not counted
  copy->_externalObject = externalObject;
  copy->release();  // the standard list holds it
  openLifeCycle(copy);
  // The caller gets no reference of its own and must take one to keep the menu beyond its stay in
  // the list.
  return copy;
}

// Closes only the menu in front: the head of a queue, or the active standard menu. A null menu
// means whichever that is; any other menu that is not in front is left untouched.
void TrellisInstance::closeMenu(int menuType, TrellisMenu* menu) {
  if (menuType == Trellis::eMT_System || menuType == Trellis::eMT_Notification) {
    TrellisMenuList* queue = collectionOf(menuType);
    TrellisMenu** slot = activeSlotOf(menuType);
    if (queue == nullptr || queue->getCount() == 0) return;
    if (menu != nullptr && queue->getAt(0) != menu) return;
    queue->remove(0);
    if (queue->getCount() == 0) {
      // The queue has just run empty. The slot's menu is held locally, so it lives through its
      // closing events and the clearing of the slot.
      Core::kwSmartPointer<TrellisMenu> active = *slot;
      if (active) closeLifeCycle(active.get());
      Trellis::replaceRef(*slot, static_cast<TrellisMenu*>(nullptr));
    } else if (TrellisMenu* head = queue->getAt(0)) {
      TrellisMenu** headSlot = activeSlotOf(head->_menuType);
      changeActiveMenu(head, headSlot != nullptr ? *headSlot : nullptr);
    }
  } else if (menuType == Trellis::eMT_Default) {
    if (_standardActiveMenu == nullptr || (menu != nullptr && menu != _standardActiveMenu)) return;
    Core::kwSmartPointer<TrellisMenu> active = _standardActiveMenu;
    closeLifeCycle(active.get());
    // Searched for after the life cycle has run, so a menu that has already left the list by then
    // is simply not found.
    const int at = _standardMenuList->find(active.get());
    if (at >= 0) _standardMenuList->remove(at);
    Trellis::replaceRef(_standardActiveMenu, static_cast<TrellisMenu*>(nullptr));
    const int count = _standardMenuList->getCount();
    if (count > 0) {
      // The most recently opened menu left takes over: with A, B, C listed and C closed, B becomes
      // active. The slot was cleared above, so for a standard menu there is no previous one to
      // deactivate again. It gets Activate without Open, as it was opened before.
      if (Core::kwSmartPointer<TrellisMenu> last = _standardMenuList->getAt(count - 1)) {
        TrellisMenu** slot = activeSlotOf(last->_menuType);
        changeActiveMenu(last.get(), slot != nullptr ? *slot : nullptr);
        fire(last.get(), TrellisFunctionalEventActivate::getClassMetaSafe());
      }
    }
  }
}

void TrellisInstance::closeOpenMenu(TrellisMenu* menu) {
  if (menu == nullptr || !isMenuOpen(menu)) return;
  Core::kwSmartPointer<TrellisMenu> keep(menu);
  // The active standard menu leaves slot and list at once, before its closing events. For other
  // menus just the life cycle runs here. The reference above keeps the menu alive once slot and
  // list have let go.
  if (menu == _standardActiveMenu) {
    Trellis::replaceRef(_standardActiveMenu, static_cast<TrellisMenu*>(nullptr));
    removeMenuFromQueue(menu);
  }
  closeLifeCycle(menu);
}

void TrellisInstance::closeMenuInstance(TrellisMenu* menu) {
  if (menu == nullptr || !isMenuOpen(menu)) return;
  Core::kwSmartPointer<TrellisMenu> keep(menu);
  // An active standard menu leaves the list when its Close completes.
  if (menu == _standardActiveMenu) Trellis::replaceRef(_standardActiveMenu, static_cast<TrellisMenu*>(nullptr));
  closeLifeCycle(menu);
}

// An unknown name gives null, which closeOpenMenu ignores.
void TrellisInstance::closeMenuByName(const char* name) { closeOpenMenu(findMenu(name)); }

void TrellisInstance::closeMenuInstances() {
  if (_standardMenuList == nullptr) return;
  // A snapshot: closing changes the list.
  Core::kwSmartPointer<TrellisMenuList> snapshot;
  // The new list comes with a creation reference and the smart pointer adds one. The release below
  // drops the first, so the snapshot goes away when the function returns.
  snapshot = TrellisMenuList::instantiateFromPool(getMemoryPool());
  Core::kwObjectRelease(snapshot.get());
  if (!snapshot) return;
  for (int i = 0; i < _standardMenuList->getCount(); ++i) snapshot->append(_standardMenuList->getAt(i));
  for (int i = 0; i < snapshot->getCount(); ++i) {
    TrellisMenu* menu = snapshot->getAt(i);
    // Templates and plainly opened menus have no _instanced and stay open. If closing one copy has
    // closed another, closeMenuInstance notices through isMenuOpen and does nothing.
    if (menu != nullptr && menu->_instanced != nullptr) closeMenuInstance(menu);
  }
}

// Touches the collection only. A caller that removes the active menu must clear its slot as well,
// as closeOpenMenu does.
void TrellisInstance::removeMenuFromQueue(TrellisMenu* menu) {
  if (menu == nullptr) return;
  TrellisMenuList* collection = collectionOf(menu->_menuType);
  if (collection == nullptr) return;
  const int at = collection->find(menu);
  if (at >= 0) collection->remove(at);
}

void TrellisInstance::changeActiveMenu(TrellisMenu* menu, TrellisMenu* previous) {
  // Callers may pass the current head each time without checking: a menu that is already active is
  // neither deactivated nor updated again.
  if (menu == previous) return;
  Core::kwSmartPointer<TrellisMenu> keepMenu(menu);
  // The previous menu usually comes straight from the slot, and the slot's reference is dropped by
  // the replaceRef at the end, so both menus are held for the whole switch.
  Core::kwSmartPointer<TrellisMenu> keepPrevious(previous);
  if (previous != nullptr) {
    previous->deactivate();
    fire(previous, TrellisFunctionalEventDeactivate::getClassMetaSafe());
  }
  // With no new menu there is no type to choose a slot by, so the previous menu is deactivated but
  // its slot keeps it; clearing that is up to the caller.
  if (menu == nullptr) return;
  menu->update();
  if (TrellisMenu** slot = activeSlotOf(menu->_menuType)) Trellis::replaceRef(*slot, menu);
}

void TrellisInstance::giveFocus(TrellisFunctional* target, TrellisMenu* menu, int player) {
  if (target == nullptr) return;
  // The owning menu: the target itself, or the first menu up its parents.
  const TrellisMenu* owner = nullptr;
  Trellis::ChainRecord seen;
  // The record of objects already met ends the walk if the parents form a loop; then no owner is
  // found and the call does nothing.
  for (TrellisFunctional* f = target; f != nullptr && !seen.seen(f); f = f->getParent()) {
    if (f->isOfType(TrellisMenu::getClassMetaSafe())) {
      owner = static_cast<TrellisMenu*>(f);
      break;
    }
  }
  if (owner == nullptr) return;
  Core::kwSmartPointer<TrellisFunctional> keep(target);
  TrellisMenu* active = nullptr;
  switch (owner->_menuType) {
    case Trellis::eMT_System: active = _systemActiveMenu; break;
    case Trellis::eMT_Notification: active = _notificationActiveMenu; break;
    case Trellis::eMT_Default:
      // Only for a standard owner does the menu argument matter: it is made active first, so the
      // focus goes to it and not to the menu active before. A null menu leaves the active one in
      // place.
      if (menu != nullptr && menu != _standardActiveMenu) {
        TrellisMenu** slot = activeSlotOf(menu->_menuType);
        changeActiveMenu(menu, slot != nullptr ? *slot : nullptr);
      }
      active = _standardActiveMenu;
      break;
    default: return;
  }
  if (active != nullptr) {
    Core::kwSmartPointer<TrellisMenu> keepActive(active);
    // The target goes to the active menu of the owner's type, which need not be the owner itself.
    // With no active menu the request is dropped.
    active->setActiveObject(target, player);
  }
}

void TrellisInstance::forgetObject(Core::kwObject* object) {
  if (object == nullptr) return;
  // The lists and slots below may hold the last references, so the object is kept until the final
  // step, which still reads it.
  Core::kwSmartPointer<Core::kwObject> keep(object);
  for (TrellisMenuList* list : {_standardMenuList, _systemMenuQueue, _notificationQueue}) {
    // Searches again after each removal, so an object listed several times goes completely and
    // shifted positions do no harm. A null list starts at -1, so the loop never touches it.
    for (int at = list != nullptr ? list->find(object) : -1; at >= 0; at = list->find(object)) list->remove(at);
  }
  for (TrellisMenu** slot : {&_standardActiveMenu, &_systemActiveMenu, &_notificationActiveMenu}) {
    if (*slot == object) Trellis::releaseAndClear(*slot);
  }
  for (TrellisSceneList* list : {_activeSceneList, _toRemoveSceneList}) {
    for (int at = list != nullptr ? list->find(object) : -1; at >= 0; at = list->find(object)) list->remove(at);
  }
  if (_scriptedObjects != nullptr) {
    for (int at = _scriptedObjects->find(object); at >= 0; at = _scriptedObjects->find(object)) _scriptedObjects->remove(at);
  }
  if (_openDomains != nullptr) {
    for (int at = _openDomains->find(object); at >= 0; at = _openDomains->find(object)) _openDomains->remove(at);
  }
  // A menu still open holds its focus holders, itself among them, as its
  // Deactivate would have let go of them.
  if (object->isOfType(TrellisMenu::getClassMetaSafe())) {
    auto* menu = static_cast<TrellisMenu*>(object);
    if (menu->_activeMenuObjectList != nullptr) menu->_activeMenuObjectList->removeAll();
    menu->setFocusOverride(nullptr);
  }
}

// ---- Hit tests for the scripts ----

bool TrellisInstance::isPointInsideAnyMenu(const Math::kwVec3f& point, bool ignoreVisibility) {
  if (_activeSceneList == nullptr) return false;
  for (int i = 0; i < _activeSceneList->getCount(); ++i) {
    const TrellisScene* scene = _activeSceneList->getAt(i);
    if (scene == nullptr || scene->_children == nullptr) continue;
    // Only the direct children of each active scene are asked here, and the first hit settles it.
    for (int c = 0; c < scene->_children->getCount(); ++c) {
      TrellisVisual* child = scene->_children->getAt(c);
      if (child != nullptr && child->hitTest(point, ignoreVisibility, true)) return true;
    }
  }
  return false;
}

bool TrellisInstance::isPointStoppedByAnyMenu(const Math::kwVec3f& point, bool ignoreVisibility) {
  if (_scriptedObjects == nullptr) return false;
  for (int i = 0; i < _scriptedObjects->getCount(); ++i) {
    const TrellisScriptedCommon* widget = _scriptedObjects->getAt(i);
    TrellisVisual* visual = widget != nullptr ? widget->getVisual() : nullptr;
    // Goes by widgets, not scenes. A widget without a visual, one whose visual has no parent, and
    // one that lets clicks pierce cannot stop the point, so a point can be inside a menu and still
    // not be stopped.
    if (visual == nullptr || visual->getParent() == nullptr || widget->_clicksCanPierce) continue;
    if (visual->hitTest(point, ignoreVisibility, true)) return true;
  }
  return false;
}
