/*
 * Fits names, handles and memory-handle record pointers into the typed data lists. Registration
 * steps give the lists' "_data" fields their element kinds, while the toText, parse and destroy
 * functions serve as the element operations for names and handles. Lists under construction also
 * set their block alignment here, and the smart handle list writes itself to XML as reference
 * texts.
 */
#include "core/object/handles/handle_lists.h"

#include <cstdio>
#include <cstring>

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_node.h"
#include "core/object/containers/hash_element.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Copies text into buffer, cut at capacity - 1 characters.
void copyText(const kwStringRef& text, char* buffer, size_t capacity) {
  if (capacity == 0) return;
  // Passed through "%s" so that a percent sign in a name is not taken as a format.
  std::snprintf(buffer, capacity, "%s", text.c_str());
}

int textLength(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) : 0; }

// Each list's "_data" holds elements of its own kind (kwReplaceElementField).
void overrideNameListElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwNameMetaField::getGenericMetaFieldSafe(), true,
                        &kwNameList::_dataMetaField);
}
void overrideHandleListElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwHandleMetaField::getGenericMetaFieldSafe(), true,
                        &kwHandleList::_dataMetaField);
}
void overrideHandleMemoryListElements(kwMetaObject* meta) {
  // The list does not count its records, so its elements take the raw reference kind rather than a
  // handle kind.
  kwReplaceElementField(meta, "_data", kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                        &kwHandleMemoryList::_dataMetaField);
}

}  // namespace

// kwSmartHandleList needs no step of its own, as it has the same elements as its base kwHandleList
// and declares no separate _dataMetaField.
KW_REGISTER_CLASS(kwNameList, KW_NO_FIELDS, kwClassStep{&overrideNameListElements})
KW_REGISTER_CLASS(kwHandleList, KW_NO_FIELDS, kwClassStep{&overrideHandleListElements})
KW_REGISTER_CLASS(kwSmartHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHandleMemoryList, KW_NO_FIELDS, kwClassStep{&overrideHandleMemoryListElements})

void kwElementKindOf<kwName>::toText(const void* element, char* buffer, size_t capacity) {
  kwStringRef text;
  kwHashElement<kwName>::toText(text, *static_cast<const kwName*>(element), nullptr);
  copyText(text, buffer, capacity);
}

int kwElementKindOf<kwName>::parse(void* element, const char* text) {
  kwHashElement<kwName>::fromText(*static_cast<kwName*>(element), text, nullptr);
  // The whole text is reported as read, whatever fromText made of it; null text counts as 0.
  return textLength(text);
}

void kwElementKindOf<kwName>::destroy(void* element) {
  static_cast<kwName*>(element)->~kwName();
  std::memset(element, 0, sizeof(kwName));
}

void kwElementKindOf<kwHandle>::toText(const void* element, char* buffer, size_t capacity) {
  // The const is cast away because toString may collapse a redirect, so writing a list can
  // re-point its stored handles.
  kwStringRef text = const_cast<kwHandle*>(static_cast<const kwHandle*>(element))->toString();
  copyText(text, buffer, capacity);
}

int kwElementKindOf<kwHandle>::parse(void* element, const char* text) {
  // fromString releases what the slot held, so the element must already be a constructed or zeroed
  // handle.
  return static_cast<kwHandle*>(element)->fromString(text);
}

void kwElementKindOf<kwHandle>::destroy(void* element) {
  static_cast<kwHandle*>(element)->~kwHandle();
  // A zeroed slot is a null handle, so destroying it again drops nothing.
  std::memset(element, 0, sizeof(kwHandle));
}

void kwNameList::userAllocateFields(bool constructing) {
  kwTDataList<kwName>::userAllocateFields(constructing);
  if (constructing) setAlignment(static_cast<int>(alignof(kwName)));
}

void kwHandleList::userAllocateFields(bool constructing) {
  kwTDataList<kwHandle>::userAllocateFields(constructing);
  if (constructing) setAlignment(static_cast<int>(alignof(kwHandle)));
}

void kwHandleMemoryList::userAllocateFields(bool constructing) {
  kwTDataList<kwMemoryHandle::Record*>::userAllocateFields(constructing);
  // The elements are plain pointers, so pointer alignment is enough.
  if (constructing) setAlignment(static_cast<int>(alignof(void*)));
}

int kwSmartHandleList::writeToXml(kwXmlNode* node, kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return 1;
  for (int i = 0; i < _count; ++i) {
    kwXmlNode* item = writer->addChildElement(node, "listitem");
    // Items added before a failure stay under the node; the caller learns of it only from the 1
    // returned.
    if (item == nullptr) return 1;
    // A null handle is still written, as "0x0.0x0", so the number of items matches the list's
    // count and positions are kept.
    kwStringRef text = (*this)[i].toString();
    kwXmlSetAttribute(item, "value", text.c_str());
  }
  return 0;
}

}  // namespace Core
