#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/io/xml/xml_document.h"

// Registration of the XML document object.

namespace Core {

KW_REGISTER_CLASS(kwXmlDocument, KW_NO_FIELDS)

}  // namespace Core
