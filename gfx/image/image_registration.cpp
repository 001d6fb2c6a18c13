// Registration of the image classes and the pixel-format registry.

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "math/meta/math_meta_fields.h"

namespace Gfx {

using namespace Core;

namespace {

void convertFunctionElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwStructMetaField::getGenericMetaFieldSafe(), false,
                        &kwMetaImage::kwImage2ConvertFunctionList::_dataMetaField);
}

// The six flags of a meta image are one-bit fields over `_properties`.
void bindFlagFields(kwMetaObject* meta) {
  kwMetaField* storage = meta->getMetaFieldByName("_properties");
  static const char* const kNames[] = {"_isTile", "_isCanonical", "_isCompressed", "_hasPalette", "_isSrgb",
                                       "_isFloatingPoint"};
  for (unsigned bit = 0; bit < 6; ++bit) {
    auto* field = dynamic_cast<kwBitFieldMetaField*>(meta->getMetaFieldByName(kNames[bit]));
    if (field == nullptr || storage == nullptr) continue;
    field->_shift = bit;
    field->_bits = 1;
    field->bindStorage(storage);
    // Each bit field owns its boolean assignment field (a shared kind
    // instance would outlive the registry's teardown of the kinds).
    kwBoolMetaField* assignment = kwBoolMetaField::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
    field->setAssignmentMetaField(assignment);
    kwObjectRelease(assignment);
  }
}

// The class-wide switches start on (after the static storage was set up).
void setImageStatics() {
  kwImage2::_makeAbstract = true;
  kwImage2::_makeConcrete = true;
}

void registerFormats() { kwMetaImage::registerAllMetaImages(); }
void startInfo() {
  kwMetaImageInfo::startUp();
  kwAddShutdownCallback(&kwMetaImageInfo::shutDown);
  // The formats are made when both classes are complete, whichever came
  // first.
  if (kwMetaImage::_classMeta != nullptr && kwMetaImage::_classMeta->isComplete()) kwMetaImage::registerAllMetaImages();
}

}  // namespace

KW_REGISTER_CLASS_NAMED(kwMetaImage::kwImage2ConvertFunctionList, "kwImage2ConvertFunctionList", KW_NO_FIELDS,
                        kwClassStep{&convertFunctionElements})
KW_REGISTER_CLASS(kwNonRefCountedMetaImageList, KW_NO_FIELDS, kwHolds<kwMetaImage>{})
KW_REGISTER_CLASS(kwMetaImage, KW_FIELDS_kwMetaImage, kwAbstract{}, kwClassStep{&bindFlagFields},
                  kwPostRegistration{&registerFormats})
KW_REGISTER_CLASS(kwCanonicalMetaImage, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPlatformMetaImage, KW_FIELDS_kwPlatformMetaImage)
KW_REGISTER_CLASS(kwMetaImageList, KW_NO_FIELDS, kwHolds<kwMetaImage>{})
KW_REGISTER_CLASS(kwMetaImageInfo, KW_FIELDS_kwMetaImageInfo, kwPostRegistration{&startInfo})

KW_REGISTER_CLASS(kwImage2, KW_FIELDS_kwImage2, kwPostRegistration{&setImageStatics})
// First form: the conversion step's finish hook gives every instantiable
// plugin class one instance in `_pluginTypes`.
KW_REGISTER_CLASS(kwImagePlugin, KW_FIELDS_kwImagePlugin, kwAbstract{})
KW_REGISTER_CLASS(kwCanonicalColorImagePlugin, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPlatformColorImagePlugin, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwImagePluginList, KW_NO_FIELDS, kwHolds<kwImagePlugin>{})
KW_REGISTER_CLASS(kwImageTools, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwImageLoader, KW_NO_FIELDS, kwAbstract{}, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwPngLoader, KW_NO_FIELDS, kwMetaMeta<kwObjectLoaderMetaObject>{})
KW_REGISTER_CLASS(kwImageSaver, KW_NO_FIELDS, kwAbstract{}, kwMetaMeta<kwObjectSaverMetaObject>{})
KW_REGISTER_CLASS(kwPngSaver, KW_NO_FIELDS, kwMetaMeta<kwObjectSaverMetaObject>{})

}  // namespace Gfx
