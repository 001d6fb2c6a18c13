/*
 * Registers the light kinds and two typed light lists with their field tables.
 */
#include "render/lights/render_lights.h"

namespace Render {

// The base is registered abstract; the point, spot, directional and environment kinds below carry
// no such mark.
KW_REGISTER_CLASS(kwRenderLight, KW_FIELDS_kwRenderLight, Core::kwAbstract{})
KW_REGISTER_CLASS(kwRenderPointLight, KW_FIELDS_kwRenderPointLight)
KW_REGISTER_CLASS(kwRenderSpotLight, KW_FIELDS_kwRenderSpotLight)
KW_REGISTER_CLASS(kwRenderDirectionalLight, KW_FIELDS_kwRenderDirectionalLight)
KW_REGISTER_CLASS(kwRenderEnvironmentLight, KW_NO_FIELDS, Core::kwOverride<Math::kwVec3fMetaField>("_position"))
KW_REGISTER_CLASS(kwRenderLightList, KW_NO_FIELDS, Core::kwHolds<kwRenderLight>{})
KW_REGISTER_CLASS(kwRenderPointLightList, KW_NO_FIELDS, Core::kwHolds<kwRenderPointLight>{})

}  // namespace Render
