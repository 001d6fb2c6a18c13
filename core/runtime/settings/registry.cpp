#include "core/runtime/settings/registry.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// A document in the pool: through its meta object once the object system
// runs (so its instance is counted), else built directly (start-up and
// tests without the object system).
kwXmlDocument* makeDocument(kwMemoryPool* pool) {
  if (pool != nullptr && kwIsObjectSystemActive()) {
    if (kwXmlDocument* document = kwXmlDocument::instantiateFromPool(pool)) return document;
  }
  return pool != nullptr ? kwCreateInPool<kwXmlDocument>(pool, pool) : kwCreateWithMalloc<kwXmlDocument>(nullptr);
}

}  // namespace


KW_REGISTER_CLASS(kwRegistry, KW_FIELDS_kwRegistry)

namespace {

std::atomic<kwRegistry*> gCurrentRegistry{nullptr};

using TextBuffer = kwStackStringBuf<kwRegistry::kMaxTextLength + 1>;

// One step of a path: its name (cut at the text limit) and index.
struct Step {
  TextBuffer name;
  long long index = 1;
};

// Cuts the next step off *rest: the text up to the next "/" or the end.
// "name[n]" gives name and n; brackets in any other arrangement stay part
// of the name. The number is read as the int kind reads it, but checked:
// a number that no int holds stays as read, so that the limit refuses it.
void cutStep(const char*& rest, Step& step) {
  const char* end = std::strchr(rest, '/');
  const size_t length = end != nullptr ? static_cast<size_t>(end - rest) : std::strlen(rest);
  const char* open = static_cast<const char*>(std::memchr(rest, '[', length));
  const char* close = open != nullptr ? static_cast<const char*>(std::memchr(open, ']', length - static_cast<size_t>(open - rest))) : nullptr;
  step.index = 1;
  if (open != nullptr && close != nullptr) {
    step.name.clear();
    step.name.appendBytes(rest, static_cast<int>(open - rest));
    TextBuffer number;
    number.appendBytes(open + 1, static_cast<int>(close - open - 1));
    long long n = 1;
    if (kwScanInteger(number.c_str(), &n) > 0) step.index = n;
  } else {
    step.name.clear();
    step.name.appendBytes(rest, static_cast<int>(length));
  }
  rest = end != nullptr ? end + 1 : rest + length;
}

// ---- Text forms: those of the int, float and bool kinds ----

bool parseWith(const kwKindLayout& layout, const char* text, void* value) { return layout.parse(value, text) > 0; }

const char* pathOf(const char* path) { return path != nullptr ? path : ""; }

}  // namespace

kwRegistry::kwRegistry(kwMemoryPool* pool) : kwObject(pool) { createDocument(); }

kwRegistry::~kwRegistry() {
  if (_document != nullptr) {
    if (_document->isNotPooled()) {
      kwDestroyWithMalloc(_document);
    } else {
      kwObjectRelease(_document);
    }
    _document = nullptr;
  }
}

void kwRegistry::userAllocateFields(bool constructing) {
  kwObject::userAllocateFields(constructing);
  if (_document == nullptr) createDocument();
}

// The document lives in the registry's pool, else in "Default"; before any
// pool exists (tests of the registry alone) it takes the system heap.
void kwRegistry::createDocument() {
  kwMemoryPool* pool = getPoolIndex() != 0 ? getMemoryPool() : kwGetMemoryPool(kwPoolIdDefault);
  _document = makeDocument(pool);
  if (_document == nullptr) KW_REPORT_BREAK(kwReportError("Registry: no memory for the settings document."));
}

kwRegistry* kwRegistry::getCurrent() { return gCurrentRegistry.load(std::memory_order_acquire); }

void kwRegistry::setCurrent(kwRegistry* registry) { gCurrentRegistry.store(registry, std::memory_order_release); }

kwXmlNode* kwRegistry::findNode(const char* path, kwStringBuf& attributeName, int create) {
  attributeName.clear();
  if (_document == nullptr) return nullptr;
  kwXmlNode* current = _document->getFirstNode();
  if (current == nullptr && create == 1) {
    current = _document->addNode(_rootElementName.isEmpty() ? kDefaultRootName : _rootElementName.c_str());
  }
  const char* rest = pathOf(path);
  Step step;
  cutStep(rest, step);
  while (current != nullptr) {
    const bool last = *rest == '\0';
    if (!last && step.name.isEmpty()) {
      cutStep(rest, step);
      continue;
    }
    if (last && (step.name.isEmpty() || step.name.c_str()[0] == '@')) {
      attributeName.set(step.name.isEmpty() ? "" : step.name.c_str() + 1);
      return current;
    }
    // An attribute step before the end names no element, and neither does
    // an index below 1. An index past the limit is refused: creating up to
    // it would make that many elements.
    if (step.name.c_str()[0] == '@' || step.index < 1) return nullptr;
    if (step.index > kMaxPathIndex) {
      kwReportError("Registry: the path \"%s\" asks for element %lld of \"%s\"; at most %d are allowed.", pathOf(path),
                    step.index, step.name.c_str(), kMaxPathIndex);
      return nullptr;
    }
    const bool any = std::strcmp(step.name.c_str(), "*") == 0;
    int n = static_cast<int>(step.index);
    kwXmlNode* found = nullptr;
    for (kwXmlNode* child = kwXmlGetNextElement(current, nullptr); child != nullptr;
         child = kwXmlGetNextElement(current, child)) {
      if (any || std::strcmp(kwXmlGetName(child), step.name.c_str()) == 0) {
        if (--n == 0) {
          found = child;
          break;
        }
      }
    }
    if (found == nullptr) {
      // "*" names no element that could be made.
      if (create != 1 || any) return nullptr;
      while (n-- > 0) {
        found = _document->createNode(step.name.c_str());
        if (found == nullptr || kwXmlAppendNode(current, found) != 0) return nullptr;
      }
    }
    current = found;
    cutStep(rest, step);
  }
  return nullptr;
}

int kwRegistry::getValue(const char* path, kwStringBuf& out, int writeBack) {
  kwStackStringBuf<kMaxTextLength + 1> attribute;
  const kwXmlNode* node = findNode(path, attribute, 0);
  const char* value = nullptr;
  if (node != nullptr) value = attribute.isEmpty() ? kwXmlGetValue(node) : kwXmlGetAttribute(node, attribute.c_str());
  if (value == nullptr) {
    if (writeBack == 1) setString(path, out.c_str());
    return 1;
  }
  out.set(value);
  return 0;
}

int kwRegistry::getString(const char* path, kwStringRef& out, int writeBack) {
  TextBuffer text;
  if (getValue(path, text, 0) != 0) {
    if (writeBack == 1) setString(path, out.c_str());
    return 1;
  }
  out.assignBuffer(text);
  return 0;
}

int kwRegistry::getInt(const char* path, int& out, int writeBack) {
  TextBuffer text;
  if (getValue(path, text, 0) != 0) {
    if (writeBack == 1) setInt(path, out);
    return 1;
  }
  int32_t value = out;
  if (parseWith(kwIntLayout, text.c_str(), &value)) out = value;
  return 0;
}

int kwRegistry::getFloat(const char* path, float& out, int writeBack) {
  TextBuffer text;
  if (getValue(path, text, 0) != 0) {
    if (writeBack == 1) setFloat(path, out);
    return 1;
  }
  parseWith(kwFloatLayout, text.c_str(), &out);
  return 0;
}

int kwRegistry::getBool(const char* path, bool& out, int writeBack) {
  TextBuffer text;
  if (getValue(path, text, 0) != 0) {
    if (writeBack == 1) setBool(path, out);
    return 1;
  }
  // The bool kind also stores false for an empty text, which reads nothing.
  uint8_t value = out ? 1 : 0;
  kwBoolLayout.parse(&value, text.c_str());
  out = value != 0;
  return 0;
}

int kwRegistry::getValueByKey(const char* section, const char* key, kwMetaField* field, void* out, int writeBack) {
  if (field == nullptr || out == nullptr) return 1;
  kwStackStringBuf<1024> path("%s/@%s", pathOf(section), pathOf(key));
  TextBuffer text;
  if (getValue(path.c_str(), text, 0) != 0) {
    if (writeBack == 1) setValue(path.c_str(), field, out);
    return 1;
  }
  field->parseValue(out, text.c_str(), nullptr);
  return 0;
}

int kwRegistry::getString(const char* section, const char* key, kwStringRef& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", pathOf(section), pathOf(key));
  return getString(path.c_str(), out, writeBack);
}

int kwRegistry::getInt(const char* section, const char* key, int& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", pathOf(section), pathOf(key));
  return getInt(path.c_str(), out, writeBack);
}

int kwRegistry::getBool(const char* section, const char* key, bool& out, int writeBack) {
  kwStackStringBuf<1024> path("%s/@%s", pathOf(section), pathOf(key));
  return getBool(path.c_str(), out, writeBack);
}

int kwRegistry::setValue(const char* path, kwMetaField* field, const void* value) {
  if (field == nullptr) return 1;
  kwStringRef text;
  field->valueToString(text, value, nullptr);
  return setString(path, text.c_str());
}

int kwRegistry::setString(const char* path, const char* text) {
  kwStackStringBuf<kMaxTextLength + 1> attribute;
  kwXmlNode* node = findNode(path, attribute, 1);
  if (node == nullptr) {
    kwReportWarning("Registry: the path \"%s\" names no element that can be made.", pathOf(path));
    return 1;
  }
  // Values are cut at the text limit, as the getters' buffers are.
  TextBuffer value;
  value.set(text != nullptr ? text : "");
  return attribute.isEmpty() ? kwXmlSetValue(node, value.c_str()) : kwXmlSetAttribute(node, attribute.c_str(), value.c_str());
}

int kwRegistry::setInt(const char* path, int value) {
  char text[32];
  const int32_t v = value;
  kwIntLayout.print(text, sizeof text, &v);
  return setString(path, text);
}

int kwRegistry::setFloat(const char* path, float value) {
  char text[64];
  kwFloatLayout.print(text, sizeof text, &value);
  return setString(path, text);
}

int kwRegistry::setBool(const char* path, bool value) {
  char text[8];
  const uint8_t v = value ? 1 : 0;
  kwBoolLayout.print(text, sizeof text, &v);
  return setString(path, text);
}

int kwRegistry::getAttributeNames(const char* path, kwStringRefList* names) {
  kwStackStringBuf<kMaxTextLength + 1> attribute;
  const kwXmlNode* node = findNode(path, attribute, 0);
  if (node == nullptr || names == nullptr) return 0;
  return kwXmlGetAttributeNames(node, names);
}

int kwRegistry::load(const char* text, long long length) {
  if (text == nullptr || _document == nullptr) return 1;
  if (_document->getFirstNode() == nullptr) return loadInto(nullptr, _document->parse(text, length));
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
  kwXmlDocument* temporary = makeDocument(pool);
  if (temporary == nullptr) return 1;
  return loadInto(temporary, temporary->parse(text, length));
}

int kwRegistry::load(kwXmlReadFunction read, void* user) {
  if (read == nullptr || _document == nullptr) return 1;
  if (_document->getFirstNode() == nullptr) return loadInto(nullptr, _document->readFrom(read, user));
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdTemporary);
  kwXmlDocument* temporary = makeDocument(pool);
  if (temporary == nullptr) return 1;
  return loadInto(temporary, temporary->readFrom(read, user));
}

// Finishes a load: merges a temporary document's root (then frees it) and
// takes the root element's name. result is the read's own.
int kwRegistry::loadInto(kwXmlDocument* temporary, int result) {
  if (temporary != nullptr) {
    const kwXmlNode* source = result == 0 ? temporary->getFirstNode() : nullptr;
    if (source != nullptr && kwXmlMergeNode(_document->getFirstNode(), source, 1) != 0) result = 1;
    if (temporary->isNotPooled()) {
      kwDestroyWithMalloc(temporary);
    } else {
      kwObjectRelease(temporary);
    }
  }
  if (result != 0) return 1;
  if (const kwXmlNode* root = _document->getFirstNode()) _rootElementName.assign(kwXmlGetName(root));
  return 0;
}

namespace {

// Depth first: a profile element is merged into its parent and not searched
// further; every other element is searched. Merged copies land after the
// children being walked, so they are visited too and are themselves merged
// when they hold nested profile elements.
int applyProfileBelow(kwXmlNode* parent, const char* profileName) {
  int applied = 0;
  for (kwXmlNode* child = kwXmlGetNextElement(parent, nullptr); child != nullptr; child = kwXmlGetNextElement(parent, child)) {
    if (std::strcmp(kwXmlGetName(child), profileName) == 0) {
      if (kwXmlMergeNode(parent, child, 1) == 0) ++applied;
    } else {
      applied += applyProfileBelow(child, profileName);
    }
  }
  return applied;
}

}  // namespace

int kwRegistry::applyProfile(const char* profileName) {
  if (kwIsEmptyString(profileName) || _document == nullptr) return 0;
  kwXmlNode* root = _document->getFirstNode();
  return root != nullptr ? applyProfileBelow(root, profileName) : 0;
}

void kwRegistry::clear() {
  if (_document != nullptr) _document->clear();
}

}  // namespace Core
