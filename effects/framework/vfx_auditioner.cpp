#include "effects/framework/vfx_auditioner.h"

KW_REGISTER_CLASS(VfxAuditioner, KW_NO_FIELDS)
