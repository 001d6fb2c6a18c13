/*
 * Sorts a node's children by their boxes into a tree of cell groups, which a walk then follows
 * instead of the flat child list. rebuild() first drops the old tree, then measures the children,
 * puts them into grid cells and merges the cells level by level under _root. Children without a
 * usable box or cell go straight into _traversalNodes, beside _root. _validTree decides what the
 * visit handler walks: the tree lists when set, the plain child list otherwise, so invalidate()
 * never hides a child from the walk.
 */
#include "render/scene/voxel_space_node.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/utils/voxel_space.h"
#include "math/aa_box.h"
#include "render/transform/transform_nodes.h"

using namespace Core;

namespace Sg {

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;

// The ordering test matters as well as finiteness: an inverted box such as lo.x = 1, hi.x = -1 is
// finite but encloses nothing, and would spoil the union taken in rebuild().
bool isFiniteBox(const Math::kwVec3f& lo, const Math::kwVec3f& hi) {
  return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) && std::isfinite(hi.x) &&
         std::isfinite(hi.y) && std::isfinite(hi.z) && lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
}

Math::kwVec4f point4(const Math::kwVec3f& p) { return Math::kwVec4f(p.x, p.y, p.z, 0.0f); }

// The unchecked cast holds because CellTable::getOrCreate gives each cell group a kwAABox as its
// bound; do not use it on other groups.
Math::kwAABox* boxOf(kwGroup* group) { return static_cast<Math::kwAABox*>(group->_bound); }

// The cell groups of one rebuild, by cell key (ordered, so the tree comes
// out the same on every run).
class CellTable {
 public:
  explicit CellTable(kwVoxelSpaceNode* owner) : _owner(owner) {}
  kwGroup* find(uint32_t key) const {
    auto it = _cells.find(key);
    return it != _cells.end() ? it->second : nullptr;
  }
  // The group of the cell, made (with an empty box bound) and listed in
  // the node's groups when new; null when it cannot be made.
  kwGroup* getOrCreate(uint32_t key) {
    if (kwGroup* g = find(key)) return g;
    kwMemoryPool* pool = _owner->getMemoryPool();
    auto* group = static_cast<kwGroup*>(kwGroup::getClassMetaSafe()->createInstance(pool));
    if (group == nullptr) return nullptr;
    auto* box = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(pool));
    // The group is given up too, so a cell never exists without its box, which boxOf() relies on.
    if (box == nullptr) {
      group->release();
      return nullptr;
    }
    box->empty();
    group->_bound = box;  // the creation reference
    _owner->_groups->append(group);
    group->release();  // the list holds it
    _cells[key] = group;
    return group;
  }
  void remove(uint32_t key) { _cells.erase(key); }
  const std::map<uint32_t, kwGroup*>& cells() const { return _cells; }

 private:
  kwVoxelSpaceNode* _owner;
  std::map<uint32_t, kwGroup*> _cells;  // not counted: `_groups` holds them
};

// Unordered removal is enough: _groups only keeps the cell groups alive, and the tree's order
// comes from the cell keys.
void removeFromGroups(kwGroupList* groups, kwGroup* group) {
  const int at = groups->find(group);
  if (at >= 0) groups->removeUnordered(at);
}

void registerVoxelHandler() {
  kwTraversal::registerNodeHandler(kwVoxelSpaceNode::_classMeta, &kwVisitVoxelSpaceNode, nullptr);
}

}  // namespace

int kwVisitVoxelSpaceNode(kwTraversalInstance* instance, kwNode* node) {
  auto* voxel = static_cast<kwVoxelSpaceNode*>(node);
  return instance->traverseChildren(voxel->_validTree ? voxel->_traversalNodes : voxel->_childList);
}

// Box of a node after its own matrix and the given one, found without walking a whole subtree. A
// false result means that the caller cannot place the node in the grid; outMin and outMax may have
// been written even then.
bool kwVoxelSpaceNode::getTransformedBound(const kwNode* node, const Math::kwMatrix44f& matrix, Math::kwVec3f& outMin,
                                           Math::kwVec3f& outMax) {
  if (node == nullptr) return false;
  Math::kwMatrix44f m = matrix;
  const Math::kwVolume* bound = node->_bound;
  if (node->isOfType(kwTransform::getClassMetaSafe())) {
    m.multiply(static_cast<const kwTransform*>(node)->_m, matrix);
  } else if (node->isOfType(kwModelNode::getClassMetaSafe())) {
    const auto* model = static_cast<const kwModelNode*>(node);
    m.multiply(model->_matrix, matrix);
    // A model's first child supplies the box when it has one; the model's own bound is the
    // fallback.
    if (model->getChildCount() > 0 && model->getChild(0) != nullptr && model->getChild(0)->_bound != nullptr) {
      bound = model->getChild(0)->_bound;
    }
  }
  if (bound != nullptr) {
    if (!bound->isOfType(Math::kwAABox::getClassMetaSafe())) return false;
    const auto* box = static_cast<const Math::kwAABox*>(bound);
    if (!isFiniteBox(box->_min, box->_max)) return false;
    outMin = box->_min;
    outMax = box->_max;
    m.transformAABox(outMin, outMax);
    return isFiniteBox(outMin, outMax);
  }
  // A group without a bound is looked through only when it has exactly one child, with the matrix
  // gathered so far passed down. With none or several the answer is false, as no union of children
  // is taken here.
  if (node->isOfType(kwGroup::getClassMetaSafe())) {
    const auto* group = static_cast<const kwGroup*>(node);
    if (group->getChildCount() == 1) return getTransformedBound(group->getChild(0), m, outMin, outMax);
  }
  return false;
}

// Empties _root but keeps it for the next rebuild. The children themselves stay in _childList,
// which the visit handler uses from here on.
void kwVoxelSpaceNode::invalidate() {
  _validTree = false;
  if (_root != nullptr) _root->removeAllChildren();
  if (_traversalNodes != nullptr) _traversalNodes->removeAll();
  if (_groups != nullptr) {
    for (int i = 0; i < _groups->getCount(); ++i) {
      if (kwGroup* g = _groups->getAt(i)) g->removeAllChildren();
    }
    _groups->removeAll();
  }
}

void kwVoxelSpaceNode::onFileLoaded() {
  kwGroup::onFileLoaded();
  _validTree = false;
  if (_traversalNodes != nullptr) _traversalNodes->removeAll();
  if (_groups != nullptr) _groups->removeAll();
  auto* root = static_cast<kwGroup*>(kwGroup::getClassMetaSafe()->createInstance(getMemoryPool()));
  // Only _root can end up null here. rebuild() then returns false with _validTree still clear, and
  // walks keep to the child list.
  kwObjectRelease(_root);
  _root = root;  // the creation reference; null when none could be made
}

void kwVoxelSpaceNode::userRelease() {
  // Done before the base class releases its part, while the lists and groups are still there to be
  // emptied.
  invalidate();
  kwGroup::userRelease();
}

bool kwVoxelSpaceNode::rebuild() {
  invalidate();
  if (_traversalNodes == nullptr || _groups == nullptr || _root == nullptr) return false;
  const int n = getChildCount();
  // Nothing to sort with no child or one: the list alone is the tree, and _root is left out of it.
  if (n < 2) {
    for (int i = 0; i < n; ++i) _traversalNodes->append(getChild(i));
    _validTree = true;
    return true;
  }
  // Children with a finite box, and their boxes; the others are walked directly.
  std::vector<kwNode*> kept;
  std::vector<Math::kwVec3f> mins, maxs;
  // Starts inverted, so the first box taken in replaces both corners.
  Math::kwVec3f lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (int i = 0; i < n; ++i) {
    kwNode* child = getChild(i);
    Math::kwVec3f cmin, cmax;
    if (child != nullptr && getTransformedBound(child, kSceneIdentity, cmin, cmax)) {
      // kept, mins and maxs grow together: index k means the same child in all three.
      kept.push_back(child);
      mins.push_back(cmin);
      maxs.push_back(cmax);
      lo = Math::kwVec3f(std::fmin(lo.x, cmin.x), std::fmin(lo.y, cmin.y), std::fmin(lo.z, cmin.z));
      hi = Math::kwVec3f(std::fmax(hi.x, cmax.x), std::fmax(hi.y, cmax.y), std::fmax(hi.z, cmax.z));
    } else if (child != nullptr) {
      _traversalNodes->append(child);
    }
  }
  if (!kept.empty()) {
    auto* space = static_cast<Utils::kwVoxelSpace*>(
        Utils::kwVoxelSpace::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdTemporary)));
    Utils::kwVoxelSpaceParams params;
    params._min = Math::kwVec3f(lo.x - kSmallestNormal, lo.y - kSmallestNormal, lo.z - kSmallestNormal);
    params._max = Math::kwVec3f(hi.x + kSmallestNormal, hi.y + kSmallestNormal, hi.z + kSmallestNormal);
    params._dimensions = Math::kwVec4i(32, 32, 32, 0);
    params._numLevels = 8;
    // The grid is only asked for cell ids below and no item is put into it, so the item pool is
    // kept minimal.
    params._voxelItemPoolSize = 1;
    params._allowVoxelItemPoolResize = false;
    CellTable table(this);
    bool built = space != nullptr && space->build(params) == 0;
    if (built) {
      // Level 0: children sharing a cell share a group.
      for (size_t k = 0; k < kept.size(); ++k) {
        const uint32_t key = space->computeVoxelId(point4(mins[k]), point4(maxs[k]), 0, 0);
        kwGroup* group = key != Utils::kwVoxelSpace::kInvalidVoxel ? table.getOrCreate(key) : nullptr;
        // Without a cell or a group the child is listed directly, so it goes to one place or the
        // other and is not lost to the walk.
        if (group == nullptr) {
          _traversalNodes->append(kept[k]);
          continue;
        }
        boxOf(group)->extendBy(mins[k]);
        boxOf(group)->extendBy(maxs[k]);
        group->appendChild(kept[k]);
      }
      // Collapse level by level, each level's cells x fastest, then y, then z.
      for (uint32_t level = 0; level < space->_numLevels; ++level) {
        const Math::kwVec4i& dims = space->_levelDimensions[level];
        const uint32_t dx = static_cast<uint32_t>(dims.x) & 0xFFu, dy = static_cast<uint32_t>(dims.y) & 0xFFu,
                       dz = static_cast<uint32_t>(dims.z) & 0xFFu;
        // The bounds are inclusive: a masked value of 31 visits cells 0 to 31.
        for (uint32_t z = 0; z <= dz; ++z) {
          for (uint32_t y = 0; y <= dy; ++y) {
            for (uint32_t x = 0; x <= dx; ++x) {
              const uint32_t key = Utils::kwMakeVoxelId(x, y, z, level);
              kwGroup* l = table.find(key);
              if (l == nullptr) continue;
              Math::kwAABox* lbox = boxOf(l);
              // The parent cell comes from the box gathered so far, not from the cell's own
              // extent, so lower levels must be finished first.
              const uint32_t up = space->computeVoxelId(point4(lbox->_min), point4(lbox->_max),
                                                        static_cast<int>(level) + 1, 0);
              // A cell with no parent stays in the table, as does one whose parent group cannot be
              // made, and is hung under _root at the end.
              if (up == key || up == Utils::kwVoxelSpace::kInvalidVoxel) continue;
              kwGroup* r = table.getOrCreate(up);
              if (r == nullptr) continue;
              boxOf(r)->extendBy(lbox);
              // With a threshold of 4, a cell of 5 children becomes a child of its parent cell,
              // while one of 4 hands its children up and disappears.
              if (l->getChildCount() > _childCollapseThreshold) {
                r->appendChild(l);
              } else {
                for (int c = 0; c < l->getChildCount(); ++c) r->appendChild(l->getChild(c));
                l->removeAllChildren();
                removeFromGroups(_groups, l);  // releases l
              }
              // Uses the key alone, since l may already be gone. Merged cells leave the table so
              // that the final pass does not also hang them under _root.
              table.remove(key);
            }
          }
        }
      }
      for (const auto& cell : table.cells()) _root->appendChild(cell.second);
    } else {
      // A box the grid cannot hold (flat to below float precision): the
      // children are walked directly.
      for (kwNode* child : kept) _traversalNodes->append(child);
    }
    Core::kwObjectRelease(space);
  }
  _traversalNodes->append(_root);
  // Set last, once the lists are complete, because the visit handler trusts them as soon as it is
  // true.
  _validTree = true;
  return true;
}

KW_REGISTER_CLASS(kwVoxelSpaceNode, KW_FIELDS_kwVoxelSpaceNode, kwPostRegistration{&registerVoxelHandler})

}  // namespace Sg
