#include "game/tools/animation_viewer_component.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

KW_REGISTER_CLASS(AnimationViewerComponent, KW_FIELDS_AnimationViewerComponent)
