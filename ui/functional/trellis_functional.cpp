/*
 * Runs the tree of functional objects, in which a parent lists its children and each child points
 * back through a handle. Activation, deactivation and updates go down the child lists, while
 * unhandled keys and the lookups of scene and player go up the parent handles. Since either link
 * can be set wrongly by data, the walks detect rings and cut the link that closes one. An event
 * fired on an object first gets the object's own reaction in onEvent, then triggers the matching
 * entries of its event list; eventComplete later finishes a close.
 */
#include "ui/functional/trellis_functional.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisValue, KW_FIELDS_TrellisValue, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisIntValue, KW_FIELDS_TrellisIntValue)
KW_REGISTER_CLASS(TrellisFloatValue, KW_FIELDS_TrellisFloatValue)
KW_REGISTER_CLASS(TrellisBoolValue, KW_FIELDS_TrellisBoolValue)
KW_REGISTER_CLASS(TrellisStringValue, KW_FIELDS_TrellisStringValue)
KW_REGISTER_CLASS(TrellisValueList, KW_NO_FIELDS, Core::kwHolds<TrellisValue>{})
KW_REGISTER_CLASS(TrellisFunctionalList, KW_NO_FIELDS, Core::kwHolds<TrellisFunctional>{})
KW_REGISTER_CLASS(TrellisFunctionalHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisFunctional, KW_FIELDS_TrellisFunctional)

namespace Trellis {

// Applies every data binding of a list in order (entries that are not
// bindings are skipped).
void applyBindings(Utils::kwDataBindingList* list) {
  if (list == nullptr) return;
  Core::kwMetaObject* bindingClass = Utils::kwDataBinding::getClassMetaSafe();
  for (int i = 0; i < list->getCount(); ++i) {
    Core::kwObject* entry = list->getAt(i);
    if (entry != nullptr && entry->isOfType(bindingClass)) static_cast<Utils::kwDataBinding*>(entry)->update();
  }
}

TrellisInput* input() {
  TrellisInstance* ui = TrellisInstance::findInstance();
  // Null without a UI instance, so callers must test the answer.
  return ui != nullptr ? ui->_input : nullptr;
}

}  // namespace Trellis

void TrellisFunctional::userInstantiate(bool fromFile) {
  TrellisObject::userInstantiate(fromFile);
  // Children read from a file get their parent handle here, before the first update.
  adoptChildren();
}

void TrellisFunctional::log() {
  if (_valueList == nullptr) return;
  for (int i = 0; i < _valueList->getCount(); ++i) {
    if (TrellisValue* value = _valueList->getAt(i)) value->log();
  }
}

// The handle is resolved on each call; one that leads to nothing, or to an object that is no
// functional, counts as having no parent.
TrellisFunctional* TrellisFunctional::getParent() const {
  Core::kwObject* object = _parent.getObject();
  return object != nullptr && object->isOfType(TrellisFunctional::getClassMetaSafe())
             ? static_cast<TrellisFunctional*>(object)
             : nullptr;
}

// Takes one step up and repairs the tree on the way, although it is const. The caller first
// records its starting object in seen. If A's parent is B and B's parent is A, a walk from A
// reaches B, finds A already recorded, releases B's parent handle and ends.
TrellisFunctional* TrellisFunctional::nextInChain(Trellis::ChainRecord& seen) const {
  TrellisFunctional* parent = getParent();
  if (parent == nullptr) return nullptr;
  if (seen.seen(parent)) {
    Trellis::reportRing("functional parent handles", this, parent);
    const_cast<TrellisFunctional*>(this)->_parent.release();
    return nullptr;
  }
  return parent;
}

namespace {

// The object is the functional or one of its ancestors.
bool isSelfOrAncestor(const TrellisFunctional* functional, const TrellisFunctional* object) {
  // The record stops the walk if the parents already form a ring. This test only reads: unlike
  // nextInChain, it cuts nothing.
  Trellis::ChainRecord seen;
  seen.seen(functional);
  for (const TrellisFunctional* f = functional; f != nullptr;) {
    if (f == object) return true;
    const TrellisFunctional* parent = f->getParent();
    if (parent == nullptr || seen.seen(parent)) return false;
    f = parent;
  }
  return false;
}

}  // namespace

void TrellisFunctional::setParentOf(TrellisFunctional* child) {
  if (child == nullptr) return;
  // Making an ancestor the child of its own descendant would close a ring, so the request is
  // refused and the child keeps the parent it had.
  if (isSelfOrAncestor(this, child)) {
    Trellis::reportRing("functional parent", this, child);
    return;
  }
  child->_parent.assignObject(this);
}

void TrellisFunctional::adoptChildren() {
  if (_children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisFunctional* child = _children->getAt(i);
    // Children already linked are skipped, which keeps the repeated call from update cheap and
    // spares them the ancestor search.
    if (child == nullptr || child->getParent() == this) continue;
    if (isSelfOrAncestor(this, child)) {
      // A child that is this object or an ancestor closes a ring.
      Trellis::reportRing("functional children", this, child);
      _children->remove(i);
      // The next entry has moved into slot i, so stepping back lets the loop's ++i land on it.
      --i;
      continue;
    }
    child->_parent.assignObject(this);
  }
}

// Fetches child i for a walk and repairs its links first. The index is passed by reference because
// a removal steps it back: if B is removed from A, B, C at i = 1, i becomes 0 and the caller's ++i
// reaches C. A null answer means skip this entry, not end the walk. _children must not be null.
TrellisFunctional* TrellisFunctional::childForWalk(int& i, uint8_t kind) {
  TrellisFunctional* child = _children->getAt(i);
  if (child == nullptr) return nullptr;
  // The kind keeps the walks apart, so an object being updated is not mistaken for a ring during
  // an activation.
  if (Trellis::closesRing(child, kind)) {
    Trellis::reportRing("functional children", this, child);
    _children->remove(i);
    --i;
    return nullptr;
  }
  // The list may have changed since adoptChildren ran, for instance through an earlier child's
  // update, so the parent is checked again here.
  if (child->getParent() != this) {
    if (isSelfOrAncestor(this, child)) {
      Trellis::reportRing("functional children", this, child);
      _children->remove(i);
      --i;
      return nullptr;
    }
    child->_parent.assignObject(this);
  }
  return child;
}

void TrellisFunctional::activate() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  // When the mark does not become active, the object is not walked again, which ends the
  // recursion.
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    // The smart pointer keeps the child alive even if its own activation takes it out of the list.
    Core::kwSmartPointer<TrellisFunctional> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (child) child->activate();
  }
}

void TrellisFunctional::deactivate() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisFunctional> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (child) child->deactivate();
  }
}

// Bindings go first so that the children update with the values they bring in. Adoption comes
// next, giving children added since the last update their parent before their own update runs.
void TrellisFunctional::update() {
  Trellis::applyBindings(_bindingList);
  adoptChildren();
  updateChildren();
}

void TrellisFunctional::updateChildren() {
  Trellis::WalkMark mark(this, Trellis::kWalkUpdate);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisFunctional> child = childForWalk(i, Trellis::kWalkUpdate);
    if (child) child->update();
  }
}

bool TrellisFunctional::dispatchEvents(bool keyInput) {
  if (_events == nullptr) return false;
  Core::kwMetaObject* keyClass = TrellisKeyEvent::getClassMetaSafe();
  for (int i = 0; i < _events->getCount(); ++i) {
    Core::kwSmartPointer<TrellisFunctionalEvent> event = _events->getAt(i);
    if (!event) continue;
    const bool isKey = event->isOfType(keyClass);
    if (keyInput) {
      // In the key pass other events are processed too, but only a key event that succeeds
      // consumes the key and ends the loop. The pass without key input leaves key events out.
      if (event->process(this) && isKey) return true;
    } else if (!isKey) {
      event->process(this);
    }
    // Processing an event can drop the event list, which the loop condition would then read
    // through null.
    if (_events == nullptr) return false;
  }
  return false;
}

bool TrellisFunctional::handleEvents(bool keyInput) {
  bool handled = false;
  if (isEnabled()) handled = dispatchEvents(keyInput);
  if (handled || !keyInput) return handled;
  // An unhandled key bubbles to the parent (a force-disabled object too).
  TrellisFunctional* parent = getParent();
  if (parent == nullptr) return false;
  const TrellisInput* in = Trellis::input();
  // A key climbs only between objects serving the same player. If the primary player is 2, a child
  // set to 2 also passes its key to a parent set to kPrimary, since both mean the same player.
  const bool bubbles = _playerInputType == Trellis::kInherit || _playerInputType == parent->_playerInputType ||
                       (in != nullptr && _playerInputType == in->_primary && parent->_playerInputType == Trellis::kPrimary);
  if (!bubbles) return false;
  Trellis::WalkMark mark(this, Trellis::kWalkEvents);
  if (!mark.active()) return false;
  // A parent already in this key walk would send the key round for ever, so the handle leading to
  // it is released and the key stays unhandled.
  if (Trellis::closesRing(parent, Trellis::kWalkEvents)) {
    Trellis::reportRing("functional parent handles", this, parent);
    _parent.release();
    return false;
  }
  Core::kwSmartPointer<TrellisFunctional> keep(parent);
  return parent->handleEvents(true);
}

void TrellisFunctional::fireEvent(const Core::kwMetaObject* eventType) {
  if (!isEnabled() || eventType == nullptr) return;
  // The reaction or a triggered event may release this object; the reference keeps it alive until
  // the function ends.
  Core::kwSmartPointer<TrellisFunctional> self(this);
  onEvent(eventType);
  bool matched = false;
  if (_events != nullptr) {
    for (int i = 0; i < _events->getCount(); ++i) {
      Core::kwSmartPointer<TrellisFunctionalEvent> event = _events->getAt(i);
      // isOfType lets entries of derived classes match as well, and each match is triggered, not
      // just the first.
      if (!event || !event->isOfType(eventType)) continue;
      // The sender must be set before trigger, so that the event knows which object fired it.
      event->_sender.assignObject(this);
      event->trigger();
      matched = true;
      if (_events == nullptr) break;
    }
  }
  // Every fired type reaches the queue: a temporary event stands in.
  if (matched || !eventType->isOfType(TrellisFunctionalEvent::getClassMetaSafe())) return;
  Core::kwObject* made = const_cast<Core::kwMetaObject*>(eventType)->createInstance(getMemoryPool());
  if (made == nullptr) return;
  // The static cast below relies on this test; an object of another class is simply released.
  if (made->isOfType(TrellisFunctionalEvent::getClassMetaSafe())) {
    auto* event = static_cast<TrellisFunctionalEvent*>(made);
    event->_sender.assignObject(this);
    event->trigger();
  }
  Core::kwObjectRelease(made);  // the queue holds it while it runs
}

// With inherit set, the nearest ancestor's scene stands in for a missing one; otherwise the answer
// may be null.
TrellisScene* TrellisFunctional::getAssociatedScene(bool inherit) const {
  if (_associatedScene != nullptr || !inherit) return _associatedScene;
  Trellis::ChainRecord seen;
  seen.seen(this);
  for (const TrellisFunctional* f = nextInChain(seen); f != nullptr; f = f->nextInChain(seen)) {
    if (f->_associatedScene != nullptr) return f->_associatedScene;
  }
  return nullptr;
}

int TrellisFunctional::getInheritedPlayerInputType() const {
  Trellis::ChainRecord seen;
  seen.seen(this);
  const TrellisFunctional* f = this;
  for (;;) {
    const int type = f->_playerInputType;
    // kNone and kInherit both defer to the parent. If no ancestor names a player, the topmost
    // object's own kNone or kInherit is returned, so callers must expect those too.
    if (type != Trellis::kNone && type != Trellis::kInherit) return type;
    const TrellisFunctional* parent = f->nextInChain(seen);
    if (parent == nullptr) return type;
    f = parent;
  }
}

int TrellisFunctional::getPlayer() const {
  int player = getInheritedPlayerInputType();
  // Turns the symbolic kPrimary and kActivator into the player numbers held by the input. Without
  // an input the symbolic value is returned unchanged.
  if (const TrellisInput* in = Trellis::input()) {
    if (player == Trellis::kPrimary) player = in->_primary;
    if (player == Trellis::kActivator) player = in->_activator;
  }
  return player;
}

// Translates a functional event into a call on the associated scene and the matching visual event.
// Types are compared by identity, so a derived event type reaches the final else and has no effect
// here.
void TrellisFunctional::onEvent(const Core::kwMetaObject* eventType) {
  const bool focus = eventType == TrellisFunctionalEventGainFocus::getClassMetaSafe() ||
                     eventType == TrellisFunctionalEventLoseFocus::getClassMetaSafe();
  // Held for the whole call, because the scene's own reactions could replace _associatedScene.
  Core::kwSmartPointer<TrellisScene> scene = _associatedScene;
  const Core::kwMetaObject* visualType = nullptr;
  if (eventType == TrellisFunctionalEventActivate::getClassMetaSafe()) {
    if (scene) scene->activate();
    visualType = TrellisVisualEventActivate::getClassMetaSafe();
  } else if (eventType == TrellisFunctionalEventDeactivate::getClassMetaSafe()) {
    if (scene) scene->deactivate();
    visualType = TrellisVisualEventDeactivate::getClassMetaSafe();
  } else if (eventType == TrellisFunctionalEventOpen::getClassMetaSafe()) {
    if (scene) scene->open();
    visualType = TrellisVisualEventOpen::getClassMetaSafe();
    _active = true;
  } else if (eventType == TrellisFunctionalEventClose::getClassMetaSafe()) {
    // Closing the scene happens when the Close event completes.
    visualType = TrellisVisualEventClose::getClassMetaSafe();
    _active = false;
  } else if (eventType == TrellisFunctionalEventGainFocus::getClassMetaSafe()) {
    visualType = TrellisVisualEventGainFocus::getClassMetaSafe();
  } else if (eventType == TrellisFunctionalEventLoseFocus::getClassMetaSafe()) {
    visualType = TrellisVisualEventLoseFocus::getClassMetaSafe();
  } else {
    return;
  }
  // Raised after the scene call above, so an opening scene is already open when it gets its Open
  // event.
  if (scene) scene->raiseEvent(visualType);
  if (!focus) return;
  // The row of a list scene that shows this object mirrors its focus.
  TrellisFunctional* parent = getParent();
  // Only children of a list can have a row, and the type test makes the cast below valid.
  if (parent == nullptr || !parent->isOfType(TrellisList::getClassMetaSafe())) return;
  TrellisListScene* listScene = static_cast<TrellisList*>(parent)->getLinkedListScene();
  if (listScene == nullptr) return;
  if (TrellisScene* row = listScene->getItemSceneFor(this)) row->raiseEvent(visualType);
}

void TrellisFunctional::eventComplete(const Core::kwMetaObject* eventType) {
  // The scene stays open from the firing of Close until this point, which leaves it able to react
  // to its Close visual event first.
  if (eventType == TrellisFunctionalEventClose::getClassMetaSafe() && _associatedScene != nullptr) {
    Core::kwSmartPointer<TrellisScene> scene = _associatedScene;
    scene->close();
  }
}
