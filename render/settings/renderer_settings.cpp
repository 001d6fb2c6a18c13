#include "render/settings/renderer_settings.h"

KW_REGISTER_CLASS(RendererSettings, KW_NO_FIELDS)
