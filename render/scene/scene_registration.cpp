#include "render/scene/scene_registration.h"

#include "render/attrs/geometry_attr.h"
#include "render/scene/cube_scene.h"
#include "render/scene/diffuse_material.h"
#include "render/scene/font_classes.h"
#include "render/scene/geometry_buffers.h"
#include "render/scene/graph_path.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/bounds_traversals.h"
#include "render/scene/voxel_space_node.h"
#include "render/transform/transform_nodes.h"

namespace Sg {

void kwRegisterSceneClasses() {
  for (Core::kwMetaObject* meta : {
           kwNode::getClassMetaSafe(), kwNodeList::getClassMetaSafe(), kwNonRefCountedNodeList::getClassMetaSafe(),
           kwGroup::getClassMetaSafe(), kwGroupList::getClassMetaSafe(), kwAttrSet::getClassMetaSafe(),
           kwGeometry::getClassMetaSafe(), kwGeometryList::getClassMetaSafe(), kwOverrideAttrSet::getClassMetaSafe(),
           kwBlendMatrixSelect::getClassMetaSafe(), kwModelNode::getClassMetaSafe(),
           kwModelViewMatrixBoneSelect::getClassMetaSafe(), kwSceneInfo::getClassMetaSafe(),
           kwTransform::getClassMetaSafe(), kwTransformSequence2::getClassMetaSafe(),
           kwTransformSource2List::getClassMetaSafe(), Attrs::kwGeometryAttr::getClassMetaSafe(),
           kwGeometryPool::getClassMetaSafe(), kwUnsignedIntGroupRefHashTable::getClassMetaSafe(),
           kwFxMaterialNode::getClassMetaSafe(), kwOverrideFxMaterialNode::getClassMetaSafe(),
           kwFxMaterialNodePool::getClassMetaSafe(), kwFxMaterial::getClassMetaSafe(), kwEffect::getClassMetaSafe(),
           kwCubeMaterial::getClassMetaSafe(), kwTransformSource3::getClassMetaSafe(), kwDiffuseMaterial::getClassMetaSafe(),
           kwTechniqueList::getClassMetaSafe(), kwTechniqueParameterList::getClassMetaSafe(),
           kwTechniqueSamplerList::getClassMetaSafe(), kwTechniqueVertexComponentList::getClassMetaSafe(),
           kwObjectAnnotationTable::getClassMetaSafe(), kwEffectAnnotationListList::getClassMetaSafe(),
           kwCustomMaterialAnimationList::getClassMetaSafe(), kwAnimatableAttribute::getClassMetaSafe(),
           kwFxMaterialHandleList::getClassMetaSafe(), kwBitmapFont::getClassMetaSafe(),
           kwCharMetricsList::getClassMetaSafe(), kwVCProcGeometryBuilder::getClassMetaSafe(),
           kwUnsignedIntProcGeometryBuilderTable::getClassMetaSafe(),
           kwGraphIterator::getClassMetaSafe(), kwGraphPath::getClassMetaSafe(), kwGraphPathList::getClassMetaSafe(),
           kwVoxelSpaceNode::getClassMetaSafe(), kwTraversalCalculateBounds::getClassMetaSafe(),
           kwTraversalCreateBounds::getClassMetaSafe(), kwGeometryBuffer::getClassMetaSafe(),
           kwDebugGeometryBuffer::getClassMetaSafe()}) {
    (void)meta;
  }
}

}  // namespace Sg
