/*
 * Keeps the scene graph's links, weights and loaded state in step. A group's child list owns the
 * children, while each child lists its parents uncounted, once per entry that holds it; inserting,
 * removing and replacing a child change both sides and pass the weight change up to the ancestors.
 * After a load, fields of a wrong class are replaced and parent lists are matched to child lists,
 * then the scene info checks its graphs for cycles, depth and size and refuses unsound ones. Walks
 * such as findNode have no limit of their own, so they rely on a graph without cycles.
 */
#include "render/scene/scene_nodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/io/kwb/kwb_compatibility.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "render/scene/graph_path.h"
#include "render/transform/transform_nodes.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "math/volume.h"
#include "render/attrs/geometry_attr.h"

using namespace Core;

namespace Sg {

namespace {

// Adds in int and clamps, so a heavy graph cannot wrap a 16-bit weight into a negative value,
// which would read as not yet summed.
int16_t saturatedSum(int a, int b) {
  const int sum = a + b;
  if (sum > kMaxTraversalWeight) return static_cast<int16_t>(kMaxTraversalWeight);
  if (sum < -kMaxTraversalWeight) return static_cast<int16_t>(-kMaxTraversalWeight);
  return static_cast<int16_t>(sum);
}

// Numbers every node class (abstract or not) as it registers.
void numberNodeClass(kwMetaObject* meta) {
  kwMetaObject* base = kwNode::_classMeta;
  // Until kwNode has its own meta object a class cannot be tested for being a node, so it stays
  // unnumbered.
  if (meta == nullptr || base == nullptr || !meta->isOfType(base)) return;
  // Ids follow the order of registration, so they hold for one run only; nodes copy theirs into
  // _handle.
  meta->_id = kwNode::_registeredNodeCount++;
}

void installOnRegistration() { kwNode::installNodeClassCallback(); }

}  // namespace

namespace {

// A loaded reference field that holds an object of another class (a
// damaged or foreign file) is reported and replaced: by a new object of its
// class when the field is made with the object, else by null.
template <class T>
void keepFieldType(kwObject* owner, T*& field, const char* name, bool made) {
  // Seen as a plain object: the field may hold any class (single
  // inheritance puts the object base first).
  kwObject* held = reinterpret_cast<kwObject*>(field);
  // A null field stays null even when made is set, so users of the field still have to test it.
  if (held == nullptr || held->isOfType(T::getClassMetaSafe())) return;
  kwReportError("Scene graph: %s of '%s' holds a %s; it is replaced", name, owner->getMeta()->getName().c_str(),
                held->getMeta()->getName().c_str());
  // Cleared before the release, so nothing that runs while the held object goes can reach it
  // through this field.
  field = nullptr;
  kwObjectRelease(held);
  if (made) field = static_cast<T*>(T::getClassMetaSafe()->createInstance(owner->getMemoryPool()));
}

}  // namespace

// ---- kwNode

void kwNode::installNodeClassCallback() {
  // Adding the callback twice would number each class twice and leave gaps in the ids.
  static bool installed = false;
  if (installed) return;
  installed = true;
  kwAddMetaObjectCallback(&numberNodeClass);
}

int kwNode::getParentCount() const { return _parentList != nullptr ? _parentList->getCount() : 0; }

// Makes no test of its own: the index must be below getParentCount(), which is 0 when there is no
// list.
kwNode* kwNode::getParent(int index) const { return _parentList->getAt(index); }

// A parent that holds this node twice is listed twice. The entry takes no reference, since the
// parent already holds one on the child and a counted link back would keep both alive.
bool kwNode::appendParent(kwNode* parent) {
  // Files of the memory-image kind leave the list unmade: it is made here.
  if (_parentList == nullptr) {
    _parentList = static_cast<kwNonRefCountedNodeList*>(
        kwNonRefCountedNodeList::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_parentList == nullptr) return false;
  _parentList->append(parent);
  return true;
}

bool kwNode::removeParent(kwNode* parent) {
  if (_parentList == nullptr) return false;
  // Entries are alike: any one will do, and the last added is the likeliest.
  const int at = _parentList->findFromEnds(parent);
  if (at < 0) return false;
  _parentList->remove(at);
  return true;
}

// Puts the group between this node and each parent group, at the place this node had. With
// children [a, this, b], at is 1: the insert gives [a, group, this, b] and the removal [a, group,
// b].
void kwNode::insertGroupAbove(kwGroup* group) {
  if (group == nullptr) return;
  // Leaving the last old parent could drop the last reference to this node before the new group
  // takes it.
  kwObjectAddRefNonNull(this);
  // Runs downwards because removeChild takes an entry out of the parent list being walked.
  for (int p = getParentCount() - 1; p >= 0; --p) {
    kwNode* parentNode = getParent(p);
    if (!parentNode->isOfType(kwGroup::getClassMetaSafe())) continue;
    auto* parent = static_cast<kwGroup*>(parentNode);
    const int at = parent->_childList->find(this);
    if (at < 0) continue;
    parent->insertChild(at, group);
    parent->removeChild(this);
  }
  // Joined only after the loop: were the group already a parent, the walk would meet it and insert
  // it into itself.
  group->insertChild(group->getChildCount(), this);
  kwObjectReleaseNonNull(this);
}

void kwNode::userInstantiate(bool fromFile) {
  kwNamedObject::userInstantiate(fromFile);
  if (!fromFile && _parentList != nullptr) _parentList->setCapacity(1, static_cast<int>(sizeof(kwNode*)));
  _flags |= getInherentFlags();
}

void kwNode::onConstructed(bool constructing) {
  kwNamedObject::onConstructed(constructing);
  if (kwMetaObject* meta = getMeta()) _handle = meta->_id;
}

void kwNode::onFileLoaded() {
  kwNamedObject::onFileLoaded();
  // Set again after loading, as ids depend on this run's registration order and a handle from
  // another run could stand for a different class.
  if (kwMetaObject* meta = getMeta()) _handle = meta->_id;
}

// Searches depth first, a group before its children, so among nodes of the same name the earliest
// in that order is returned. The type narrows the match, not the search: groups of other types are
// still entered. A null name matches nothing.
kwNode* kwNode::findNode(kwNode* root, const char* name, kwMetaObject* type) {
  if (root == nullptr) return nullptr;
  const char* own = root->getName().c_str();
  if ((type == nullptr || root->isOfType(type)) && name != nullptr && std::strcmp(own, name) == 0) return root;
  if (!root->isOfType(kwGroup::getClassMetaSafe())) return nullptr;
  auto* group = static_cast<kwGroup*>(root);
  for (int i = 0; i < group->getChildCount(); ++i) {
    if (kwNode* found = findNode(group->getChild(i), name, type)) return found;
  }
  return nullptr;
}

// ---- kwGroup

void kwGroup::accumulateTraversalWeight(kwNode* node) {
  // A negative weight marks a node whose subtree is not summed yet, its size being the node's own
  // weight. Once summed it is positive and left alone, so a shared subtree is summed once. A group
  // at -2 with two children at -3 becomes 2, then 5, then 8.
  if (node == nullptr || node->_traversalWeight >= 0) return;
  // The sign turns before the children are visited, so a path leading back here stops at the test
  // above.
  node->_traversalWeight = static_cast<int16_t>(-node->_traversalWeight);
  node->_traversalSpuWeight = static_cast<int16_t>(std::abs(node->_traversalSpuWeight));
  if (!node->isOfType(kwGroup::getClassMetaSafe())) return;
  auto* group = static_cast<kwGroup*>(node);
  for (int i = 0; i < group->getChildCount(); ++i) {
    kwNode* child = group->getChild(i);
    if (child == nullptr) continue;
    accumulateTraversalWeight(child);
    node->_traversalWeight = saturatedSum(node->_traversalWeight, child->_traversalWeight);
    node->_traversalSpuWeight = saturatedSum(node->_traversalSpuWeight, child->_traversalSpuWeight);
  }
}

// Adds a change to the node and its ancestors. A node not summed yet is summed whole instead, and
// its parents then get its full total rather than the change, because none of it had reached them.
void kwGroup::addTraversalWeight(kwNode* node, int16_t weight, int16_t spuWeight) {
  if (node == nullptr) return;
  if (node->_traversalWeight < 0) {
    // Accumulating takes in every child, the new one included.
    accumulateTraversalWeight(node);
    weight = node->_traversalWeight;
    spuWeight = node->_traversalSpuWeight;
  } else {
    node->_traversalWeight = saturatedSum(node->_traversalWeight, weight);
    node->_traversalSpuWeight = saturatedSum(node->_traversalSpuWeight, spuWeight);
  }
  // A parent is listed once per entry that holds the node, so a node held twice adds its change
  // twice, just as summing over the children does.
  for (int p = 0; p < node->getParentCount(); ++p) addTraversalWeight(node->getParent(p), weight, spuWeight);
}

// The back link goes in first and is taken out again when the list refuses the child, so both
// sides still agree after a failure.
bool kwGroup::insertChild(int index, kwNode* child) {
  if (child == nullptr || _childList == nullptr || !child->appendParent(this)) return false;
  if (_childList->insert(index, child) != 0) {
    child->removeParent(this);
    return false;
  }
  // The child must be in the list by now: if this group was not summed yet, addTraversalWeight
  // sums it from that list.
  accumulateTraversalWeight(child);
  addTraversalWeight(this, child->_traversalWeight, child->_traversalSpuWeight);
  return true;
}

// The child comes back with a reference the caller must release; without it, removal from the list
// could destroy the child first. A null entry is removed too, but gives null.
kwNode* kwGroup::removeChild(int index) {
  if (index < 0 || index >= getChildCount()) return nullptr;
  kwNode* child = getChild(index);
  if (child == nullptr) {
    _childList->remove(index);
    return nullptr;
  }
  kwObjectAddRefNonNull(child);
  // Only a summed, positive total can have reached the ancestors, so only that is taken back.
  if (child->_traversalWeight > 0) {
    addTraversalWeight(this, static_cast<int16_t>(-child->_traversalWeight),
                       static_cast<int16_t>(-child->_traversalSpuWeight));
  }
  child->removeParent(this);
  _childList->remove(index);
  return child;
}

// Returns the replaced child with a reference the caller must release. Null comes back when the
// call is refused and also when the old entry was null. Setting the child already there adds one
// parent entry and removes one, so its parent list keeps its length.
kwNode* kwGroup::setChild(int index, kwNode* child) {
  if (index < 0 || index >= getChildCount()) return nullptr;
  if (child == nullptr || !child->appendParent(this)) return nullptr;
  kwNode* previous = getChild(index);
  if (previous != nullptr) {
    kwObjectAddRefNonNull(previous);
    if (previous->_traversalWeight > 0) {
      addTraversalWeight(this, static_cast<int16_t>(-previous->_traversalWeight),
                         static_cast<int16_t>(-previous->_traversalSpuWeight));
    }
    previous->removeParent(this);
  }
  accumulateTraversalWeight(child);
  addTraversalWeight(this, child->_traversalWeight, child->_traversalSpuWeight);
  _childList->setAt(index, child);
  return previous;
}

// Gives the new child count, not the index: adding to three children returns 4.
int kwGroup::appendChild(kwNode* child) {
  const int n = getChildCount();
  return insertChild(n, child) ? n + 1 : -1;
}

int kwGroup::removeChild(kwNode* child) {
  if (_childList == nullptr || child == nullptr) return -1;
  // The child's parent list holds this group once for each of its entries
  // here: a node that is no child costs nothing, and one held once is
  // looked for from both ends (an unload removes from the end).
  int entries = 0;
  for (int p = 0; p < child->getParentCount() && entries < 2; ++p) entries += child->getParent(p) == this ? 1 : 0;
  if (entries == 0) return -1;
  const int at = entries == 1 ? _childList->findFromEnds(child) : _childList->find(child);
  if (at < 0) return -1;
  // Releases the reference handed back by the other overload; the child may be gone after this
  // unless the caller holds it.
  kwObjectRelease(removeChild(at));
  return at;
}

void kwGroup::removeAllChildren() {
  for (int i = getChildCount() - 1; i >= 0; --i) kwObjectRelease(removeChild(i));
}

bool kwGroup::isTransformable() const {
  // Baked vertices would move under every parent, so a node with two parent entries refuses, even
  // when both name the same group.
  if (getParentCount() > 1) return false;
  for (int i = 0; i < getChildCount(); ++i) {
    kwNode* child = getChild(i);
    if (child != nullptr && !child->isTransformable()) return false;
  }
  return true;
}

void kwGroup::transform(const Math::kwMatrix44f& matrix) {
  // A child may replace itself (a skinned geometry moves under a new
  // transform): walk a copy.
  std::vector<kwNode*> children;
  for (int i = 0; i < getChildCount(); ++i) {
    kwNode* child = getChild(i);
    if (child == nullptr) continue;
    // Keeps the child alive while it takes itself out of this group, as skinned geometry does.
    kwObjectAddRefNonNull(child);
    children.push_back(child);
  }
  for (kwNode* child : children) {
    child->transform(matrix);
    kwObjectReleaseNonNull(child);
  }
}

// Children may live on under other parents, and their parent entries are uncounted: left in place,
// those entries would point at a group that is gone. A child held twice loses both.
void kwGroup::userRelease() {
  // A group of a file that failed to load may go before its fields were
  // checked: every class is tested here.
  kwObject* held = reinterpret_cast<kwObject*>(_childList);
  if (held != nullptr && held->isOfType(kwNodeList::getClassMetaSafe())) {
    for (int i = 0; i < _childList->getCount(); ++i) {
      kwObject* entry = _childList->Core::kwObjectList::getAt(i);
      if (entry != nullptr && entry->isOfType(kwNode::getClassMetaSafe())) {
        static_cast<kwNode*>(entry)->removeParent(this);
      }
    }
  }
  kwNode::userRelease();
}

// Called by onFileLoaded and again by the graph check, which can then use a group whose own
// loading has not finished. A second run finds nothing to change.
void kwGroup::keepLoadedFieldTypes() {
  keepFieldType(this, _childList, "_childList", true);
  if (_childList == nullptr) return;
  // The list drops entries of other classes when it finishes loading; this
  // group may finish first.
  for (int i = 0; i < _childList->getCount(); ++i) {
    Core::kwObject* entry = _childList->Core::kwObjectList::getAt(i);
    if (entry != nullptr && !entry->isOfType(kwNode::getClassMetaSafe())) {
      kwReportError("Scene graph: a child of '%s' is a %s; it is dropped", getName().c_str(),
                    entry->getMeta()->getName().c_str());
      // Nulled rather than removed, so the other entries keep their indices.
      _childList->setAt(i, nullptr);
    }
  }
}

void kwGroup::onFileLoaded() {
  kwNode::onFileLoaded();
  keepLoadedFieldTypes();
  const int count = getChildCount();
  for (int i = 0; i < count; ++i) {
    kwNode* child = getChild(i);
    if (child == nullptr) continue;
    // Makes the child's parent list name this group as often as the child list holds the child: k
    // counts the entries here, p the entries there. With k = 2 and p = 1 one entry is appended; at
    // the child's second place p equals k and nothing happens.
    int k = 0;
    for (int j = 0; j < count; ++j) k += getChild(j) == child ? 1 : 0;
    int p = 0;
    for (int j = 0; j < child->getParentCount(); ++j) p += child->getParent(j) == this ? 1 : 0;
    for (; p < k; ++p) child->appendParent(this);
    for (; p > k; --p) child->removeParent(this);
  }
}

// ---- kwAttrSet, kwGeometry

void kwAttrSet::reset() {
  if (_attributes == nullptr) return;
  for (int i = 0; i < _attributes->getCount(); ++i) {
    if (Attrs::kwAttr* attr = _attributes->getAt(i)) attr->reset();
  }
}

bool kwGeometry::hasSkinnedGeometry() const {
  if (_attributes == nullptr) return false;
  for (int i = 0; i < _attributes->getCount(); ++i) {
    Attrs::kwAttr* attr = _attributes->getAt(i);
    // The class must match exactly, unlike the isOfType tests in transform and getTriangleCount,
    // which take derived classes too.
    if (attr == nullptr || attr->getMeta() != Attrs::kwGeometryAttr::getClassMetaSafe()) continue;
    auto* geometry = static_cast<Attrs::kwGeometryAttr*>(attr);
    Gfx::kwVertexBuffer* buffer = geometry->_vertexBuffer;
    if (buffer != nullptr && buffer->_format != nullptr &&
        buffer->_format->hasUsage(Gfx::KW_VERTEX_USAGE_BLENDINDICES)) {
      return true;
    }
  }
  return false;
}

bool kwGeometry::isTransformable() const {
  // Refused here although transform can still move skinned geometry: it does so with a new node
  // above, not by changing the vertices.
  if (hasSkinnedGeometry()) return false;
  return getParentCount() < 2;
}

void kwGeometry::transform(const Math::kwMatrix44f& matrix) {
  if (hasSkinnedGeometry()) {
    // Skinned vertices are not baked: a transform node carrying the matrix
    // takes this node's place under each parent (as their last child).
    auto* t = static_cast<kwTransform*>(kwTransform::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (t == nullptr) {
      kwReportError("Scene graph: no memory for the transform of skinned geometry '%s'; it is not transformed",
                    getName().c_str());
      return;
    }
    t->setMatrix(matrix);
    // Copied before the new transform becomes a parent: the loop changes the real list, and
    // meeting the transform there would make it its own child.
    std::vector<kwNode*> parents;
    for (int i = 0; i < getParentCount(); ++i) parents.push_back(getParent(i));
    // Joining the transform first also keeps this node referenced while its old parents let go of
    // it.
    t->insertChild(t->getChildCount(), this);
    for (kwNode* parent : parents) {
      if (parent == nullptr || !parent->isOfType(kwGroup::getClassMetaSafe())) continue;
      auto* group = static_cast<kwGroup*>(parent);
      // A parent holding this node twice is in the copy twice, and each turn swaps one entry.
      group->removeChild(static_cast<kwNode*>(this));
      group->insertChild(group->getChildCount(), t);
    }
    // Gives up the reference from creation; from here on the parents keep the transform alive.
    t->release();
    return;
  }
  if (_attributes == nullptr) return;
  for (int i = 0; i < _attributes->getCount(); ++i) {
    Attrs::kwAttr* attr = _attributes->getAt(i);
    if (attr != nullptr && attr->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe())) {
      static_cast<Attrs::kwGeometryAttr*>(attr)->transformVertices(matrix);
    }
  }
}

// A non-null attribute of another class adds a flat 1, and geometry drawn as neither strips nor
// triangle lists adds nothing.
int kwGeometry::getTriangleCount() const {
  if (_attributes == nullptr) return 0;
  int total = 0;
  for (int i = 0; i < _attributes->getCount(); ++i) {
    Attrs::kwAttr* attr = _attributes->getAt(i);
    if (attr == nullptr) continue;
    if (!attr->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe())) {
      total += 1;
      continue;
    }
    auto* geometry = static_cast<Attrs::kwGeometryAttr*>(attr);
    const int type = geometry->getPrimitiveType();
    if (type == Gfx::KW_GFX_DRAW_TRIANGLE_STRIP) {
      // A strip of n vertices makes n - 2 triangles, so 10 vertices in 2 strips give 10 - 4 = 6.
      total += static_cast<int>(geometry->getVertexCount()) - 2 * static_cast<int>(geometry->getStripCount());
    } else if (type == Gfx::KW_GFX_DRAW_TRIANGLES) {
      total += geometry->getPrimitiveCount();
    }
  }
  return total;
}

// ---- kwModelNode, kwSceneInfo

namespace {

int readMaxGraphDepth() {
  int depth = kDefaultMaxGraphDepth;
  if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getInt("Sg/@maxGraphDepth", depth);
  // A limit of 1 still allows a root group, as long as none of its children is a group.
  return depth < 1 ? 1 : depth;
}

// Depth-first check of a loaded graph: a child entry that leads back to a
// group on the current path, or lies deeper than the limit, is cut (and
// reported). Groups whose subtree was checked already are not entered
// again, so shared subtrees cost one visit. False when something was cut.
struct GraphCheck {
  struct Done {
    uint64_t visits;  // nodes a walk from the group meets, every path counted
    int height;       // group levels below it
  };
  // Shared children can double the count at each level, so it is clamped after each addition and
  // cannot overflow. The limit it is compared with comes from an int, so a clamped count still
  // exceeds it.
  static constexpr uint64_t kVisitCap = uint64_t{1} << 40;

  int maxDepth;
  uint64_t maxVisits;
  // The groups from the root down to the one being visited; its size is that group's level, the
  // root being 1.
  std::vector<kwGroup*> path;
  // Holds finished groups only. One still on the path is missing here, which is how visit comes to
  // test for ancestors.
  std::unordered_map<const kwGroup*, Done> done;
  bool sound = true;

  static bool holds(const std::vector<kwGroup*>& list, const kwGroup* group) {
    for (const kwGroup* g : list) {
      if (g == group) return true;
    }
    return false;
  }

  void cut(kwGroup* group, int i, const char* why) {
    kwReportError("Scene graph: group '%s' %s; the entry is dropped", group->getName().c_str(), why);
    // The release may destroy the dropped subtree, so callers go straight on to the next entry
    // without touching the child again.
    kwObjectRelease(group->removeChild(i));
    sound = false;
  }

  Done visit(kwGroup* group) {
    group->keepLoadedFieldTypes();
    path.push_back(group);
    Done self{1, 0};
    // Runs from the last entry, so a cut shifts only entries already checked.
    for (int i = group->getChildCount() - 1; i >= 0; --i) {
      kwNode* child = group->getChild(i);
      if (child == nullptr) continue;
      if (!child->isOfType(kwGroup::getClassMetaSafe())) {
        self.visits = std::min(kVisitCap, self.visits + 1);
        continue;
      }
      auto* inner = static_cast<kwGroup*>(child);
      const int depth = static_cast<int>(path.size());
      Done below{};
      auto known = done.find(inner);
      if (known != done.end()) {
        below = known->second;
        // A checked group may be met again on a longer path, so its stored height is tested
        // instead of walking it anew. With a limit of 4 and two groups on the path, height 1 gives
        // 3 and passes; height 2 gives 4 and is cut.
        if (depth + below.height >= maxDepth) {
          cut(group, i, "nests deeper than \"Sg/@maxGraphDepth\"");
          continue;
        }
      } else if (holds(path, inner)) {
        cut(group, i, "holds one of its own ancestors");
        continue;
      } else if (depth >= maxDepth) {
        cut(group, i, "nests deeper than \"Sg/@maxGraphDepth\"");
        continue;
      } else {
        below = visit(inner);
      }
      // A shared subtree counts once per entry, as a walk would enter it each time. If a childless
      // group counts 1, a group holding it twice counts 3, and one holding that twice counts 7.
      self.visits = std::min(kVisitCap, self.visits + below.visits);
      self.height = std::max(self.height, below.height + 1);
    }
    path.pop_back();
    // Groups above an overfull one exceed the limit as well, so testing sound keeps this to one
    // report. Nothing is cut here; the graph is only marked unsound.
    if (self.visits > maxVisits && sound) {
      kwReportError(
          "Scene graph: group '%s' shares its children so often that a walk would meet more than %llu nodes "
          "(\"Sg/@maxGraphVisits\")",
          group->getName().c_str(), static_cast<unsigned long long>(maxVisits));
      sound = false;
    }
    done[group] = self;
    return self;
  }
};

}  // namespace

// The walk edits the graph as it goes: after false, entries may already be gone. A root that is
// null or no group passes unchecked.
bool kwCheckLoadedGraph(kwNode* root) {
  if (root == nullptr || !root->isOfType(kwGroup::getClassMetaSafe())) return true;
  int visits = kDefaultMaxGraphVisits;
  if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getInt("Sg/@maxGraphVisits", visits);
  GraphCheck check{readMaxGraphDepth(), static_cast<uint64_t>(visits < 1 ? 1 : visits), {}, {}, true};
  check.visit(static_cast<kwGroup*>(root));
  return check.sound;
}

void kwAttrSet::onFileLoaded() {
  kwGroup::onFileLoaded();
  keepFieldType(this, _attributes, "_attributes", true);
}

void kwBlendMatrixSelect::onFileLoaded() {
  kwAttrSet::onFileLoaded();
  keepFieldType(this, _blendMatrixIndices, "_blendMatrixIndices", true);
}

void kwModelNode::onFileLoaded() {
  kwGroup::onFileLoaded();
  keepFieldType(this, _attributes, "_attributes", true);
  keepFieldType(this, _overrideAttributes, "_overrideAttributes", true);
  setVisibleDebug(2);
}

void kwSceneInfo::onFileLoaded() {
  kwInfo::onFileLoaded();
  // A root of a wrong class becomes null, as a scene can do without one, while the two list fields
  // below are made anew.
  keepFieldType(this, _sceneGraph, "_sceneGraph", false);
  keepFieldType(this, _sceneGraphList, "_sceneGraphList", true);
  keepFieldType(this, _texturesDeprecated, "_texturesDeprecated", true);
  bool sound = kwCheckLoadedGraph(_sceneGraph);
  if (_sceneGraphList != nullptr) {
    // The check stands before the &&, so each root is checked and cut even after an earlier one
    // failed.
    for (int i = 0; i < _sceneGraphList->getCount(); ++i)
      sound = kwCheckLoadedGraph(_sceneGraphList->getAt(i)) && sound;
  }
  if (!sound) {
    kwReportError("Scene graph: the scene '%s' is refused", getName().c_str());
    // The scene info itself stays, without a graph, so its users must accept a null root.
    setSceneGraph(nullptr);
    if (_sceneGraphList != nullptr) _sceneGraphList->removeAll();
  }
}

// Builds a scene info around a bare root node, which then serves as the scene graph and is also
// listed once. Null when the root is no node or the info cannot be made.
kwSceneInfo* kwSceneInfo::wrapBareRoot(Core::kwObject* root) {
  if (root == nullptr || !root->isOfType(kwNode::getClassMetaSafe())) return nullptr;
  auto* node = static_cast<kwNode*>(root);
  auto* info = static_cast<kwSceneInfo*>(getClassMetaSafe()->createInstance(root->getMemoryPool()));
  if (info == nullptr) return nullptr;
  Core::kwStackStringBuf<256> name("Generated %s for out-of-date kwb with no kwSceneInfo",
                                   getClassMetaSafe()->getName().c_str());
  info->setName(name.c_str());
  info->setSceneGraph(node);
  if (info->_sceneGraphList != nullptr && info->_sceneGraphList->find(node) < 0) info->_sceneGraphList->append(node);
  return info;
}

void kwSceneInfo::setSceneGraph(kwNode* node) {
  // The new reference comes first: setting the node already held could otherwise destroy it before
  // it is stored again.
  kwObjectAddRef(node);
  kwObjectRelease(_sceneGraph);
  _sceneGraph = node;
}

KW_REGISTER_CLASS(kwNode, KW_FIELDS_kwNode, kwPostRegistration{&installOnRegistration})
KW_REGISTER_CLASS(kwNodeList, KW_NO_FIELDS, kwHolds<kwNode>{})
KW_REGISTER_CLASS(kwNonRefCountedNodeList, KW_NO_FIELDS, kwHolds<kwNode>{})
KW_REGISTER_CLASS(kwGroup, KW_FIELDS_kwGroup)
KW_REGISTER_CLASS(kwGroupList, KW_NO_FIELDS, kwHolds<kwGroup>{})
KW_REGISTER_CLASS(kwAttrSet, KW_FIELDS_kwAttrSet)
namespace {
// A geometry node draws unless it is switched off.
void geometryDefaults(Core::kwMetaObject* meta) {
  static Core::kwMetaField* trigger = nullptr;
  // The new default goes on a replacement made for this class, not on the inherited field that
  // other node classes use.
  Core::kwReplaceInheritedField<Core::kwBoolMetaField>(meta, "_trigger", &trigger,
                                                       [](Core::kwBoolMetaField* field) { field->setDefault(true); });
}
}  // namespace

KW_REGISTER_CLASS(kwGeometry, KW_NO_FIELDS, kwClassStep{&geometryDefaults})
KW_REGISTER_CLASS(kwGeometryList, KW_NO_FIELDS, kwHolds<kwGeometry>{})
KW_REGISTER_CLASS(kwOverrideAttrSet, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBlendMatrixSelect, KW_FIELDS_kwBlendMatrixSelect)
KW_REGISTER_CLASS(kwModelNode, KW_FIELDS_kwModelNode)
KW_REGISTER_CLASS(kwModelViewMatrixBoneSelect, KW_FIELDS_kwModelViewMatrixBoneSelect)
namespace {
Core::kwInfo* wrapOldRoot(Core::kwObject* root) { return kwSceneInfo::wrapBareRoot(root); }
// Runs after kwSceneInfo has registered, since wrapping a root creates an instance through its
// meta object.
void installCompatibilityStep() { Core::kwSetOldFileCompatibilityStep(&wrapOldRoot); }
}  // namespace

KW_REGISTER_CLASS(kwSceneInfo, KW_FIELDS_kwSceneInfo, kwPostRegistration{&installCompatibilityStep})

}  // namespace Sg
