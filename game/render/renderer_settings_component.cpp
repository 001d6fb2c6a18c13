#include "game/render/renderer_settings_component.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "game/render/game_materials.h"
#include "game/render/overlay_effect.h"

using namespace Core;

void RendererSettingsComponent::blendToLUT(const char* path, float seconds) {
  _queuedLUTBlendTime = seconds;
  _queuedLUTFilePath = kwStringRef(path != nullptr ? path : "");
}

KW_REGISTER_CLASS(RendererSettingsData, KW_FIELDS_RendererSettingsData)
KW_REGISTER_CLASS(RendererSettingsComponent, KW_FIELDS_RendererSettingsComponent,
                  kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
