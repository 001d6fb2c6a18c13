// libFuzzer target: any bytes as an object file (KWX text when they start
// with '<', else KWB) holding a scene: scene infos, groups, attribute sets,
// geometry, model and transform nodes. The file is loaded; every group that came out
// is checked (cycles, depth, sharing), its children's parent lists are
// compared with its child list, the scenes are walked by a traversal that
// records a command per node and replays it, and every sound group has its
// children removed and inserted again (weights checked on the way). The
// scenes are also walked by the common traversal (culling, distance keys,
// previous-frame matrices, transforms, bone selects) and the sorter's
// display list is checked entry by entry.
//
// Input: the file's bytes.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/scene_registration.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/bounds_traversals.h"
#include "render/scene/traversal.h"
#include "render/scene/voxel_space_node.h"
#include "math/aa_box.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"

namespace {

int quietReports(int, const char*) { return 0; }

constexpr uint32_t kVisitCommand = 11;
int replayed = 0;

void countVisit(Sg::kwTraversalInstance*, Core::kwStream* stream) {
  void* node = nullptr;
  if (Sg::kwTraversalInstance::readPointer(stream, &node)) ++replayed;
}

int recordGeometry(Sg::kwTraversalInstance* instance, Sg::kwNode* node) {
  return instance->writeCommand(kVisitCommand) && instance->writePointer(node) ? Sg::kTraversalContinue
                                                                               : Sg::kTraversalAbort;
}

bool isGroup(Core::kwObject* object) {
  return object != nullptr && object->getMeta()->isOfType(Sg::kwGroup::getClassMetaSafe());
}

void checkParentLists(Sg::kwGroup* group) {
  for (int i = 0; i < group->getChildCount(); ++i) {
    Sg::kwNode* child = group->getChild(i);
    if (child == nullptr) continue;
    int k = 0;
    for (int j = 0; j < group->getChildCount(); ++j) k += group->getChild(j) == child ? 1 : 0;
    int p = 0;
    for (int j = 0; j < child->getParentCount(); ++j) p += child->getParent(j) == group ? 1 : 0;
    if (k != p) std::abort();
  }
}

struct Engine {
  Sg::kwTraversal* traversal = nullptr;
  Sg::kwCommonTraversal* common = nullptr;
};

// The bounds walks over a loaded graph, with a small bone palette: stored
// bounds of any class, bone indices and blend indices come from the file.
void walkBounds(Sg::kwNode* root) {
  static const Math::kwMatrix44f palette[3] = {Sg::kSceneIdentity, Sg::kSceneIdentity, Sg::kSceneIdentity};
  auto* calculate = static_cast<Sg::kwTraversalCalculateBounds*>(
      Sg::kwTraversalCalculateBounds::getClassMetaSafe()->createInstance(nullptr));
  auto* result = static_cast<Math::kwVolume*>(Math::kwAABox::getClassMetaSafe()->createInstance(nullptr));
  if (calculate != nullptr && result != nullptr) {
    calculate->_resultBound = result;
    Core::kwObjectAddRefNonNull(result);
    calculate->traverse(root);
    calculate->setBonePalette(palette, 3);
    calculate->traverse(root);
  }
  Core::kwObjectRelease(result);
  Core::kwObjectRelease(calculate);
  auto* create = static_cast<Sg::kwTraversalCreateBounds*>(
      Sg::kwTraversalCreateBounds::getClassMetaSafe()->createInstance(nullptr));
  if (create != nullptr) {
    create->setBonePalette(palette, 3);
    create->traverse(root);
  }
  Core::kwObjectRelease(create);
}

// The display list of a common walk: every entry an attribute, no more than
// the packages could carry.
void checkDisplayList(Attrs::kwDisplayListAttr* list) {
  if (list == nullptr || list->_contents == nullptr) return;
  for (int i = 0; i < list->_contents->getCount(); ++i) {
    Attrs::kwAttr* attr = list->_contents->getAt(i);
    if (attr == nullptr || !attr->getMeta()->isOfType(Attrs::kwAttr::getClassMetaSafe())) std::abort();
  }
}

Engine& engine() {
  static Engine e = [] {
    Engine made;
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    // Every scene class a file may name (transforms, geometry attributes).
    Sg::kwRegisterSceneClasses();
    for (Core::kwMetaObject* meta :
         {Sg::kwNode::getClassMetaSafe(), Sg::kwGroup::getClassMetaSafe(), Sg::kwAttrSet::getClassMetaSafe(),
          Sg::kwGeometry::getClassMetaSafe(), Sg::kwOverrideAttrSet::getClassMetaSafe(),
          Sg::kwBlendMatrixSelect::getClassMetaSafe(), Sg::kwModelNode::getClassMetaSafe(),
          Sg::kwModelViewMatrixBoneSelect::getClassMetaSafe(), Sg::kwSceneInfo::getClassMetaSafe(),
          Sg::kwTransform::getClassMetaSafe(), Sg::kwSimpleTransform::getClassMetaSafe(),
          Sg::kwTimeTransform::getClassMetaSafe(), Sg::kwCommonTraversal::getClassMetaSafe(),
          Sg::kwVoxelSpaceNode::getClassMetaSafe(), Sg::kwTraversalCalculateBounds::getClassMetaSafe(),
          Sg::kwTraversalCreateBounds::getClassMetaSafe()}) {
      (void)meta;
    }
    Sg::kwTraversal::registerNodeHandler(Sg::kwGeometry::getClassMetaSafe(), &recordGeometry, nullptr);
    Sg::kwTraversal::setCommandFunction(static_cast<int>(kVisitCommand), &countVisit);
    made.traversal = static_cast<Sg::kwTraversal*>(Sg::kwTraversal::getClassMetaSafe()->createInstance(nullptr));
    made.common =
        static_cast<Sg::kwCommonTraversal*>(Sg::kwCommonTraversal::getClassMetaSafe()->createInstance(nullptr));
    made.common->_attrStackManager = static_cast<Sg::kwAttrStackManager*>(
        Sg::kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    made.common->_sorter = static_cast<Sg::kwSorter*>(Sg::kwSorter::getClassMetaSafe()->createInstance(nullptr));
    made.common->setVisualContext(nullptr);
    made.common->_sorter->_mode = 0x20;
    made.common->_sorter->updateSortFlags();
    made.common->_frustCullState = true;
    made.common->_enablePreviousAttr = true;
    made.common->_userTimeState = true;
    made.common->_time = 1.5f;
    return made;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.traversal == nullptr || size > (1u << 20)) return 0;
  const bool binary = size == 0 || data[0] != '<';
  const char* path = binary ? "ram:/fuzz_scene.kwb" : "ram:/fuzz_scene.kwx";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  if (files == nullptr ||
      files->addMemoryFile(path, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), true) != 0) {
    return 0;
  }
  auto* directory =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  if (directory != nullptr && directory->load(path, Core::kBlocking, nullptr) == 0) {
    std::vector<Sg::kwGroup*> sound;
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (!isGroup(object)) continue;
      auto* group = static_cast<Sg::kwGroup*>(object);
      if (Sg::kwCheckLoadedGraph(group)) sound.push_back(group);
    }
    for (Sg::kwGroup* group : sound) checkParentLists(group);
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr || !object->getMeta()->isOfType(Sg::kwSceneInfo::getClassMetaSafe())) continue;
      auto* info = static_cast<Sg::kwSceneInfo*>(object);
      if (info->_sceneGraph == nullptr || !Sg::kwCheckLoadedGraph(info->_sceneGraph)) continue;
      e.traversal->recycleInstances();
      e.traversal->traverse(info->_sceneGraph);
      e.traversal->finishTraversal();
      e.common->recycleInstances();
      e.common->traverse(info->_sceneGraph);
      checkDisplayList(e.common->finishTraversal());
      walkBounds(info->_sceneGraph);
    }
    // Voxel trees of the loaded voxel nodes, walked and dropped.
    for (Sg::kwGroup* group : sound) {
      if (!group->getMeta()->isOfType(Sg::kwVoxelSpaceNode::getClassMetaSafe())) continue;
      if (!Sg::kwCheckLoadedGraph(group)) continue;
      auto* voxel = static_cast<Sg::kwVoxelSpaceNode*>(group);
      voxel->rebuild();
      e.traversal->recycleInstances();
      e.traversal->traverse(voxel);
      e.traversal->finishTraversal();
      voxel->invalidate();
      checkParentLists(voxel);
    }
    for (Sg::kwGroup* group : sound) {
      if (!Sg::kwCheckLoadedGraph(group)) continue;  // an earlier cut may have changed it
      std::vector<Sg::kwNode*> children;
      for (int c = 0; c < group->getChildCount(); ++c) {
        if (Sg::kwNode* child = group->getChild(c)) {
          Core::kwObjectAddRefNonNull(child);
          children.push_back(child);
        }
      }
      group->removeAllChildren();
      for (Sg::kwNode* child : children) {
        group->appendChild(child);
        Core::kwObjectReleaseNonNull(child);
      }
      checkParentLists(group);
      if (group->_traversalWeight < 0 && group->getChildCount() > 0) std::abort();
    }
  }
  e.traversal->recycleInstances();
  e.traversal->recycleInstances();
  e.common->recycleInstances();
  e.common->recycleInstances();
  Core::kwObjectRelease(directory);
  files->removeMemoryFile(path);
  return 0;
}
