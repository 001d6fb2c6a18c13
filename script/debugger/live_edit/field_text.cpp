/*
 * Turns objects and field values into the text sent to the tool. handleTextOf gives the handle
 * text of an object, and appendFieldValue adds a field's value to a string the caller already has,
 * choosing the form by the field's kind. Single references go through handleTextOf, while memory
 * blocks and fixed arrays share one element loop. Nothing here keeps state or changes the object.
 */
#include "script/debugger/live_edit/field_text.h"

#include "core/object/containers/memory_block.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"

namespace DotNet {

// A null field, kind or class gives false, so callers may pass the result of a lookup unchecked.
bool fieldIsOfKind(const Core::kwMetaField* field, Core::kwMetaObject* kind) {
  return field != nullptr && kind != nullptr && field->getMeta() != nullptr && field->getMeta()->isOfType(kind);
}

namespace {

bool isObjectRefKind(const Core::kwMetaField* field) {
  return fieldIsOfKind(field, Core::kwObjectRefMetaField::getClassMetaSafe());
}

// count elements of kind at values, joined by ";".
void appendElements(std::string& out, Core::kwMetaField* kind, const uint8_t* values, int count, int size) {
  for (int i = 0; i < count; ++i) {
    Core::kwStringRef text;
    kind->valueToString(text, values + static_cast<size_t>(i) * static_cast<size_t>(size), nullptr);
    if (text.get() == nullptr) continue;
    if (i > 0) out += ';';
    out += text.c_str();
  }
}

void appendPart(std::string& out, const Core::kwName& part) {
  const char* text = part.getText();
  out += text != nullptr && text[0] != '\0' ? text : "unknown";
}

}  // namespace

std::string handleTextOf(Core::kwObject* object) {
  if (object == nullptr) return "(null)";
  Core::kwHandleName name;
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) {
    manager->getHandleName(name, object);
  }
  // An empty namespace and the name "door" give "unknown.door", so the text has a dot even when a
  // part is missing.
  std::string out;
  appendPart(out, name._namespace);
  out += '.';
  appendPart(out, name._name);
  return out;
}

void appendFieldValue(std::string& out, Core::kwObject* object, Core::kwMetaField* field) {
  if (object == nullptr || field == nullptr) return;
  // Only a single reference is handled here; an array of references falls through to the array
  // branch and prints "Not Supported".
  if (isObjectRefKind(field) && field->getArrayCount() == 1) {
    auto* ref = static_cast<Core::kwObjectRefMetaField*>(field);
    out += handleTextOf(static_cast<Core::kwObject*>(ref->loadPointer(object)));
    return;
  }
  if (fieldIsOfKind(field, Core::kwMemoryRefMetaField::getClassMetaSafe())) {
    auto* memoryField = static_cast<Core::kwMemoryRefMetaField*>(field);
    Core::kwMetaField* element = memoryField->_memType;
    if (element == nullptr || isObjectRefKind(element) ||
        fieldIsOfKind(element, Core::kwUnsignedCharMetaField::getClassMetaSafe())) {
      out += "Not Supported";
      return;
    }
    const auto* block = reinterpret_cast<const Core::kwMemory*>(field->valueIn(object));
    const int size = element->getTypeSize();
    if (size <= 0) return;
    // The element count is the block's byte size divided by the element size: 12 bytes of 4-byte
    // elements print three values.
    appendElements(out, element, static_cast<const uint8_t*>(block->getData()),
                   static_cast<int>(block->getSize() / static_cast<size_t>(size)), size);
    return;
  }
  if (field->getArrayCount() > 1) {
    // The element kind is the prototype of the array kind's parent kind.
    Core::kwMetaObject* parent = field->getMeta() != nullptr ? field->getMeta()->getParent() : nullptr;
    Core::kwMetaField* element = parent != nullptr ? Core::kwFindMetaFieldPrototype(parent->getName().c_str()) : nullptr;
    if (element == nullptr || isObjectRefKind(field)) {
      out += "Not Supported";
      return;
    }
    const int size = field->getElementSize();
    // Guards the division on the next line against a zero element size.
    if (size <= 0) return;
    appendElements(out, element, field->valueIn(object), field->getTypeSize() / size, size);
    return;
  }
  Core::kwStringRef text;
  field->getFieldString(text, object, nullptr);
  out += text.c_str();
}

}  // namespace DotNet
