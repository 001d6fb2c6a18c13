#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"

// Registration of the KWX reader and writer state.

namespace Core {

bool kwKWXFile::_useLegacyLoadingMethod = false;
kwMetaObject** kwKWXFile::_dependencyClassCell = &kwObject::_classMeta;

// A class-wide switch that the loaders may read; nothing constructs it.
void kwKWXFileLegacyLoadingStorage(kwStaticMetaField* field) {
  kwBindStaticStorage<kwBoolMetaField>(field, &kwKWXFile::_useLegacyLoadingMethod, kwKWXFile::_classMeta);
}

// A vector of counted references to directories. The directory class lives
// with the object-file services, which bind its meta cell before anything
// registers; a program without them gets references to any object.
void kwKWXFileDependencyElements(kwVectorMetaField* field) {
  field->beginElementSetup(1);
  field->setElementMeta(0, kwKWXFile::_dependencyClassCell, nullptr, 2);
}

KW_REGISTER_CLASS(kwKWXFile, KW_FIELDS_kwKWXFile)

}  // namespace Core
