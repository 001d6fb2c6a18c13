/*
 * Calls each class accessor in a fixed table for the registration that the call brings about, not
 * for the meta object it returns. The table is a compile-time constant, so it is complete before
 * any static initialiser of another source could call in. Both public functions end in the same
 * loop, and the real work happens in the registration steps of the classes, such as setUpTraversal
 * behind kwTraversal. Nothing here records that a pass has run: a second call goes through the
 * whole table again and relies on the accessors to leave a registered class as it is. Settings
 * that those steps read have to be in place before the first call.
 */
#include "render/scene/scene_registration.h"

#include "render/anim/actor_handler.h"
#include "render/anim/animation.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/animation_state.h"
#include "render/anim/blend_matrices.h"
#include "render/anim/bone_element.h"
#include "render/anim/enbaya_context_pool.h"
#include "render/anim/skeleton.h"
#include "render/attrs/attr.h"
#include "render/attrs/attr_queue.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/model/model.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/bounds_traversals.h"
#include "render/scene/cube_scene.h"
#include "render/scene/diffuse_material.h"
#include "render/scene/font_classes.h"
#include "render/scene/geometry_buffers.h"
#include "render/scene/graph_path.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/traversal.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/scene/voxel_space_node.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_sequence.h"
#include "render/transform/transform_source3.h"
#include "render/traversal/box_culling.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"
#include "render/traversal/view_space_lights.h"

namespace Sg {

namespace {

// Every class of the library, in the order of its sources: attributes,
// scene graph, transforms, traversals, models, animation.
using kwClassAccessor = Core::kwMetaObject* (*)();
// Each entry has to be a static function of exactly the kwClassAccessor type, and naming it needs
// the complete class, hence the long list of includes: a new class needs both its header above and
// a line here. The loop calls entries without a null test, so a null one would crash. The order is
// not strictly base before derived: kwTraversalCalculateBounds stands well ahead of kwTraversal.
// It can still matter for traversal classes, since addTraversalClass hands out ids from a running
// counter as they arrive, and kwTraversalInstance::registerFunction compares those ids as
// priorities, refusing a handler whose traversal class has a lower id than the one already stored.
constexpr kwClassAccessor kLibraryClasses[] = {
    &Attrs::kwAttr::getClassMetaSafe,
    &Attrs::kwVisualAttribute::getClassMetaSafe,
    &Attrs::kwDrawableAttr::getClassMetaSafe,
    &Attrs::kwAttrList::getClassMetaSafe,
    &Attrs::kwAttrListList::getClassMetaSafe,
    &Attrs::kwNonRefCountedAttrList::getClassMetaSafe,
    &Attrs::kwAttrPool::getClassMetaSafe,
    &Attrs::kwIntAttrPoolHashTable::getClassMetaSafe,
    &Attrs::kwAttrDefaultManager::getClassMetaSafe,
    &Attrs::kwGenericAttrDefaultManager::getClassMetaSafe,
    &Attrs::kwVisualContextAttrDefaultManager::getClassMetaSafe,
    &Attrs::kwDisplayListAttr::getClassMetaSafe,
    &Attrs::kwDebugTokenAttr::getClassMetaSafe,
    &Attrs::kwNamedEventAttr::getClassMetaSafe,
    &Attrs::kwDoubleBufferAttrList::getClassMetaSafe,
    &Attrs::kwDoubleBufferAttrListList::getClassMetaSafe,
    &Attrs::kwAttrQueue::getClassMetaSafe,
    &Attrs::kwGeometryAttr::getClassMetaSafe,
    &Attrs::kwGeometryAttrPool::getClassMetaSafe,
    &Attrs::kwModelViewMatrixAttr::getClassMetaSafe,
    &Attrs::kwProjectionMatrixAttr::getClassMetaSafe,
    &Attrs::kwViewMatrixAttr::getClassMetaSafe,
    &Attrs::kwPreviousModelViewMatrixAttr::getClassMetaSafe,
    &Attrs::kwTextureMatrixAttr::getClassMetaSafe,
    &Attrs::kwTextureMatrixStateAttr::getClassMetaSafe,
    &Attrs::kwBlendMatricesAttr::getClassMetaSafe,
    &Attrs::kwMorphTargetWeightAttr::getClassMetaSafe,
    &Attrs::kwPreviousMorphTargetWeightAttr::getClassMetaSafe,
    &Attrs::kwShaderAttr::getClassMetaSafe,
    &Attrs::kwShaderAttrList::getClassMetaSafe,
    &Attrs::kwVertexShaderAttr::getClassMetaSafe,
    &Attrs::kwPixelShaderAttr::getClassMetaSafe,
    &Attrs::kwPlatformShaderAttr::getClassMetaSafe,
    &Attrs::kwPlatformPixelShaderAttr::getClassMetaSafe,
    &Attrs::kwPlatformVertexShaderAttr::getClassMetaSafe,
    &Attrs::kwVertexShaderVariantAttr::getClassMetaSafe,
    &Attrs::kwPixelShaderVariantAttr::getClassMetaSafe,
    &Attrs::kwVertexShaderBindAttr::getClassMetaSafe,
    &Attrs::kwPixelShaderBindAttr::getClassMetaSafe,
    &Attrs::kwVertexPipelineModeAttr::getClassMetaSafe,
    &Attrs::kwPixelPipelineModeAttr::getClassMetaSafe,
    &Attrs::kwShaderConstantData::getClassMetaSafe,
    &Attrs::kwShaderConstantFloat::getClassMetaSafe,
    &Attrs::kwShaderConstantBool::getClassMetaSafe,
    &Attrs::kwShaderConstantVector::getClassMetaSafe,
    &Attrs::kwShaderConstantMatrix::getClassMetaSafe,
    &Attrs::kwShaderConstantVectorList::getClassMetaSafe,
    &Attrs::kwShaderConstantDataList::getClassMetaSafe,
    &Attrs::kwShaderConstantDataListList::getClassMetaSafe,
    &Attrs::kwShaderParametersAttr::getClassMetaSafe,
    &Attrs::kwOglShaderSamplerListAttr::getClassMetaSafe,
    &Render::kwAmbientOcclusionShaderParametersAttr::getClassMetaSafe,
    &Render::kwAtmosphericsParametersAttr::getClassMetaSafe,
    &Render::kwCascadeShadowParametersAttr::getClassMetaSafe,
    &Render::kwDepthEncodingAttr::getClassMetaSafe,
    &Render::kwOutdoorLightParametersAttr::getClassMetaSafe,
    &Render::kwTransmissionParametersAttr::getClassMetaSafe,
    &Render::kwViewPositionReconstructionAttr::getClassMetaSafe,
    &Attrs::kwAlphaStateAttr::getClassMetaSafe,
    &Attrs::kwAlphaFunctionAttr::getClassMetaSafe,
    &Attrs::kwBlendStateAttr::getClassMetaSafe,
    &Attrs::kwBlendFunctionAttr::getClassMetaSafe,
    &Attrs::kwDepthStateAttr::getClassMetaSafe,
    &Attrs::kwDepthFunctionAttr::getClassMetaSafe,
    &Attrs::kwDepthWriteStateAttr::getClassMetaSafe,
    &Attrs::kwStencilStateAttr::getClassMetaSafe,
    &Attrs::kwStencilFunctionAttr::getClassMetaSafe,
    &Attrs::kwColorMaskAttr::getClassMetaSafe,
    &Attrs::kwColorAttr::getClassMetaSafe,
    &Attrs::kwDecalAttr::getClassMetaSafe,
    &Attrs::kwSortDepthOffsetAttr::getClassMetaSafe,
    &Attrs::kwHiZStencilFlushAttr::getClassMetaSafe,
    &Attrs::kwClearAttr::getClassMetaSafe,
    &Attrs::kwCullFaceAttr::getClassMetaSafe,
    &Attrs::kwClippingStateAttr::getClassMetaSafe,
    &Attrs::kwScissorAttr::getClassMetaSafe,
    &Attrs::kwScissorTypeAttr::getClassMetaSafe,
    &Attrs::kwViewportAttr::getClassMetaSafe,
    &Attrs::kwSurfaceBindAttr::getClassMetaSafe,
    &Attrs::kwLightingStateAttr::getClassMetaSafe,
    &Attrs::kwMaterialAttr::getClassMetaSafe,
    &Attrs::kwMaterialModeAttr::getClassMetaSafe,
    &Attrs::kwVertexBlendStateAttr::getClassMetaSafe,
    &Attrs::kwTextureAttr2::getClassMetaSafe,
    &Attrs::kwTextureAttr2List::getClassMetaSafe,
    &Attrs::kwTextureBindAttr2::getClassMetaSafe,
    &Attrs::kwTextureStateAttr::getClassMetaSafe,
    &Attrs::kwTextureCoordSourceAttr::getClassMetaSafe,
    &Attrs::kwTextureFunctionAttr::getClassMetaSafe,
    &Sg::kwAttrStackManager::getClassMetaSafe,
    &Sg::kwTraversalCalculateBoundsInstance::getClassMetaSafe,
    &Sg::kwTraversalCreateBoundsInstance::getClassMetaSafe,
    &Sg::kwTraversalCalculateBounds::getClassMetaSafe,
    &Sg::kwTraversalCreateBounds::getClassMetaSafe,
    &Sg::kwCubeMaterial::getClassMetaSafe,
    &Sg::kwDiffuseMaterial::getClassMetaSafe,
    &Sg::kwFont::getClassMetaSafe,
    &Sg::kwCharMetrics::getClassMetaSafe,
    &Sg::kwCharMetricsList::getClassMetaSafe,
    &Sg::kwBitmapFont::getClassMetaSafe,
    &Sg::kwGeometryBuffer::getClassMetaSafe,
    &Sg::kwDebugGeometryBuffer::getClassMetaSafe,
    &Sg::kwGraphIterator::getClassMetaSafe,
    &Sg::kwGraphPath::getClassMetaSafe,
    &Sg::kwGraphPathList::getClassMetaSafe,
    &Sg::kwCustomMaterial::getClassMetaSafe,
    &Sg::kwFxMaterial::getClassMetaSafe,
    &Sg::kwTechniqueParameter::getClassMetaSafe,
    &Sg::kwTechniqueParameterList::getClassMetaSafe,
    &Sg::kwTechniqueSampler::getClassMetaSafe,
    &Sg::kwTechniqueSamplerList::getClassMetaSafe,
    &Sg::kwTechniqueVertexComponent::getClassMetaSafe,
    &Sg::kwTechniqueVertexComponentList::getClassMetaSafe,
    &Sg::kwTechnique::getClassMetaSafe,
    &Sg::kwTechniqueList::getClassMetaSafe,
    &Sg::kwEffectAnnotation::getClassMetaSafe,
    &Sg::kwEffectAnnotationList::getClassMetaSafe,
    &Sg::kwEffectAnnotationListList::getClassMetaSafe,
    &Sg::kwObjectAnnotationTable::getClassMetaSafe,
    &Sg::kwEffect::getClassMetaSafe,
    &Sg::kwCustomMaterialAnimation::getClassMetaSafe,
    &Sg::kwCustomMaterialAnimationList::getClassMetaSafe,
    &Sg::kwAnimatableAttribute::getClassMetaSafe,
    &Sg::kwFxMaterialHandleList::getClassMetaSafe,
    &Sg::kwFxMaterialNode::getClassMetaSafe,
    &Sg::kwOverrideFxMaterialNode::getClassMetaSafe,
    &Sg::kwFxMaterialNodePool::getClassMetaSafe,
    &Sg::kwProcGeometryHelperPool::getClassMetaSafe,
    &Sg::kwProcGeometryHelperList::getClassMetaSafe,
    &Sg::kwProcGeometryBuilder::getClassMetaSafe,
    &Sg::kwGeometryAttrVertexLockHashTable::getClassMetaSafe,
    &Sg::kwUnsignedIntProcGeometryBuilderTable::getClassMetaSafe,
    &Sg::kwVCProcGeometryBuilder::getClassMetaSafe,
    &Sg::kwTraversalInstancePool::getClassMetaSafe,
    &Sg::kwGeometryPool::getClassMetaSafe,
    &Sg::kwTraversalCmdFunctionList::getClassMetaSafe,
    &Sg::kwMemoryRefList::getClassMetaSafe,
    &Sg::kwUnsignedLongRawRefHashTable::getClassMetaSafe,
    &Sg::kwUnsignedIntGroupRefHashTable::getClassMetaSafe,
    &Sg::kwTraversalNodePropertiesMetaField::getClassMetaSafe,
    &Sg::kwNode::getClassMetaSafe,
    &Sg::kwNodeList::getClassMetaSafe,
    &Sg::kwNonRefCountedNodeList::getClassMetaSafe,
    &Sg::kwGroup::getClassMetaSafe,
    &Sg::kwGroupList::getClassMetaSafe,
    &Sg::kwAttrSet::getClassMetaSafe,
    &Sg::kwGeometry::getClassMetaSafe,
    &Sg::kwGeometryList::getClassMetaSafe,
    &Sg::kwOverrideAttrSet::getClassMetaSafe,
    &Sg::kwBlendMatrixSelect::getClassMetaSafe,
    &Sg::kwModelNode::getClassMetaSafe,
    &Sg::kwModelViewMatrixBoneSelect::getClassMetaSafe,
    &Sg::kwSceneInfo::getClassMetaSafe,
    &Sg::kwTraversalMetaObject::getClassMetaSafe,
    &Sg::kwTraversalInstance::getClassMetaSafe,
    &Sg::kwTraversal::getClassMetaSafe,
    &Sg::kwTraversalJobScheduler::getClassMetaSafe,
    &Sg::kwVoxelSpaceNode::getClassMetaSafe,
    &Sg::kwTransformSource::getClassMetaSafe,
    &Sg::kwTransform::getClassMetaSafe,
    &Sg::kwSimpleTransform::getClassMetaSafe,
    &Sg::kwTimeTransform::getClassMetaSafe,
    &Sg::kwTransformSource2::getClassMetaSafe,
    &Sg::kwTransformSource2Keyframed::getClassMetaSafe,
    &Sg::kwTransformSequence2::getClassMetaSafe,
    &Sg::kwTransformSource2List::getClassMetaSafe,
    &Sg::kwTransformSource3::getClassMetaSafe,
    &Sg::kwOcclusionData::getClassMetaSafe,
    &Sg::kwCommonTraversalInstance::getClassMetaSafe,
    &Sg::kwCommonTraversal::getClassMetaSafe,
    &Sg::kwSorter::getClassMetaSafe,
    &Sg::kwViewSpaceLightRecord::getClassMetaSafe,
    &Render::kwModel::getClassMetaSafe,
    &Render::kwModelList::getClassMetaSafe,
    &Anim::kwActor2::getClassMetaSafe,
    &Anim::kwAnimation2::getClassMetaSafe,
    &Anim::kwAnimation2Generic::getClassMetaSafe,
    &Anim::kwAnimation2Enbaya::getClassMetaSafe,
    &Anim::kwAnimation2RotSlpTxLrpClpEn::getClassMetaSafe,
    &Anim::kwAnimation2RotSlpTxLrpRepEn::getClassMetaSafe,
    &Anim::kwAnimationTransitionParameters::getClassMetaSafe,
    &Anim::kwAnimationTransitionPoint2::getClassMetaSafe,
    &Anim::kwAnimationTransition::getClassMetaSafe,
    &Anim::kwAnimationTransitionList::getClassMetaSafe,
    &Anim::kwAnimation2List::getClassMetaSafe,
    &Anim::kwAnimation2Info::getClassMetaSafe,
    &Anim::kwAnimationState2::getClassMetaSafe,
    &Anim::kwAnimationState2List::getClassMetaSafe,
    &Anim::kwAnimationSystem2::getClassMetaSafe,
    &Anim::kwAnimationCombiner2::getClassMetaSafe,
    &Anim::kwAnimationState2Enbaya::getClassMetaSafe,
    &Anim::kwAnimationState2Keyframed::getClassMetaSafe,
    &Anim::kwAnimationState2Pool::getClassMetaSafe,
    &Anim::kwAnimationState2EnbayaPool::getClassMetaSafe,
    &Anim::kwAnimationState2KeyframedPool::getClassMetaSafe,
    &Sg::kwBlendMatrixTraversalInfo::getClassMetaSafe,
    &Anim::kwBoneElement::getClassMetaSafe,
    &Anim::kwBoneElementGeneric::getClassMetaSafe,
    &Anim::kwBoneElementKeyframed::getClassMetaSafe,
    &Anim::kwBoneElementEnbaya::getClassMetaSafe,
    &Anim::kwBoneElementRotEn::getClassMetaSafe,
    &Anim::kwBoneElementRotTxEn::getClassMetaSafe,
    &Anim::kwBoneElementConstant::getClassMetaSafe,
    &Anim::kwBoneElementList::getClassMetaSafe,
    &Anim::kwBoneElementListList::getClassMetaSafe,
    &Anim::kwBoneElementGenericPool::getClassMetaSafe,
    &Anim::kwBoneElementKeyframedPool::getClassMetaSafe,
    &Anim::kwBoneElementRotEnPool::getClassMetaSafe,
    &Anim::kwBoneElementRotTxEnPool::getClassMetaSafe,
    &Anim::kwBoneElementConstantPool::getClassMetaSafe,
    &Anim::kwEnbayaContextPool::getClassMetaSafe,
    &Anim::kwSkeletonBone::getClassMetaSafe,
    &Anim::kwSkeletonBoneList::getClassMetaSafe,
    &Anim::kwSkeleton2::getClassMetaSafe,
    &Anim::kwSkeleton2List::getClassMetaSafe,
    &Anim::kwSkeleton2Info::getClassMetaSafe,
    &Anim::kwAppearanceInfo::getClassMetaSafe,
    &Anim::kwAnimationBinding2::getClassMetaSafe,
    &Anim::kwAnimationBinding2List::getClassMetaSafe,
};

}  // namespace

// Registering kwTraversal has a side effect beyond its meta object: setUpTraversal lays out the
// traversals' block heap, taking "Sg/@traversalBlockSize" and "Sg/@traversalBlockCount" from the
// current kwRegistry. Without a current registry the built-in defaults are used, and a registry
// made current later is not consulted by that step again. A caller that wants its own heap
// settings therefore loads them before this call. Calling it before the first walk also means the
// node classes listed here have their ids by then, so the handler tables, which are sized from the
// highest node id plus one, cover them from the start.
void kwRegisterSceneLibrary() {
  // The length comes from the array itself, so there is no count or end marker to keep in step
  // with the table. As an example, take the entry of kwTransform when nothing has used that class
  // before. kwTraversal stands earlier in the table, so its callback onMetaRegistered is already
  // installed and addNodeClass stores an entry whose _parentId is the id of kwGroup. If no handler
  // is registered for kwTransform itself, buildHandlerTable later fills its empty slot from the
  // parent's, and a walk goes through its children as it does for a plain group.
  for (kwClassAccessor accessor : kLibraryClasses) accessor();
}

// Forwards instead of looping over the table itself, so that a step added to
// kwRegisterSceneLibrary, before or after the loop, reaches the callers of either name.
void kwRegisterSceneClasses() { kwRegisterSceneLibrary(); }

}  // namespace Sg
