#include "render/camera/render_camera.h"

namespace Render {

KW_REGISTER_CLASS(kwRenderCamera, KW_FIELDS_kwRenderCamera)

}  // namespace Render
