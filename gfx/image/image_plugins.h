#pragma once

#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "gfx/device/gfx_containers.h"

// The colour plugins of the conversion graph, the image tools, and the
// image loader and saver bases with the PNG pair.
//
// First form: registered classes; the conversion step gives the plugins
// their graph and fills `_pluginTypes` from the finish hook, and the PNG
// step reads and writes files (until then reading and writing fail).

namespace Gfx {

class kwImagePluginList;

#define KW_FIELDS_kwImagePlugin(F) \
  F(_pluginTypes, kwStaticMetaField, KW_GFX_STATIC(kwImagePlugin, _pluginTypes, kwObjectRefMetaField))

class kwImagePlugin : public Core::kwObject {
  KW_CLASS(kwImagePlugin, Core::kwObject, KW_FIELDS_kwImagePlugin)
  kwImagePlugin() = default;
  // One instance of every instantiable plugin class (counted).
  inline static kwImagePluginList* _pluginTypes = nullptr;
};

class kwCanonicalColorImagePlugin : public kwImagePlugin {
  KW_CLASS(kwCanonicalColorImagePlugin, kwImagePlugin, KW_NO_FIELDS)
  kwCanonicalColorImagePlugin() = default;
};

class kwPlatformColorImagePlugin : public kwImagePlugin {
  KW_CLASS(kwPlatformColorImagePlugin, kwImagePlugin, KW_NO_FIELDS)
  kwPlatformColorImagePlugin() = default;
};

KW_GFX_OBJECT_LIST(kwImagePluginList, kwImagePlugin)

class kwImageTools : public Core::kwObject {
  KW_CLASS(kwImageTools, Core::kwObject, KW_NO_FIELDS)
  kwImageTools() = default;
};

class kwImageLoader : public Core::kwObjectLoader {
  KW_CLASS(kwImageLoader, Core::kwObjectLoader, KW_NO_FIELDS)
  kwImageLoader() = default;
};

class kwPngLoader : public kwImageLoader {
  KW_CLASS(kwPngLoader, kwImageLoader, KW_NO_FIELDS)
  kwPngLoader() = default;
  int read(Core::kwObjectDirectory*, const char*, Core::kwBlockingType, const Core::kwObjectLoadParameters*) override {
    return 1;
  }
  const char* getExtension() const override { return "png"; }
  const char* getName() const override { return "Portable Network Graphics"; }
  const char* getPlatformName() const override { return "Kilnworks"; }
};

class kwImageSaver : public Core::kwObjectSaver {
  KW_CLASS(kwImageSaver, Core::kwObjectSaver, KW_NO_FIELDS)
  kwImageSaver() = default;
};

class kwPngSaver : public kwImageSaver {
  KW_CLASS(kwPngSaver, kwImageSaver, KW_NO_FIELDS)
  kwPngSaver() = default;
  int write(Core::kwObjectDirectory*, const char*, const Core::kwObjectLoadParameters*) override { return 1; }
  const char* getExtension() const override { return "png"; }
  const char* getName() const override { return "Portable Network Graphics"; }
};

}  // namespace Gfx
