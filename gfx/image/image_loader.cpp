// The read and write steps that image files share, whatever their format.

#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"

namespace Gfx {

int kwImageLoader::read(Core::kwObjectDirectory* directory, const char* path, Core::kwBlockingType,
                        const Core::kwObjectLoadParameters* parameters) {
  if (directory == nullptr) return 1;
  Core::kwMemoryPool* pool = parameters != nullptr && parameters->_targetMemoryPool != nullptr
                                 ? parameters->_targetMemoryPool
                                 : Core::kwGetMemoryPool(Core::kwPoolIdImageObject);
  auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(pool));
  // The two calls report success differently: readImage gives 1, addObject gives 0. The result
  // starts as failure and turns to 0 only when both steps succeed.
  if (image == nullptr) return 1;
  int result = 1;
  if (readImage(path, image) == 1 && directory->addObject(image, "", "image") == 0) result = 0;
  // Drops the reference that createInstance gave, on success and failure alike, so this function
  // keeps none of its own.
  image->release();
  return result;
}

int kwImageSaver::writeForPlatform(Core::kwObjectDirectory* directory, const char* path, KW_GFX_PLATFORM platform) {
  if (directory == nullptr) return 1;
  auto* image = static_cast<kwImage2*>(directory->getObjectByType(kwImage2::getClassMetaSafe(), 0));
  if (image == nullptr) return 1;
  // A canonical image for the default platform is written as it stands. In the other cases a
  // temporary copy is converted, so the directory's own image keeps its format.
  if (platform == KW_GFX_PLATFORM_DEFAULT && image->getFormat() != nullptr && image->getFormat()->isCanonical()) {
    return writeImage(path, image) == 1 ? 0 : 1;
  }
  auto* copy = static_cast<kwImage2*>(image->createCopy(Core::kwGetMemoryPool(Core::kwPoolIdTemporary), 1));
  if (copy == nullptr) return 1;
  // Another platform's format goes back to its canonical form first, because conversion edges need
  // a canonical format on at least one side.
  if (kwMetaImage* format = copy->getFormat()) {
    if (!format->isCanonical() && format->getPlatform() != platform) copy->convert(format->getCanonical());
  }
  // The format is fetched again since the step above may have replaced it. A null best format
  // leaves the copy as it is.
  if (kwMetaImage* format = copy->getFormat()) {
    if (kwMetaImage* best = format->getBestPlatformFormat(platform, copy->_width, copy->_height)) copy->convert(best);
  }
  const int result = writeImage(path, copy) == 1 ? 0 : 1;
  copy->release();
  return result;
}

}  // namespace Gfx
