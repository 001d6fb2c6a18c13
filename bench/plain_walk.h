// The plain walk the traversal benchmarks set beside the common traversal:
// a recursive walk over a tree of plain nodes doing the traversal's work
// (the matrix products, the box test of every bounded child against the
// clip volume, a distance key per geometry, a draw list sorted with
// std::stable_sort by key and flattened to a state when it changes, the
// model-view matrix and the item).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/attrs/matrix_attrs.h"
#include "render/traversal/box_culling.h"

namespace KwBench {

// A node of the plain tree.
struct PlainNode {
  int kind = 0;  // 0 group, 1 state set, 2 transform, 3 geometry
  Math::kwMatrix44f matrix = Attrs::kwAttrIdentity;
  bool bounded = false;
  Math::kwVec3f min, max;
  const void* state = nullptr;
  const void* item = nullptr;
  std::vector<PlainNode*> children;
};

struct PlainDraw {
  uint32_t key;
  const void* state;
  const void* item;
  Math::kwMatrix44f modelView;
};

struct PlainWalk {
  Math::kwMatrix44f projection;
  std::vector<PlainDraw> draws;
  std::vector<Math::kwMatrix44f> matrices;  // the model-view copies of the frame
  std::vector<const void*> list;
  void walk(const PlainNode* node, const Math::kwMatrix44f& mvm, const void* state, bool test) {
    for (const PlainNode* child : node->children) {
      bool childTest = test;
      if (test && child->bounded) {
        Math::kwMatrix44f composite;
        composite.multiply(mvm, projection);
        const int c = Sg::kwClassifyBox(child->min, child->max, composite);
        if (c == Sg::kBoxOutside) continue;
        if (c == Sg::kBoxInside) childTest = false;
      }
      switch (child->kind) {
        case 1:
          walk(child, mvm, child->state, childTest);
          break;
        case 2: {
          Math::kwMatrix44f m;
          m.multiply(child->matrix, mvm);
          walk(child, m, state, childTest);
          break;
        }
        case 3: {
          const float cx = (child->min.x + child->max.x) * 0.5f, cy = (child->min.y + child->max.y) * 0.5f,
                      cz = (child->min.z + child->max.z) * 0.5f;
          float v[3];
          for (int j = 0; j < 3; ++j) v[j] = cx * mvm.m[0][j] + cy * mvm.m[1][j] + cz * mvm.m[2][j] + mvm.m[3][j];
          float d = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
          uint32_t bits;
          std::memcpy(&bits, &d, sizeof bits);
          draws.push_back({(8u << 28) | (~bits >> 4), state, child->item, mvm});
          break;
        }
        default:
          walk(child, mvm, state, childTest);
      }
    }
  }
  void frame(const PlainNode* root) {
    draws.clear();
    list.clear();
    matrices.clear();
    walk(root, Attrs::kwAttrIdentity, nullptr, true);
    std::stable_sort(draws.begin(), draws.end(), [](const PlainDraw& a, const PlainDraw& b) { return a.key > b.key; });
    matrices.reserve(draws.size());
    const void* state = nullptr;
    for (const PlainDraw& d : draws) {
      if (d.state != state) {
        list.push_back(d.state);
        state = d.state;
      }
      matrices.push_back(d.modelView);
      list.push_back(&matrices.back());
      list.push_back(d.item);
    }
  }
};

}  // namespace KwBench
