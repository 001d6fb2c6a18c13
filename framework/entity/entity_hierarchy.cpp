/*
 * Keeps entities in a parent and child tree, builds world matrices from it, clones entities and
 * links each clone to a master. A child holds its parent by handle and the parent lists its
 * children by handle, so links are resolved at each use and may come back null. setParent links
 * both sides and removeChild unlinks both, while addChild only forwards. Both read the world
 * matrix before touching the links, then either set it again or report a move through markMoved.
 * Cloning walks the same tree and hangs the copies together with setParent.
 */
#include <vector>

#include "core/object/containers/sorted_insert.h"
#include "framework/entity/entity.h"

using Core::kwHandle;

namespace {

// A handle without an object and a handle to some other type both give null, so callers need only
// one check. No reference is added here for the caller.
Entity* resolve(const kwHandle& handle) {
  kwHandle copy(handle);
  Core::kwObject* object = copy.getObject();
  if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) return nullptr;
  return static_cast<Entity*>(object);
}

// The world matrix of an entity, identity without a transform component.
void worldOf(const Entity* entity, Math::kwMatrix44f& out) {
  if (entity->_transformComponent != nullptr) {
    entity->getTransform(out, TES_WORLD);
  } else {
    out.makeIdentity();
  }
}

}  // namespace

kwHandle Entity::getHandle() {
  kwHandle handle;
  handle.assignObject(this);
  return handle;
}

Entity* Entity::getParent() const { return resolve(_parent); }

// Climbs from this entity through its parents and counts the entity itself as part of its
// ancestry. The seen list ends the climb when the parent links already form a loop without the
// candidate in it.
bool Entity::hasInAncestry(const Entity* candidate) const {
  std::vector<const Entity*> seen;
  for (const Entity* at = this; at != nullptr; at = at->getParent()) {
    if (at == candidate) return true;
    for (const Entity* earlier : seen) {
      if (earlier == at) return false;
    }
    seen.push_back(at);
  }
  return false;
}

void Entity::setParent(Entity* parent, bool keepWorldTransform) {
  // The entity itself or a descendant would close a loop.
  if (parent != nullptr && parent->hasInAncestry(this)) return;
  kwHandle target;
  if (parent != nullptr) target.assignObject(parent);
  // An unchanged link ends here, before a matrix is computed or a move is reported.
  if (target.getInternalData() == _parent.getInternalData()) return;
  Math::kwMatrix44f world;
  // Must be read while the old links stand, because the world matrix runs through the parent
  // chain. With plain translations, a child at x 2 under a parent at x 10 has world x 12; moved
  // under a parent at x 5 it is put back to 12 with keepWorldTransform, and otherwise lands at 7.
  worldOf(this, world);
  if (Entity* old = getParent()) old->removeChild(this, false);
  if (parent != nullptr && parent->_children != nullptr) {
    kwHandle own = getHandle();
    Core::kwAppendUnique(*parent->_children, own);
  }
  // Stored only now, because removeChild on the old parent releases _parent and would wipe a link
  // set earlier.
  _parent = target;
  if (keepWorldTransform && _transformComponent != nullptr) {
    _transformComponent->setTransform(world, TES_WORLD);
  } else {
    markMoved();
  }
}

void Entity::addChild(Entity* child, bool keepWorldTransform) {
  if (child != nullptr) child->setParent(this, keepWorldTransform);
}

// Returns 0 when the child was found and unlinked, and 1 when there was nothing to remove.
int Entity::removeChild(Entity* child, bool keepWorldTransform) {
  if (child == nullptr || _children == nullptr) return 1;
  for (int i = _children->getCount() - 1; i >= 0; --i) {
    if (resolve((*_children)[i]) != child) continue;
    Math::kwMatrix44f world;
    worldOf(child, world);
    child->_parent.release();
    _children->remove(i);
    if (keepWorldTransform && child->_transformComponent != nullptr) {
      child->_transformComponent->setTransform(world, TES_WORLD);
    } else {
      child->markMoved();
    }
    return 0;
  }
  return 1;
}

int Entity::getNumChildren() const { return _children != nullptr ? _children->getCount() : 0; }

Entity* Entity::getChild(int index) const {
  if (_children == nullptr || index < 0 || index >= _children->getCount()) return nullptr;
  return resolve((*_children)[index]);
}

void Entity::getChildren(Core::kwObjectList* out) const {
  if (out == nullptr) return;
  for (int i = 0; i < getNumChildren(); ++i) {
    if (Entity* child = getChild(i)) out->append(child);
  }
}

// Reports this entity and its direct children, not deeper descendants, all under this entity's own
// _subLevel. Without a sub-level or an appendMoved hook nothing is reported.
void Entity::markMoved() {
  if (_subLevel == nullptr) return;
  EntityGameTree& tree = EntityGameTree::get();
  if (tree.appendMoved == nullptr) return;
  tree.appendMoved(_subLevel, this);
  for (int i = 0; i < getNumChildren(); ++i) {
    if (Entity* child = getChild(i)) tree.appendMoved(_subLevel, child);
  }
}

void Entity::getTransform(Math::kwMatrix44f& out, TransformEvaluationSpace space) const {
  if (_transformComponent == nullptr) {
    out.makeIdentity();
    return;
  }
  if (space != TES_WORLD) {
    _transformComponent->getTransform(out, space);
    return;
  }
  // The world matrix through the parent chain, stopping at a repeat.
  std::vector<const Entity*> chain;
  for (const Entity* at = this; at != nullptr; at = at->getParent()) {
    bool repeated = false;
    for (const Entity* earlier : chain) repeated = repeated || earlier == at;
    if (repeated) break;
    chain.push_back(at);
  }
  out.makeIdentity();
  // The entity's own parent-relative matrix goes in first, then each ancestor's in turn, so the
  // order of the chain matters. An entity on the way without a transform component counts as
  // identity.
  for (const Entity* at : chain) {
    if (at->_transformComponent == nullptr) continue;
    Math::kwMatrix44f local;
    at->_transformComponent->getParentTransform(local);
    out.multiply(out, local);
  }
}

// ---- Masters and instances ----

kwHandle Entity::getMaster() const {
  // _masterOrInstance has two meanings, chosen by flags: on an entity that is not a master it
  // refers to its master, on a master with one instance it refers to that instance. With
  // kEntityMultipleInstances set, the instances are in _instances instead.
  if (getRuntimeFlag(kEntityIsMaster)) return {};
  return _masterOrInstance;
}

kwHandle Entity::getInstance() const {
  if (getRuntimeFlag(kEntityIsMaster) && !getRuntimeFlag(kEntityMultipleInstances)) return _masterOrInstance;
  return {};
}

// The caller owns a reference to the returned list and must release it. With several instances it
// is the master's own list, so changes to it change the master's record; otherwise it is a fresh
// list of at most one entry, or null if none could be allocated.
EntityHandleList* Entity::getInstances() {
  if (getRuntimeFlag(kEntityMultipleInstances) && _instances != nullptr) {
    Core::kwObjectAddRef(_instances);
    return _instances;
  }
  EntityHandleList* list = EntityHandleList::instantiateFromPool(getMemoryPool());
  if (list != nullptr && getRuntimeFlag(kEntityIsMaster) && !_masterOrInstance.isNull()) {
    list->append(_masterOrInstance);
  }
  return list;
}

void Entity::pruneMasterInstances() {
  if (getRuntimeFlag(kEntityIsMaster)) return;
  Entity* master = resolve(_masterOrInstance);
  if (master == nullptr) return;
  if (master->getRuntimeFlag(kEntityMultipleInstances)) {
    if (master->_instances == nullptr) return;
    // Going backwards keeps the indices still to be visited valid after a removal. Entries whose
    // object is gone are dropped along with this entity's own.
    for (int i = master->_instances->getCount() - 1; i >= 0; --i) {
      Core::kwObject* object = (*master->_instances)[i].getObject();
      if (object == nullptr || object == this) master->_instances->remove(i);
    }
  } else if (master->getRuntimeFlag(kEntityIsMaster)) {
    Core::kwObject* object = master->_masterOrInstance.getObject();
    if (object == nullptr || object == this) master->_masterOrInstance.release();
  }
}

namespace {
void cloneInto(Entity* source, bool withChildren, Core::kwObjectList* result, std::vector<Entity*>& path);
}

void Entity::clone(Entity* source, bool withChildren, Core::kwObjectList* result) {
  std::vector<Entity*> path;
  cloneInto(source, withChildren, result, path);
}

namespace {

void cloneInto(Entity* source, bool withChildren, Core::kwObjectList* result, std::vector<Entity*>& path) {
  if (source == nullptr || result == nullptr) return;
  // Child links that lead back to an entity being cloned end there.
  for (Entity* earlier : path) {
    if (earlier == source) return;
  }
  // The path holds just the current branch, so each exit after this push must pop. An entity
  // reached through two branches is cloned twice, while a loop stops.
  path.push_back(source);
  // Cloning an instance B of master A ties the new entity to A, not to B. The name, flags,
  // components and children are still taken from the source.
  Entity* master = source->getRuntimeFlag(kEntityIsMaster) ? nullptr : resolve(source->_masterOrInstance);
  if (master == nullptr) master = source;
  Entity* e = Entity::instantiateFromPool(master->getMemoryPool());
  if (e == nullptr) {
    path.pop_back();
    return;
  }
  result->append(e);
  kwHandle own = e->getHandle();
  if (master->getRuntimeFlag(kEntityMultipleInstances)) {
    if (master->_instances != nullptr) master->_instances->append(own);
  } else if (master->getRuntimeFlag(kEntityIsMaster) && !master->_masterOrInstance.isNull()) {
    // One handle cannot hold two instances, so with X recorded and Y new the list becomes X, Y.
    // The flag then sends later clones to the list, and the single handle is released.
    EntityHandleList* list = EntityHandleList::instantiateFromPool(master->getMemoryPool());
    if (list != nullptr) {
      list->append(master->_masterOrInstance);
      list->append(own);
      Core::kwObjectRelease(master->_instances);
      master->_instances = list;
    }
    master->setRuntimeFlag(kEntityMultipleInstances, true);
    master->_masterOrInstance.release();
  } else {
    master->_masterOrInstance = own;
  }
  e->setRuntimeFlag(kEntityIsMaster, false);
  e->_masterOrInstance = master->getHandle();
  if (source->hasHandle()) {
    kwHandle sourceHandle = source->getHandle();
    e->_name = Core::kwStringRef(sourceHandle.getName().getText());
  } else {
    e->_name = Core::kwStringRef();
  }
  e->setFlag(kEntityEnabled, source->getFlag(kEntityEnabled));
  e->onEnabledChanged();
  e->setFlag(kEntityStatic, source->getFlag(kEntityStatic));
  e->setFlag(kEntityUpdateOffScreen, false);
  e->addComponentClone(source->_transformComponent);
  e->addComponentClone(source->_propertiesComponent);
  if (source->_components != nullptr) {
    CloneComponent functor{e};
    source->_components->safeForEach(functor);
  }
  if (withChildren) {
    const int count = source->getNumChildren();
    for (int i = 0; i < count; ++i) {
      Entity* child = source->getChild(i);
      if (child == nullptr) continue;
      Core::kwObjectList* sub = Core::kwObjectList::instantiateFromPool(master->getMemoryPool());
      if (sub == nullptr) continue;
      cloneInto(child, true, sub, path);
      // The recursion appends the child's copy before the copies of its descendants, so entry 0 is
      // the one to hang under e. The deeper ones already have their parents.
      if (sub->getCount() > 0) static_cast<Entity*>((*sub)[0])->setParent(e, false);
      for (int j = 0; j < sub->getCount(); ++j) result->append((*sub)[j]);
      Core::kwObjectRelease(sub);
    }
  }
  // Released last, since e is needed until then as the parent of the copied children.
  Core::kwObjectRelease(e);
  path.pop_back();
}

}  // namespace
