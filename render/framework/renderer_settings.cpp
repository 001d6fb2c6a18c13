/*
 * Registers the settings classes with their field tables and releases the renderer file list with
 * the settings.
 */
#include "render/framework/renderer_settings.h"

#include "core/object/meta/attributes.h"
#include "framework/localization/localization.h"

KW_REGISTER_CLASS(RendererSettingsFileObject, KW_FIELDS_RendererSettingsFileObject)
KW_REGISTER_CLASS(RendererSettingsFileList, KW_NO_FIELDS, Core::kwHolds<RendererSettingsFileObject>{})
KW_REGISTER_CLASS(RendererSettings, KW_FIELDS_RendererSettings,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})

void RendererSettings::userRelease() {
  // The counted reference goes before the base's release, and clearing it leaves no stale pointer.
  Core::kwObjectReleaseAndClear(_rendererFileNames);
  Core::kwObject::userRelease();
}
