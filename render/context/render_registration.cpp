/*
 * Holds a constant table of static accessors, one per class, and a single function that calls them
 * in turn. A call first hands over to the scene-graph library's own registration, then walks the
 * table from top to bottom; each accessor returns its class's meta object, and asking for it is
 * what gets the class registered. The table keeps no state of its own, so the outcome of a call
 * rests entirely on the accessors. The includes above the table are needed because taking an
 * accessor's address requires the full class declaration.
 */
#include "render/context/render_registration.h"

#include "render/camera/render_camera.h"
#include "render/camera/render_picker.h"
#include "render/context/render_context.h"
#include "render/context/renderer_meta_fields.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/lights/render_lights.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/forward_lit_pass.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/masked_passes.h"
#include "render/passes/render_pass.h"
#include "render/passes/render_target.h"
#include "render/passes/render_traversal.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "render/debug/debug_record_kinds.h"
#include "render/scene/scene_registration.h"

namespace Render {

namespace {

// Every class of the library, in the order of its sources: the render
// context and renderer, passes, cameras, debug drawing, sprites, texts and
// lights (the debug record kinds follow their table).
using kwClassAccessor = Core::kwMetaObject* (*)();
// Turns one record name from the KW_DEBUG_RECORDS table into one array entry: for a record R it
// pastes the name onto MetaField and takes the address of that class's accessor. A record named
// Foo would give &FooMetaField::getClassMetaSafe followed by a comma. The comma belongs to the
// macro because the entries are expanded back to back inside the braces. Records added to that
// table therefore reach the registration without an edit here.
#define KW_DEBUG_RECORD_ACCESSOR(R) &R##MetaField::getClassMetaSafe,
// The entries are function addresses, so the table is a compile-time constant and no accessor runs
// until kwRegisterRenderLibrary walks it. Naming each accessor here also makes the linker bring in
// the code that defines it, even when nothing else in a program refers to the class. A new class
// needs its header included above and its own line here; the array takes its size from the list.
// The leading :: selects classes of the global namespace: ::AmbientOcclusionRenderPass and
// Render::kwAmbientOcclusionRenderPass are two different classes, and both are needed.
constexpr kwClassAccessor kLibraryClasses[] = {
    &Render::kwRendererInfo::getClassMetaSafe,
    &Render::kwRenderer::getClassMetaSafe,
    &Render::kwRenderContext::getClassMetaSafe,
    &Render::kwRendererInfoList::getClassMetaSafe,
    &::Renderer::getClassMetaSafe,
    &::DebugGridMetaField::getClassMetaSafe,
    &::DebugGridArrayMetaField::getClassMetaSafe,
    &::RenderStateOverridesMetaField::getClassMetaSafe,
    &::RenderStateOverridesArrayMetaField::getClassMetaSafe,
    &Render::kwCascadeShadowRenderData::getClassMetaSafe,
    &Render::kwCascadeShadowRenderPass::getClassMetaSafe,
    &::kwDeferredLightAttr::getClassMetaSafe,
    &::kwDeferredLight::getClassMetaSafe,
    &::kwDeferredLightList::getClassMetaSafe,
    &::kwDeferredLightPool::getClassMetaSafe,
    &::kwDeferredShadingRenderPass::getClassMetaSafe,
    &::kwDeferredAmbientRenderPass::getClassMetaSafe,
    &Render::kwParallaxRenderData::getClassMetaSafe,
    &Render::kwParallaxRenderPass::getClassMetaSafe,
    &Render::kwForwardLitRenderPassData::getClassMetaSafe,
    &Render::kwForwardLitRenderPass::getClassMetaSafe,
    &Render::kwFullScreenRenderPass::getClassMetaSafe,
    &Render::kwBlur7RenderPass::getClassMetaSafe,
    &Render::kwAmbientOcclusionRenderData::getClassMetaSafe,
    &Render::kwAmbientOcclusionRenderPass::getClassMetaSafe,
    &::kwMaskedFullScreenRenderPass::getClassMetaSafe,
    &::kwScreenSpaceCascadeShadowRenderPass::getClassMetaSafe,
    &::AmbientOcclusionRenderData::getClassMetaSafe,
    &::AmbientOcclusionRenderPass::getClassMetaSafe,
    &::PostEffectHelpers::getClassMetaSafe,
    &Render::kwRenderPass::getClassMetaSafe,
    &Render::kwRenderPassList::getClassMetaSafe,
    &Render::kwFrameMarker::getClassMetaSafe,
    &Render::kwSceneRenderPass::getClassMetaSafe,
    &Render::kwRenderTargetMemPolicy::getClassMetaSafe,
    &Render::kwRenderPassManager::getClassMetaSafe,
    &Render::kwRenderTarget::getClassMetaSafe,
    &Render::kwRenderTargetList::getClassMetaSafe,
    &Render::kwRenderTargetInputData::getClassMetaSafe,
    &Render::kwImageInputData::getClassMetaSafe,
    &Render::kwRenderTargetInputDataList::getClassMetaSafe,
    &Render::kwImageInputDataList::getClassMetaSafe,
    &Render::kwRenderTargetOutputData::getClassMetaSafe,
    &Render::kwRenderTraversalInstance::getClassMetaSafe,
    &Render::kwRenderTraversal::getClassMetaSafe,
    &Render::kwRenderShadowTraversalInstance::getClassMetaSafe,
    &Render::kwRenderShadowTraversal::getClassMetaSafe,
    &Render::kwRenderTraversalJobWeights::getClassMetaSafe,
    &Render::kwRenderCamera::getClassMetaSafe,
    &Render::kwRenderPickerHelper::getClassMetaSafe,
    &Render::kwRenderPickerHelperList::getClassMetaSafe,
    &Render::kwRenderPicker::getClassMetaSafe,
    &Render::kwDebugPrimitive::getClassMetaSafe,
    &Render::kwDebugPrimitiveList::getClassMetaSafe,
    &Render::kwDebugPrimitivePool::getClassMetaSafe,
    &Render::kwDebugGeometryManager::getClassMetaSafe,
    &Render::kwSprite::getClassMetaSafe,
    &Render::kwSpriteBucket::getClassMetaSafe,
    &Render::kwSpritePool::getClassMetaSafe,
    &Render::kwSpriteBucketPool::getClassMetaSafe,
    &Render::kwSpriteList::getClassMetaSafe,
    &Render::kwSpriteBucketList::getClassMetaSafe,
    &Render::kwSpriteManager::getClassMetaSafe,
    &Render::kwText::getClassMetaSafe,
    &Render::kwTextBucket::getClassMetaSafe,
    &Render::kwTextPool::getClassMetaSafe,
    &Render::kwTextBucketPool::getClassMetaSafe,
    &Render::kwTextList::getClassMetaSafe,
    &Render::kwTextBucketList::getClassMetaSafe,
    &Render::kwTextManager::getClassMetaSafe,
    &Render::kwRenderLight::getClassMetaSafe,
    &Render::kwRenderPointLight::getClassMetaSafe,
    &Render::kwRenderSpotLight::getClassMetaSafe,
    &Render::kwRenderDirectionalLight::getClassMetaSafe,
    &Render::kwRenderEnvironmentLight::getClassMetaSafe,
    &Render::kwRenderLightList::getClassMetaSafe,
    &Render::kwRenderPointLightList::getClassMetaSafe,
    KW_DEBUG_RECORDS(KW_DEBUG_RECORD_ACCESSOR)
};
#undef KW_DEBUG_RECORD_ACCESSOR

}  // namespace

void kwRegisterRenderLibrary() {
  // The scene-graph classes go first because this library builds on them; keep this call ahead of
  // the loop.
  Sg::kwRegisterSceneLibrary();
  // The returned meta object is dropped, since the call is made for its side effect. No flag
  // guards the loop: a second call runs through every accessor again and relies on each one to
  // leave a registered class as it is.
  for (kwClassAccessor accessor : kLibraryClasses) accessor();
}

}  // namespace Render
