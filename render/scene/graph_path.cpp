/*
 * Walks a scene tree depth first without recursion, on two stacks kept in step: the nodes from the
 * root to the current one, and the child index taken at each level below the root. A walk opens
 * with begin or beginOfType, which clear both stacks, and goes on with next or nextOfType until
 * isValid turns false. An empty path stack means the walk is over or has not begun.
 */
#include "render/scene/graph_path.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_utils.h"

using namespace Core;

namespace Sg {

bool kwGraphIterator::matchesName(const kwNode* node) const {
  if (_matchName == kwStringRef()) return true;
  const char* name = node->getName().c_str();
  return (_matchNameCaseSensitive ? kwStrcmp(name, _matchName.c_str()) : kwStricmp(name, _matchName.c_str())) == 0;
}

int kwGraphIterator::popIndex() {
  const int n = _currentIndices->getCount();
  const int i = (*_currentIndices)[n - 1];
  _currentIndices->remove(n - 1);
  return i;
}

kwNode* kwGraphIterator::begin(kwNode* root) {
  _currentPath->removeAll();
  _currentIndices->setCount(0);
  if (root == nullptr) return nullptr;
  _currentPath->append(root);
  for (kwNode* candidate = root; candidate != nullptr; candidate = next()) {
    if (matchesName(candidate)) return candidate;
  }
  _currentPath->removeAll();
  _currentIndices->setCount(0);
  return nullptr;
}

kwNode* kwGraphIterator::next() {
  if (!isValid()) return nullptr;
  kwNode* node = last();
  if (node != nullptr && node->isOfType(kwGroup::getClassMetaSafe())) {
    auto* group = static_cast<kwGroup*>(node);
    if (group->getChildCount() > 0) {
      _currentPath->append(group->getChild(0));
      _currentIndices->append(0);
      return group->getChild(0);
    }
  }
  // No child to go down to: step back to the parent and try the child after the one just left. The
  // path holds one node more than there are indices, so a path emptied here means the root itself
  // had no children.
  popPath();
  if (_currentPath->getCount() == 0) return nullptr;
  int i = popIndex();
  for (;;) {
    kwNode* parent = last();
    ++i;
    // Every node below the root was reached through a group.
    auto* group = static_cast<kwGroup*>(parent);
    if (i < group->getChildCount()) {
      _currentPath->append(group->getChild(i));
      _currentIndices->append(i);
      return group->getChild(i);
    }
    popPath();
    if (_currentPath->getCount() == 0 || _currentIndices->getCount() == 0) {
      _currentPath->removeAll();
      return nullptr;
    }
    i = popIndex();
  }
}

kwNode* kwGraphIterator::beginOfType(kwNode* root, const kwMetaObject* meta) {
  kwNode* n = begin(root);
  if (n == nullptr) return nullptr;
  if (n->getMeta() == meta) return n;
  return nextOfType(meta);
}

kwNode* kwGraphIterator::nextOfType(const kwMetaObject* meta) {
  for (;;) {
    kwNode* n = next();
    if (!isValid()) return nullptr;
    // A null child is stepped over; isValid, not a null result, tells that the walk has ended.
    if (n == nullptr || n->getMeta() != meta) continue;
    if (matchesName(n)) return n;
  }
}

KW_REGISTER_CLASS(kwGraphIterator, KW_FIELDS_kwGraphIterator)
KW_REGISTER_CLASS(kwGraphPath, KW_FIELDS_kwGraphPath)
KW_REGISTER_CLASS(kwGraphPathList, KW_NO_FIELDS, kwHolds<kwGraphPath>{})

}  // namespace Sg
