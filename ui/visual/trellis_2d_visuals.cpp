#include "ui/visual/trellis_2d_visuals.h"

#include "core/object/registration/class_registration.h"

KW_REGISTER_CLASS(Trellis2DSprite, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisSprite, KW_NO_FIELDS)
KW_REGISTER_CLASS(Trellis2DText, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisText, KW_NO_FIELDS)
