#include "game/render/game_render_passes.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

KW_REGISTER_CLASS(Wyl3SceneRenderPass, KW_FIELDS_Wyl3SceneRenderPass)
KW_REGISTER_CLASS(ProjectiveShadowRenderPass, KW_FIELDS_ProjectiveShadowRenderPass)
KW_REGISTER_CLASS(LUTBlendRenderPass, KW_FIELDS_LUTBlendRenderPass)
KW_REGISTER_CLASS(CompositeSceneRenderPass, KW_FIELDS_CompositeSceneRenderPass)
