#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"

// The renderer's settings object of the project: the renderer files whose
// renderer infos the framework renderer offers (each installed as ".kwz"),
// and the name of the info a project prefers over the device's default
// ("highfidelity" on a PC, "mobile" elsewhere; empty: the device's). The
// framework renderer reads them at its initialisation (only files already
// loaded count).

#define KW_FIELDS_RendererSettingsFileObject(F)                                              \
  F(_path, Core::kwStringMetaField,                                                          \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) { \
      a->_value = Core::kwStringRef(".kwz");                                                 \
    }},                                                                                      \
    Core::kwFieldAttribute<FileDependencyAttribute>{})

class RendererSettingsFileObject : public Core::kwObject {
  KW_CLASS(RendererSettingsFileObject, Core::kwObject, KW_FIELDS_RendererSettingsFileObject)
 public:
  explicit RendererSettingsFileObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _path;
};

class RendererSettingsFileList : public Core::kwTObjectList<RendererSettingsFileObject> {
  KW_CLASS_VIA(RendererSettingsFileList, Core::kwObjectList, Core::kwTObjectList<RendererSettingsFileObject>,
               KW_NO_FIELDS)
 public:
  explicit RendererSettingsFileList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<RendererSettingsFileObject>(pool) {}
};

#define KW_FIELDS_RendererSettings(F)                                                                          \
  F(_rendererFileNames, Core::kwObjectRefMetaField, Core::kwRefersTo<RendererSettingsFileList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                     \
  F(_defaultRendererName, Core::kwStringMetaField)

class RendererSettings : public Core::kwObject {
  KW_CLASS(RendererSettings, Core::kwObject, KW_FIELDS_RendererSettings)
 public:
  explicit RendererSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  RendererSettingsFileList* _rendererFileNames = nullptr;  // counted; made with the settings
  Core::kwStringRef _defaultRendererName;
};
