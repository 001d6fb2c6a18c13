#pragma once

#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"

// The colour plugins of the conversion graph, the image tools, and the
// image loader and saver bases with the PNG pair.
//
// Plugins: when kwImagePlugin finishes registration it asks to be told of
// every class registered so far and later; each instantiable plugin class
// gets one instance (Static pool) in `_pluginTypes`. The first image
// conversion of the run has each listed plugin enter its conversion table
// into the formats' lists, then empties the list; it does so under a lock,
// so first conversions may run on several threads at once.
//
// PNG: read and written with libpng 1.6 through the engine's file objects,
// libpng's blocks taken from one memory pool per direction (the
// "Temporary" pool for reading, the saver's own pool for writing), held in
// a process-wide reference for the call; so at most one read and one
// write run at a time, each on the thread that loads or saves. libpng's
// errors end the call with the failure result (setjmp); nothing is
// reported.

namespace Gfx {

class kwImagePluginList;
class kwImage2;
class kwMetaImage;
struct kwImageLevel;
struct kwImage2ConvertFunction;

#define KW_FIELDS_kwImagePlugin(F) \
  F(_pluginTypes, kwStaticMetaField, KW_GFX_STATIC(kwImagePlugin, _pluginTypes, kwObjectRefMetaField))

class kwImagePlugin : public Core::kwObject {
  KW_CLASS(kwImagePlugin, Core::kwObject, KW_FIELDS_kwImagePlugin)
  kwImagePlugin() = default;

  // Enters the plugin's conversion table (the one operation plugins add).
  virtual void registerConvertFunctions() {}

  // A row of a plugin's conversion table: forward converts a level of the
  // from-format into the to-format, backward the other way (null: no edge
  // that way).
  struct ConvertRecord {
    const char* from;
    const char* to;
    int (*forward)(kwImageLevel* dst, const kwImageLevel* src);
    int (*backward)(kwImageLevel* dst, const kwImageLevel* src);
  };
  // Adds both directions of every record whose two formats are registered;
  // a pair already present keeps its first function.
  static void addConvertFunctions(const ConvertRecord* records, int count);
  // Has every listed plugin register its table, then empties the list.
  static void registerPendingPlugins();
  // The finish hook's meta-object callback: one instance of every
  // instantiable plugin class.
  static void instantiatePluginClass(Core::kwMetaObject* meta);

  // Converts layout S into layout D (pixel traits, Gfx::ImageTraits) for
  // one position: byte order of big-endian platforms and the tiled layouts
  // of two console platforms included. 1 with nothing changed when a
  // tiled side has no tile routine or the formats' pixel sizes do not
  // match the layouts.
  template <class D, class S>
  static int convert(kwImageLevel* dst, const kwImageLevel* src);

  // One instance of every instantiable plugin class whose table is not
  // entered yet (counted).
  inline static kwImagePluginList* _pluginTypes = nullptr;
};

// The edges between canonical formats.
class kwCanonicalColorImagePlugin : public kwImagePlugin {
  KW_CLASS(kwCanonicalColorImagePlugin, kwImagePlugin, KW_NO_FIELDS)
  kwCanonicalColorImagePlugin() = default;
  void registerConvertFunctions() override;
};

// The edges between canonical formats and their platform twins.
class kwPlatformColorImagePlugin : public kwImagePlugin {
  KW_CLASS(kwPlatformColorImagePlugin, kwImagePlugin, KW_NO_FIELDS)
  kwPlatformColorImagePlugin() = default;
  void registerConvertFunctions() override;
};

KW_GFX_OBJECT_LIST(kwImagePluginList, kwImagePlugin)

class kwImageTools : public Core::kwObject {
  KW_CLASS(kwImageTools, Core::kwObject, KW_NO_FIELDS)
  kwImageTools() = default;
};

// The read step of image files: a new image (in the caller's target pool,
// else "ImageObject") read by readImage and, on success, added to the
// directory under the name "image".
class kwImageLoader : public Core::kwObjectLoader {
  KW_CLASS(kwImageLoader, Core::kwObjectLoader, KW_NO_FIELDS)
  kwImageLoader() = default;
  int read(Core::kwObjectDirectory* directory, const char* path, Core::kwBlockingType blocking,
           const Core::kwObjectLoadParameters* parameters) override;
  const char* getPlatformName() const override { return "Image"; }
  // 1 on success, 0 on failure.
  virtual int readImage(const char* path, kwImage2* image) = 0;
};

class kwPngLoader : public kwImageLoader {
  KW_CLASS(kwPngLoader, kwImageLoader, KW_NO_FIELDS)
  kwPngLoader() = default;
  const char* getExtension() const override { return "png"; }
  const char* getName() const override { return "PNG Image"; }
  // The first four bytes of the PNG signature.
  bool testFileMemory(const void* memory, uint32_t size) const override;
  uint32_t getTestFileMemorySize() const override { return 4; }
  int readImage(const char* path, kwImage2* image) override;

  // Largest side and pixel count a file may have.
  static constexpr uint32_t kMaxSide = 65535;
  static constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
};

// The write step of image files: the directory's first image, brought to
// the target platform's format first when asked for.
class kwImageSaver : public Core::kwObjectSaver {
  KW_CLASS(kwImageSaver, Core::kwObjectSaver, KW_NO_FIELDS)
  kwImageSaver() = default;
  // For the running program's own files (platform 0).
  int write(Core::kwObjectDirectory* directory, const char* path, const Core::kwObjectLoadParameters*) override {
    return writeForPlatform(directory, path, KW_GFX_PLATFORM_DEFAULT);
  }
  // 0 on success, 1 on failure.
  int writeForPlatform(Core::kwObjectDirectory* directory, const char* path, KW_GFX_PLATFORM platform);
  // 1 on success, 0 on failure.
  virtual int writeImage(const char* path, kwImage2* image) = 0;
};

class kwPngSaver : public kwImageSaver {
  KW_CLASS(kwPngSaver, kwImageSaver, KW_NO_FIELDS)
  kwPngSaver() = default;
  const char* getExtension() const override { return "png"; }
  const char* getName() const override { return "Portable Network Graphics"; }
  int writeImage(const char* path, kwImage2* image) override;
  // The PNG colour type of a savable canonical format, or -1.
  static int colorTypeOf(const kwMetaImage* format);
};

}  // namespace Gfx
