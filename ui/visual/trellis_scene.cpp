/*
 * Keeps a scene that is an instance in step with its template scene, and plays animations on
 * scenes. instantiate decides whether a rebuild is due, copySubtree clones the template's visuals
 * and fills a table from template visual to copy, and copyTemplateFields and retargetBindings then
 * work from that table, so they run last. Template links or child lists that loop back are cut
 * during the build, so a scene can stop being an instance halfway through. On each frame update
 * rebuilds if needed, drops stale animations, advances the others and then runs the base update.
 */
#include "ui/visual/trellis_scene.h"

#include <cmath>

#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"

namespace {

// _instanceNeedsUpdate: bit 0 of the 8-bit _sceneFlags.
void bindSceneFlags(Core::kwMetaObject* meta) {
  Core::kwMetaField* storage = meta->getMetaFieldByName("_sceneFlags");
  // The cast gives null both for a missing field and for a field of another kind, so the check
  // below covers both cases.
  auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName("_instanceNeedsUpdate"));
  if (storage == nullptr || field == nullptr) return;
  // Shift 0 and width 1 must agree with the mask 1u in needsInstanceUpdate and
  // setNeedsInstanceUpdate, so that access through the field and direct access reach the same bit.
  field->_shift = 0;
  field->_bits = 1;
  field->bindStorage(storage);
  if (Core::kwMetaField* assignment =
          Core::kwBoolMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData))) {
    field->setAssignmentMetaField(assignment);
    Core::kwObjectRelease(assignment);
  }
  field->setDefault(0u);
}

// Setting an animation that is already in the active list does not restart it. Otherwise it plays
// from time 0 at normal speed, and the end time of -1 stands for its full length.
void animChanged(Core::kwObject* object) {
  auto* scene = static_cast<TrellisScene*>(object);
  if (scene->_anim == nullptr || scene->findActiveAnimation(scene->_anim) != nullptr) return;
  scene->playAnimation(scene->_anim, 0.0f, -1.0f, 1.0f);
}

void holdChanged(Core::kwObject* object) {
  auto* scene = static_cast<TrellisScene*>(object);
  if (scene->_anim == nullptr || scene->_animHoldPercent == scene->_oldAnimHoldPercent) return;
  scene->_oldAnimHoldPercent = scene->_animHoldPercent;
  // Start and end are the same time and the speed is 0, so the animation stays on one pose. With a
  // length of 4, a hold of 25 percent gives 25 / 100 * 4 = 1.
  const float at = scene->_animHoldPercent / 100.0f * scene->_anim->_lengthFloat;
  scene->playAnimation(scene->_anim, at, at, 0.0f);
}

// The scene stops being an instance (its template chain led back to a
// scene being built): the data is cut, so the ring is gone for good.
void stopInstancing(TrellisScene* scene, const Core::kwObject* metAgain) {
  // The report comes before the releases because metAgain can be the very template whose counted
  // references are dropped next.
  Trellis::reportRing("scene template chain", scene, metAgain);
  Trellis::releaseAndClear(scene->_instanceOriginal);
  Trellis::releaseAndClear(scene->_instanceCurrent);
}

// Matches a scene whose copy is under construction as well as a visual whose children are being
// copied; meeting either again means the build has looped.
constexpr uint8_t kBeingBuilt = Trellis::kWalkInstance | Trellis::kWalkCopy;

// The template is a scene this one lies in, or the template of an instance
// it lies in: instancing it would build the enclosing scene inside itself
// again, one level more at every activation. The marks of one build do not
// see this: the enclosing instance was built by an earlier call.
bool enclosesItself(const TrellisScene* scene, const TrellisScene* templateScene) {
  Core::kwMetaObject* sceneClass = TrellisScene::getClassMetaSafe();
  Trellis::ChainRecord seen;
  // Starting the record with the scene itself ends the climb if the parent links ever lead back to
  // it.
  seen.seen(scene);
  for (const TrellisVisual* v = scene->getParent(); v != nullptr && !seen.seen(v); v = v->getParent()) {
    if (v == templateScene) return true;
    if (v->isOfType(sceneClass)) {
      const auto* enclosing = static_cast<const TrellisScene*>(v);
      // Example: scene S has template T and lies inside P, an instance of T. The climb from S
      // reaches P, finds T as its template and returns true.
      if (enclosing->isInstance() && enclosing->_instanceOriginal == templateScene) return true;
    }
  }
  return false;
}

}  // namespace

void TrellisSceneAnimChange::apply(Core::kwMetaField* field) const { field->setInvFunction(&animChanged); }
void TrellisSceneHoldChange::apply(Core::kwMetaField* field) const { field->setInvFunction(&holdChanged); }

// The class step looks up _sceneFlags and _instanceNeedsUpdate by name, so renaming either in the
// field list means changing bindSceneFlags too; with a name that is not found it returns without
// binding.
KW_REGISTER_CLASS(TrellisScene, KW_FIELDS_TrellisScene, Core::kwClassStep{&bindSceneFlags})
#define KW_TRELLIS_REGISTER_SCENE_KIND(Name) KW_REGISTER_CLASS(Name, KW_NO_FIELDS)
KW_TRELLIS_SCENE_KINDS(KW_TRELLIS_REGISTER_SCENE_KIND)
#undef KW_TRELLIS_REGISTER_SCENE_KIND
KW_REGISTER_CLASS(TrellisSceneList, KW_NO_FIELDS, Core::kwHolds<TrellisScene>{})
KW_REGISTER_CLASS(TrellisListItemPopulator, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisListItemConverter, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisScrollingList, KW_FIELDS_TrellisScrollingList,
                  Core::kwOverride<Core::kwObjectRefMetaField>("_instanceOriginal", Core::kwRefersTo<TrellisScene>()),
                  Core::kwOverride<Core::kwObjectRefMetaField>("_dataBind"),
                  Core::kwOverride<Core::kwObjectRefMetaField>("_dataBindingList"),
                  Core::kwOverride<Core::kwUnsignedCharMetaField>("_sceneFlags"))
KW_REGISTER_CLASS(TrellisScreenFormat, KW_FIELDS_TrellisScreenFormat)
KW_REGISTER_CLASS(TrellisScreenFormatList, KW_NO_FIELDS, Core::kwHolds<TrellisScreenFormat>{})

// ---- Set-up and release ----

void TrellisScene::userInstantiate(bool fromFile) {
  TrellisVisual::userInstantiate(fromFile);  // runs initialize
  // For an instance, the first run leaves the update flag set, so this one builds the copy again
  // and reuses the visuals already recorded in _instanceTable.
  initialize();
}

void TrellisScene::userRelease() {
  // Field values still held go back to the pool they came from.
  Trellis::returnFieldValues(_prevAnimFieldValues);
  Core::kwObjectRelease(_instanceTable);
  _instanceTable = nullptr;
  // Emptying the list first lets go of the bindings even when something else still holds the list;
  // the children below are treated the same way.
  if (_dataBindingList != nullptr) _dataBindingList->removeAll();
  Core::kwObjectRelease(_dataBindingList);
  _dataBindingList = nullptr;
  if (_children != nullptr) _children->removeAll();
  Core::kwObjectRelease(_children);
  _children = nullptr;
  // The base comes last and finds _children, which it declares, already null.
  TrellisVisual::userRelease();
}

void TrellisScene::initialize() {
  // The manager's own pass skips a scene's bindings.
  if (!isInstance() && _dataBindingList != nullptr) {
    // Only a plain scene needs this pass, since retargetBindings takes each binding it makes for
    // an instance out of the manager itself.
    if (Utils::kwDataBindingManager* manager = Utils::kwDataBindingManager::findInstance()) {
      for (int i = 0; i < _dataBindingList->getCount(); ++i) {
        Core::kwObject* binding = _dataBindingList->getAt(i);
        if (binding != nullptr && binding->isOfType(Utils::kwDataBinding::getClassMetaSafe())) {
          manager->removeBinding(static_cast<Utils::kwDataBinding*>(binding));
        }
      }
    }
  }
  // No hold from 0 to 100 equals -1, so the first hold counts as a change in holdChanged, even one
  // of 0 percent.
  _oldAnimHoldPercent = -1.0f;
  // A table that holds copies already (the second run) keeps them, so the
  // rebuild reuses its visuals.
  if (_instanceTable != nullptr && _instanceTable->getCapacity() == 0) _instanceTable->activate(4);
  if (isInstance()) {
    instantiate();
    // instantiate has just cleared the flag. Setting it again makes the next activate or update
    // build once more.
    setNeedsInstanceUpdate(true);
  }
}

// ---- Instances ----

void TrellisScene::instantiate() {
  if (!isInstance()) return;
  // _instanceCurrent records which template the present copy came from, so a new _instanceOriginal
  // forces a build even if nobody set the flag.
  if (_instanceCurrent != _instanceOriginal) {
    Core::kwObjectReplaceRef(_instanceCurrent, _instanceOriginal);
    _instanceCurrent = _instanceOriginal;
    setNeedsInstanceUpdate(true);
  }
  if (!needsInstanceUpdate()) return;
  // Cleared before the work starts: a nested call on this scene returns at the check above, and a
  // build that stops early is not repeated every frame but waits until the flag is set again.
  setNeedsInstanceUpdate(false);
  Core::kwSmartPointer<TrellisScene> self(this);
  // Held for the whole build, because stopInstancing can release _instanceOriginal while the
  // template is still being read.
  Core::kwSmartPointer<TrellisScene> templateScene = _instanceOriginal;
  Trellis::WalkMark building(this, Trellis::kWalkInstance);
  // Each of these cases would make the build recurse without end: this scene is already being
  // built, it is its own template, the template is part of a build in progress, or the template
  // encloses this scene. The link is cut before anything is allocated or copied.
  if (!building.active() || templateScene.get() == this || Trellis::closesRing(templateScene.get(), kBeingBuilt) ||
      enclosesItself(this, templateScene.get())) {
    stopInstancing(this, templateScene.get());
    return;
  }
  Core::kwMemoryPool* pool = getMemoryPool();
  // The new table starts with the capacity of the previous one, or with 4, the size initialize
  // uses, when there is none.
  const int capacity = _instanceTable != nullptr && _instanceTable->getCapacity() > 0 ? _instanceTable->getCapacity() : 4;
  Core::kwSmartPointer<TrellisVisualHashTable> table;
  table = TrellisVisualHashTable::instantiateFromPool(pool);
  Core::kwObjectRelease(table.get());  // the smart pointer holds it
  if (!table) return;
  table->activate(static_cast<unsigned>(capacity));
  // The previous table is still in _instanceTable and serves as the source of reusable copies.
  // Visuals that have left the template are not entered in the new table, so they drop out when it
  // takes over.
  copySubtree(templateScene.get(), this, table.get(), _instanceTable);
  if (!isInstance()) {
    // The ring closed on this scene while its copy was built: the part
    // copied so far leads back to the template too, so it goes with the
    // link.
    if (_children != nullptr) _children->removeAll();
    return;
  }
  // The table has to be in place before retargetBindings runs, since that finds the copies through
  // lookupInstanceChild, which reads _instanceTable.
  Core::kwObjectReplaceRef(_instanceTable, table.get());
  _instanceTable = table.get();
  copyTemplateFields(templateScene.get(), table.get());
  retargetBindings(templateScene.get());
}

// Works depth first, one call per parent, and enters every template visual with its copy in the
// table. It does not descend into a scene among the children: that scene builds its own content in
// instantiate, with its own table, so the outer table knows the nested scene but not what lies in
// it.
void TrellisScene::copySubtree(TrellisVisual* templateParent, TrellisVisual* instanceParent, TrellisVisualHashTable* table,
                               TrellisVisualHashTable* old) {
  Trellis::WalkMark copying(templateParent, Trellis::kWalkCopy);
  if (!copying.active()) return;  // met again: cut where its parent lists it
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwSmartPointer<TrellisVisualList> list;
  list = TrellisVisualList::instantiateFromPool(pool);
  Core::kwObjectRelease(list.get());
  if (!list) return;
  Core::kwMetaObject* sceneClass = TrellisScene::getClassMetaSafe();
  TrellisVisualList* children = templateParent->_children;
  for (int i = 0; children != nullptr && i < children->getCount(); ++i) {
    // Held because the entry may be removed from the list below while source is still in use.
    Core::kwSmartPointer<TrellisVisual> source = children->getAt(i);
    if (!source) continue;
    if (Trellis::closesRing(source.get(), Trellis::kWalkCopy)) {
      // A template visual that holds itself: the entry that leads back goes.
      Trellis::reportRing("scene template children", templateParent, source.get());
      children->remove(i);
      // After entry 2 is removed, the old entry 3 sits at index 2; stepping back lets the loop
      // visit it.
      --i;
      continue;
    }
    // The cast below relies on kWalkInstance being set on scenes, as instantiate does. The build
    // that owns the mark learns of the cut from its isInstance check once copySubtree returns, and
    // then empties its children.
    if (Trellis::closesRing(source.get(), Trellis::kWalkInstance)) {
      // The scene being built lies in its own template.
      stopInstancing(static_cast<TrellisScene*>(source.get()), templateParent);
      continue;
    }
    Core::kwSmartPointer<TrellisVisual> copy;
    TrellisVisual* reused = nullptr;
    // Reuse keeps the same object for the same template visual across rebuilds, so pointers to the
    // copy stay valid; copyTemplateFields refreshes its stored fields afterwards.
    if (old != nullptr && old->lookup(source.get(), reused) && reused != nullptr) {
      copy = reused;
    } else {
      Core::kwObject* made = source->getMeta()->createInstance(pool);
      if (made != nullptr && made->isOfType(TrellisVisual::getClassMetaSafe())) copy = static_cast<TrellisVisual*>(made);
      Core::kwObjectRelease(made);
    }
    if (!copy) continue;
    list->append(copy.get());
    table->insert(source.get(), copy.get());
    copy->markDirty();
    if (source->isOfType(sceneClass) && copy->isOfType(sceneClass)) {
      // A scene in the template becomes an instance of its own.
      auto* sourceScene = static_cast<TrellisScene*>(source.get());
      auto* copyScene = static_cast<TrellisScene*>(copy.get());
      // Template chains are shortened by one step. If the template holds S, an instance of T, the
      // copy becomes an instance of T; if it holds a plain scene P, the copy becomes an instance
      // of P.
      TrellisScene* inner = sourceScene->isInstance() ? sourceScene->_instanceOriginal : sourceScene;
      // In this case the copy stays in the list and the table, but this pass neither links nor
      // builds it.
      if (inner == copyScene || Trellis::closesRing(inner, kBeingBuilt)) {
        // The template's scene names a template being built: its link goes.
        if (sourceScene->isInstance()) stopInstancing(sourceScene, inner);
        continue;
      }
      Core::kwObjectReplaceRef(copyScene->_instanceOriginal, inner);
      copyScene->_instanceOriginal = inner;
      // A reused copy may already name this template, in which case instantiate would see no
      // change; the flag makes it pick up changes inside the template.
      copyScene->setNeedsInstanceUpdate(true);
      copyScene->instantiate();
    } else {
      copySubtree(source.get(), copy.get(), table, old);
    }
  }
  // The parent keeps its former children until the new list is complete, and the swap also drops
  // copies that no longer have a template visual.
  Core::kwObjectReplaceRef(instanceParent->_children, list.get());
  instanceParent->_children = list.get();
}

void TrellisScene::copyTemplateFields(TrellisScene* templateScene, TrellisVisualHashTable* table) {
  // Sharing the list is what lets playAnimation on the instance recognise the template's
  // animations as its own.
  Core::kwObjectReplaceRef(_animList, templateScene->_animList);
  _animList = templateScene->_animList;
  Core::kwObjectReplaceRef(_events, templateScene->_events);
  _events = templateScene->_events;
  _deviceAutoScaleMode = templateScene->_deviceAutoScaleMode;
  _smallDeviceScale = templateScene->_smallDeviceScale;
  // The stored fields of every copied visual come from its template again
  // (object references shared, not duplicated).
  TrellisVisual** keys = table->getKeys();
  TrellisVisual** values = table->getValues();
  const int capacity = table->getCapacity();
  for (int slot = 0; slot < capacity; ++slot) {
    TrellisVisual* source = keys[slot];
    TrellisVisual* copy = values[slot];
    // The loop goes over raw table slots, so unused ones have to be skipped. The class check
    // matters because the fields are taken from the source's class and applied to the copy.
    if (source == nullptr || copy == nullptr || copy->getMeta() != source->getMeta()) continue;
    const Core::kwMetaObject* meta = source->getMeta();
    for (int f = 0; f < meta->getMetaFieldCount(); ++f) {
      Core::kwMetaField* field = meta->getMetaField(f);
      // _anim and _animHoldPercent are not persistent, so copying a scene's fields neither starts
      // nor holds an animation through their change functions.
      if (field == nullptr || !field->isPersistent() || field->getStatic()) continue;
      const Core::kwStringRef& name = field->_fieldName;
      // These three are handled by copySubtree and retargetBindings. Copying them would put the
      // template's own children under the copy, or overwrite a nested copy's template link with
      // the null of a plain source scene.
      if (name == Core::kwStringRef("_children") || name == Core::kwStringRef("_instanceOriginal") ||
          name == Core::kwStringRef("_dataBindingList")) {
        continue;
      }
      field->copyValueShared(copy, source);
      // Runs the change function just as if the field had been set, so state that depends on the
      // value follows it.
      if (Core::kwInvalidateFunction changed = field->getInvFunction()) changed(copy);
    }
  }
}

void TrellisScene::retargetBindings(TrellisScene* templateScene) {
  Utils::kwDataBindingManager* manager = Utils::kwDataBindingManager::findInstance();
  Utils::kwDataBindingList* source = templateScene->_dataBindingList;
  // A template without bindings leaves the instance without any: those of an earlier build are
  // taken out of the manager and the list is dropped.
  if (source == nullptr || source->getCount() == 0) {
    if (_dataBindingList != nullptr) {
      for (int i = 0; manager != nullptr && i < _dataBindingList->getCount(); ++i) {
        Core::kwObject* binding = _dataBindingList->getAt(i);
        if (binding != nullptr && binding->isOfType(Utils::kwDataBinding::getClassMetaSafe())) {
          manager->removeBinding(static_cast<Utils::kwDataBinding*>(binding));
        }
      }
      _dataBindingList->removeAll();
      Core::kwObjectRelease(_dataBindingList);
      _dataBindingList = nullptr;
    }
    return;
  }
  Core::kwMemoryPool* pool = getMemoryPool();
  // Filled completely before it replaces the old list; if it cannot be made, the old bindings
  // stay.
  Utils::kwDataBindingList* list = Utils::kwDataBindingList::instantiateFromPool(pool);
  if (list == nullptr) return;
  Core::kwMetaObject* bindingClass = Utils::kwDataBinding::getClassMetaSafe();
  for (int i = 0; i < source->getCount(); ++i) {
    Core::kwObject* entry = source->getAt(i);
    if (entry == nullptr || !entry->isOfType(bindingClass)) continue;
    auto* original = static_cast<Utils::kwDataBinding*>(entry);
    Utils::kwDataBinding* copy = Utils::kwDataBinding::instantiateFromPool(pool);
    if (copy == nullptr) continue;
    // The copies are not evaluated by the manager.
    if (manager != nullptr) manager->removeBinding(copy);
    // The source: only one that names the template scene itself, then this
    // scene.
    if (original->_source != nullptr && original->_source->getObject() == templateScene) {
      // A new entity is needed because the original still belongs to the template's binding, and
      // changing its _object would redirect that one as well.
      if (Utils::kwDataBindingEntity* end = Utils::kwDataBindingEntity::instantiateFromPool(pool)) {
        end->_object = this;
        end->_fieldName = original->_source->_fieldName;
        Core::kwObjectReplaceRef(copy->_source, end);
        copy->_source = end;
        end->release();
      }
    }
    // The destination: a template visual that has a copy here.
    if (original->_destination != nullptr) {
      Core::kwObject* target = original->_destination->getObject();
      // lookupInstanceChild also searches child scenes, so a destination inside a nested scene can
      // be found through that scene's table.
      TrellisVisual* mapped = target != nullptr && target->isOfType(TrellisVisual::getClassMetaSafe())
                                  ? lookupInstanceChild(static_cast<TrellisVisual*>(target))
                                  : nullptr;
      // Without a copy to point at, the binding still goes into the list, but no destination is
      // set here.
      if (mapped != nullptr) {
        if (Utils::kwDataBindingEntity* end = Utils::kwDataBindingEntity::instantiateFromPool(pool)) {
          end->_object = mapped;
          end->_fieldName = original->_destination->_fieldName;
          Core::kwObjectReplaceRef(copy->_destination, end);
          copy->_destination = end;
          end->release();
        }
      }
    }
    Core::kwObjectReplaceRef(copy->_transformList, original->_transformList);
    copy->_transformList = original->_transformList;
    list->append(copy);
    copy->release();
  }
  if (_dataBindingList != nullptr) _dataBindingList->removeAll();
  Core::kwObjectReplaceRef(_dataBindingList, list);
  _dataBindingList = list;
  list->release();
}

// Consults only this scene's own table, so a visual inside a nested scene gives null here while
// lookupInstanceChild can still find it.
TrellisVisual* TrellisScene::getInstanceOf(TrellisVisual* templateVisual) const {
  if (!isInstance()) return templateVisual;
  if (templateVisual == nullptr || _instanceTable == nullptr) return nullptr;
  TrellisVisual* found = nullptr;
  return _instanceTable->lookup(templateVisual, found) ? found : nullptr;
}

TrellisVisual* TrellisScene::lookupInstanceChild(TrellisVisual* templateVisual) {
  if (templateVisual == nullptr) return nullptr;
  TrellisVisual* found = nullptr;
  if (_instanceTable != nullptr && _instanceTable->lookup(templateVisual, found) && found != nullptr) return found;
  // The mark ends the search when child scenes lead back to one already being searched.
  Trellis::WalkMark mark(this, Trellis::kWalkSearch);
  if (!mark.active() || _children == nullptr) return nullptr;
  Core::kwMetaObject* sceneClass = TrellisScene::getClassMetaSafe();
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisVisual* child = childForWalk(i, Trellis::kWalkSearch);
    // Only direct children that are scenes are searched; a scene below a plain visual is not
    // reached this way.
    if (child == nullptr || !child->isOfType(sceneClass)) continue;
    if (TrellisVisual* deeper = static_cast<TrellisScene*>(child)->lookupInstanceChild(templateVisual)) return deeper;
  }
  return nullptr;
}

void TrellisScene::retargetEvents(const Core::kwMetaObject* eventType) {
  if (_events == nullptr) return;
  Core::kwMetaObject* playClass = TrellisActionPlayAnimation::getClassMetaSafe();
  for (int i = 0; i < _events->getCount(); ++i) {
    TrellisVisualEvent* event = _events->getAt(i);
    if (event == nullptr || (eventType != nullptr && !event->isOfType(eventType))) continue;
    TrellisActionSequence* sequence = Trellis::resolve<TrellisActionSequence>(event->_actionSequence);
    if (sequence == nullptr || sequence->_actionEntryList == nullptr) continue;
    for (int e = 0; e < sequence->_actionEntryList->getCount(); ++e) {
      TrellisActionSequenceEntry* entry = sequence->_actionEntryList->getAt(e);
      // Actions must be of exactly this class, so derived ones are left alone, whereas the event
      // test above accepts derived event classes.
      if (entry == nullptr || entry->_action == nullptr || entry->_action->getMeta() != playClass) continue;
      static_cast<TrellisActionPlayAnimation*>(entry->_action)->_scene.assignObject(this);
    }
  }
}

// ---- Frame ----

void TrellisScene::activate() {
  if (isInstance()) {
    // Forces a rebuild even when the template is the same, and does so before the base call so
    // that the children it activates belong to the new copy.
    setNeedsInstanceUpdate(true);
    instantiate();
  }
  TrellisVisual::activate();
}

void TrellisScene::update() {
  // Rebuilding the instance and running animations can change trees.
  Core::kwSmartPointer<TrellisScene> self(this);
  pinUpdateWalk();
  instantiate();
  if (_activeAnims != nullptr) {
    // playAnimation only marks the instances it replaces. They are taken out here, before the loop
    // that updates the remaining ones.
    for (int i = 0; i < _activeAnims->getCount(); ++i) {
      const TrellisAnimationInstance* instance = _activeAnims->getAt(i);
      if (instance != nullptr && instance->_isStale) {
        _activeAnims->remove(i);
        --i;
      }
    }
    for (int i = 0; i < _activeAnims->getCount(); ++i) {
      // The pointer keeps the instance alive if its own update removes it from the list. The count
      // is read again on each turn, so an instance appended during the loop is updated in the same
      // frame.
      Core::kwSmartPointer<TrellisAnimationInstance> instance = _activeAnims->getAt(i);
      if (instance) instance->update();
      // An update can lead to the scene losing its list, and the loop condition would then read
      // through null.
      if (_activeAnims == nullptr) break;
    }
  }
  // The values replaced animations left go back to the pool.
  Trellis::returnFieldValues(_prevAnimFieldValues);
  TrellisVisual::update();
}

void TrellisScene::raiseEvent(const Core::kwMetaObject* eventType) {
  // Instances share the event list of their template. If A and B come from one template and A
  // raised an event last, the play actions still name A, so B has to claim them before its own
  // event runs.
  if (isInstance()) retargetEvents(eventType);
  TrellisVisual::raiseEvent(eventType);
}

void TrellisScene::onEvent(const Core::kwMetaObject* eventType) {
  if (eventType == TrellisVisualEventDirty::getClassMetaSafe()) {
    markDirty();
  } else if (eventType == TrellisVisualEventActivate::getClassMetaSafe()) {
    // Up through the parent scenes to the top-level scene.
    TrellisScene* top = this;
    Trellis::ChainRecord seen;
    seen.seen(this);
    Core::kwMetaObject* sceneClass = TrellisScene::getClassMetaSafe();
    // The climb stops at the first parent that is not a scene. With C inside B inside A, all
    // scenes, activating C adds A.
    for (TrellisVisual* parent = top->getParent(); parent != nullptr && parent->isOfType(sceneClass);
         parent = top->getParent()) {
      if (seen.seen(parent)) break;
      top = static_cast<TrellisScene*>(parent);
    }
    if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->addActiveScene(top);
  }
}

void TrellisScene::eventComplete(const Core::kwMetaObject* eventType) {
  if (eventType == TrellisVisualEventClose::getClassMetaSafe()) {
    // Keeps the scene alive to the end of this branch, as removeActiveScene may drop the last
    // other reference.
    Core::kwSmartPointer<TrellisScene> self(this);
    if (isInstance()) {
      // List and table are emptied together: entries left in the table would be reused by the next
      // build, whereas now it creates fresh visuals.
      if (_children != nullptr) _children->removeAll();
      if (_instanceTable != nullptr) _instanceTable->clear();
    }
    if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->removeActiveScene(this);
  } else if (eventType == TrellisVisualEventGainFocus::getClassMetaSafe()) {
    if (isInstance()) retargetEvents(nullptr);
  }
}

// ---- Animations ----

TrellisAnimationInstance* TrellisScene::playAnimation(TrellisAnimation* animation, float start, float end, float speed) {
  if (animation == nullptr) return nullptr;
  if (_animList != nullptr && _activeAnims != nullptr && _animList->find(animation) >= 0) {
    for (int i = 0; i < _activeAnims->getCount(); ++i) {
      TrellisAnimationInstance* playing = _activeAnims->getAt(i);
      if (playing == nullptr || playing->_animation == nullptr) continue;
      // Two animations without a category share one.
      if (playing->_animation->_category == animation->_category) {
        // The tracks are reset at once, but the entry stays in the list until the next update, so
        // a loop running over the list is not disturbed.
        playing->resetTracks();
        playing->_isStale = true;
      }
    }
    TrellisAnimationInstance* instance = TrellisAnimationInstance::instantiateFromPool(getMemoryPool());
    if (instance == nullptr) return nullptr;
    instance->_time = start;
    // The tolerance avoids an exact float comparison. An end of -1 gives |-1 + 1| = 0 and selects
    // the animation's length; an end of 1 gives 2 and is kept.
    instance->_endTime = std::fabs(end + 1.0f) < Trellis::kTimeEpsilon ? animation->_lengthFloat : end;
    instance->_speed = speed;
    instance->_scene = this;
    Core::kwObjectReplaceRef(instance->_animation, animation);
    instance->_animation = animation;
    _activeAnims->append(instance);
    instance->release();  // the list holds it
    return instance;
  }
  // Reached when this scene does not own the animation. The mark stops the search from circling
  // through scenes that contain each other.
  Trellis::WalkMark mark(this, Trellis::kWalkSearch);
  if (!mark.active() || _children == nullptr) return nullptr;
  Core::kwMetaObject* sceneClass = TrellisScene::getClassMetaSafe();
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisVisual* child = childForWalk(i, Trellis::kWalkSearch);
    if (child == nullptr || !child->isOfType(sceneClass)) continue;
    if (TrellisAnimationInstance* made = static_cast<TrellisScene*>(child)->playAnimation(animation, start, end, speed)) {
      return made;
    }
  }
  return nullptr;
}

// Being in the list is not enough, an instance must also report that it is playing. Animations
// running in child scenes are not counted.
bool TrellisScene::isAnimating() const {
  if (_activeAnims == nullptr) return false;
  for (int i = 0; i < _activeAnims->getCount(); ++i) {
    const TrellisAnimationInstance* instance = _activeAnims->getAt(i);
    if (instance != nullptr && instance->isPlaying()) return true;
  }
  return false;
}

// Also returns an instance already marked stale, since those stay listed until the next update.
TrellisAnimationInstance* TrellisScene::findActiveAnimation(const TrellisAnimation* animation) const {
  if (_activeAnims == nullptr) return nullptr;
  for (int i = 0; i < _activeAnims->getCount(); ++i) {
    TrellisAnimationInstance* instance = _activeAnims->getAt(i);
    if (instance != nullptr && instance->_animation == animation) return instance;
  }
  return nullptr;
}
