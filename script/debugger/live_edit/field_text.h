#pragma once

#include <string>

namespace Core {
class kwObject;
class kwMetaField;
class kwMetaObject;
}  // namespace Core

// The text forms in which objects and field values travel on the live-edit
// link.
//
// Handle text: namespace "." name of the object's handle, "unknown" for an
// empty part, "(null)" for no object. Field value text: an object reference
// gives the referenced object's handle text; a memory block or fixed array
// prints its elements with the element kind's text form joined by ";"
// ("Not Supported" for raw bytes, object references or an unknown element
// kind); any other field its own text form.

namespace DotNet {

// True when the field's own class is kind or derives from it.
bool fieldIsOfKind(const Core::kwMetaField* field, Core::kwMetaObject* kind);

std::string handleTextOf(Core::kwObject* object);
void appendFieldValue(std::string& out, Core::kwObject* object, Core::kwMetaField* field);

}  // namespace DotNet
