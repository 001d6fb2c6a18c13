/*
 * Builds an indented text outline of a scene graph, one line per node. Both entry points create an
 * Outliner, walk the graph depth-first with parents ahead of their children, and take the gathered
 * text at the end. The set of visited nodes lasts for the whole outline, so a node reached again,
 * even from another root, gets a short line and its subtree is not repeated.
 */
#include "render/scene/scene_outline.h"

#include <unordered_set>

#include "core/runtime/text/string_buf.h"
#include "render/attrs/geometry_attr.h"

namespace Sg {

namespace {

class Outliner {
 public:
  void line(int depth, const std::string& text) {
    _text.append(static_cast<size_t>(depth) * 2, ' ');
    _text += text;
    _text += '\n';
  }

  void node(const kwNode* node, int depth) {
    if (node == nullptr) {
      line(depth, "(none)");
      return;
    }
    // Tested before the node is recorded as seen, so a node cut off here is still written in full
    // if a shorter path reaches it later.
    if (depth > kDefaultMaxGraphDepth) {
      line(depth, "...");
      return;
    }
    std::string text = std::string(node->getMeta() != nullptr ? node->getMeta()->getName().c_str() : "?") + " \"" +
                       node->getName().c_str() + "\"";
    // Recorded before its children are walked, so a cycle also ends here, at the second meeting.
    if (!_seen.insert(node).second) {
      line(depth, text + " (shared)");
      return;
    }
    line(depth, text + details(node));
    if (!node->isOfType(kwGroup::getClassMetaSafe())) return;
    const auto* group = static_cast<const kwGroup*>(node);
    for (int i = 0; i < group->getChildCount(); ++i) this->node(group->getChild(i), depth + 1);
  }

  std::string take() { return std::move(_text); }

 private:
  static std::string details(const kwNode* node) {
    // Geometry is tested ahead of kwAttrSet, its base class, which would otherwise match first and
    // give an attribute count.
    if (node->isOfType(kwGeometry::getClassMetaSafe())) {
      const auto* geometry = static_cast<const kwGeometry*>(node);
      unsigned vertices = 0;
      for (int i = 0; geometry->_attributes != nullptr && i < geometry->_attributes->getCount(); ++i) {
        const Attrs::kwAttr* attr = geometry->_attributes->getAt(i);
        if (attr != nullptr && attr->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe()))
          vertices += static_cast<const Attrs::kwGeometryAttr*>(attr)->getVertexCount();
      }
      return Core::kwStackStringBuf<64>(": %d triangles, %u vertices", geometry->getTriangleCount(), vertices).c_str();
    }
    if (node->isOfType(kwAttrSet::getClassMetaSafe())) {
      const auto* set = static_cast<const kwAttrSet*>(node);
      const int n = set->_attributes != nullptr ? set->_attributes->getCount() : 0;
      return Core::kwStackStringBuf<64>(": %d attribute%s", n, n == 1 ? "" : "s").c_str();
    }
    return std::string();
  }

  std::string _text;
  std::unordered_set<const kwNode*> _seen;
};

}  // namespace

std::string kwOutlineNode(const kwNode* node) {
  Outliner outliner;
  outliner.node(node, 0);
  return outliner.take();
}

std::string kwOutlineScene(const kwSceneInfo* info) {
  Outliner outliner;
  if (info == nullptr) return std::string();
  outliner.line(0, std::string("kwSceneInfo \"") + info->getName().c_str() + "\"");
  outliner.node(info->_sceneGraph, 1);
  for (int i = 0; info->_sceneGraphList != nullptr && i < info->_sceneGraphList->getCount(); ++i) {
    const kwNode* root = info->_sceneGraphList->getAt(i);
    // The main graph may also stand in the list; skipping it avoids a second "(shared)" line for
    // it.
    if (root != info->_sceneGraph) outliner.node(root, 1);
  }
  return outliner.take();
}

}  // namespace Sg
