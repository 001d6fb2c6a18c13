#include "game/render/overlay_effect.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "game/render/wind_manager_component.h"

KW_REGISTER_CLASS(OverlayEffect, KW_FIELDS_OverlayEffect)
