#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <type_traits>
#include <string>
#include <vector>

#include "math/aa_box.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/report_capture.h"

// A common traversal over small scenes built in the test: nodes, bounds and
// stand-in geometry items (texture-matrix switches, which only mark where a
// draw lands in the display list).
namespace Sg {

inline bool reported(const Core::kwReportCapture& capture, const char* text) {
  for (const auto& r : capture.reports()) {
    if (r.text.find(text) != std::string::npos) return true;
  }
  return false;
}

inline Math::kwMatrix44f translation(float x, float y, float z) {
  Math::kwMatrix44f m;
  m.makeTranslation(Math::kwVec3f(x, y, z));
  return m;
}

class TraversalTest : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // Both classes are registered before the traversal gets its stack manager, because a class
    // registered later would lay the stacks out again.
    Attrs::kwTextureMatrixStateAttr::getClassMetaSafe();
    Attrs::kwClearAttr::getClassMetaSafe();
    traversal = static_cast<kwCommonTraversal*>(makeTraversal(kwCommonTraversal::getClassMetaSafe()));
  }
  void TearDown() override {
    releaseAll();
    GfxTest::TearDown();
  }
  // The sorter and stack manager are released and their pointers cleared before the traversal
  // goes, so it is left with no pointer to either. Both lists end up empty, so a second call, such
  // as the one from TearDown, releases nothing twice.
  void releaseAll() {
    for (Core::kwObject* o : owned) o->release();
    owned.clear();
    for (kwCommonTraversal* t : traversals) {
      Core::kwObjectRelease(t->_sorter);
      Core::kwObjectRelease(t->_attrStackManager);
      t->_sorter = nullptr;
      t->_attrStackManager = nullptr;
      t->release();
    }
    traversals.clear();
  }
  kwCommonTraversal* makeTraversal(Core::kwMetaObject* meta) {
    auto* t = static_cast<kwCommonTraversal*>(meta->createInstance(nullptr));
    // A stack manager or sorter is made only where the new instance came without one.
    if (t->_attrStackManager == nullptr) {
      t->_attrStackManager =
          static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    }
    if (t->_sorter == nullptr) t->_sorter = static_cast<kwSorter*>(kwSorter::getClassMetaSafe()->createInstance(nullptr));
    // Without the clear attribute, a list holds only what the walk and the restored defaults put
    // there.
    t->_sorter->_addClearAttr = false;
    t->setVisualContext(nullptr);
    t->_userTimeState = true;
    t->_time = 0.0f;
    traversals.push_back(t);
    return t;
  }
  template <class T>
  T* make(const char* name = "") {
    auto* o = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    // The check is made at compile time, so T may be a class without setName; the name is then
    // ignored.
    if constexpr (std::is_base_of_v<Core::kwNamedObject, T>) o->setName(name);
    owned.push_back(o);
    return o;
  }
  template <class T>
  T* child(kwGroup* parent, const char* name = "") {
    T* node = make<T>(name);
    parent->appendChild(node);
    return node;
  }
  void bound(kwNode* node, Math::kwVec3f min, Math::kwVec3f max) {
    auto* box = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(nullptr));
    box->_min = min;
    box->_max = max;
    // The node takes over the new box's creation reference; the box is not put in owned, so
    // releaseAll does not release it directly.
    Core::kwObjectRelease(node->_bound);
    node->_bound = box;
  }
  // A geometry node drawing one stand-in item.
  kwGeometry* geometry(kwGroup* parent, const char* name) {
    kwGeometry* g = child<kwGeometry>(parent, name);
    Attrs::kwAttr* item = make<Attrs::kwTextureMatrixStateAttr>();
    g->_attributes->append(item);
    // Keyed by the item's address, which is how drawsOf turns a list entry back into a name.
    itemNames[item] = name;
    return g;
  }
  // Relies on the item being the first attribute, so nothing may be inserted ahead of it.
  static Attrs::kwAttr* itemOf(kwGeometry* g) { return g->_attributes->getAt(0); }

  struct Draw {
    std::string name;
    Math::kwMatrix44f modelView;
  };
  // One frame: the walk of the root, then the display list applied in order.
  std::vector<Draw> frame(kwNode* root, kwCommonTraversal* t = nullptr) {
    if (t == nullptr) t = traversal;
    t->recycleInstances();
    t->traverse(root);
    return drawsOf(t->finishTraversal());
  }
  // A matrix holds until the next one: for the list M1, a, b, M2, c, the draws a and b get M1 and
  // c gets M2. Items ahead of the first matrix get the identity, other attributes are skipped, and
  // a null list gives no draws.
  std::vector<Draw> drawsOf(Attrs::kwDisplayListAttr* list) {
    std::vector<Draw> out;
    if (list == nullptr) return out;
    Math::kwMatrix44f mvm = Attrs::kwAttrIdentity;
    for (int i = 0; i < list->_contents->getCount(); ++i) {
      Attrs::kwAttr* a = list->_contents->getAt(i);
      if (a->getMeta() == Attrs::kwModelViewMatrixAttr::getClassMetaSafe()) {
        mvm = static_cast<Attrs::kwModelViewMatrixAttr*>(a)->_m;
      } else if (a->getMeta() == Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()) {
        // An item that was not made by geometry is still reported, under the name "?".
        out.push_back({itemNames.count(a) ? itemNames[a] : "?", mvm});
      }
    }
    return out;
  }
  static std::vector<std::string> names(const std::vector<Draw>& draws) {
    std::vector<std::string> out;
    for (const Draw& d : draws) out.push_back(d.name);
    return out;
  }
  // The packages the last walk wrote (before finishTraversal takes them).
  struct Package {
    uint32_t type;
    uint32_t key;
    int items;
  };
  static std::vector<Package> packagesOf(kwCommonTraversalInstance* instance) {
    std::vector<Package> out;
    Core::kwStream& s = instance->_outputRenderPackages;
    // Clearing the three read pointers starts reading from the beginning of the stream; it is done
    // again after the loop so that the next reader finds all the packages.
    s._readHead = s._readChunkBegin = s._readChunkEnd = nullptr;
    kwSorter* sorter = nullptr;
    uint32_t type = 0;
    kwRenderPackageHeader header{};
    while (kwRenderPackageBuilder::readPackage(&s, &sorter, &type, &header)) {
      out.push_back({type, header.sortKey, header.itemCount});
    }
    s._readHead = s._readChunkBegin = s._readChunkEnd = nullptr;
    return out;
  }

  // Also held in traversals, which is where its release happens.
  kwCommonTraversal* traversal = nullptr;
  std::vector<kwCommonTraversal*> traversals;
  std::vector<Core::kwObject*> owned;
  std::map<const Attrs::kwAttr*, std::string> itemNames;
};

}  // namespace Sg
