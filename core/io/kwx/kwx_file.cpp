#include "core/io/kwx/kwx_file.h"

#include <cstdio>
#include <cstring>

#include "core/io/xml/xml_document.h"
#include "core/object/containers/container.h"
#include "core/object/containers/object_list.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

kwKWXFile::kwKWXFile(kwMemoryPool* pool, const char* fileNamespace)
    : kwObject(pool), _namespace(fileNamespace), _objects(0, pool), _unresolved(0, pool) {}

kwKWXFile::~kwKWXFile() { dropDocument(); }

void kwKWXFile::dropDocument() {
  if (_ownsDocument) kwObjectRelease(_document);
  _document = nullptr;
  _ownsDocument = false;
}

int kwKWXFile::addObject(kwObject* object, const char* name) {
  if (object == nullptr) return 1;
  return _objects.append(NamedObject{object, name});
}

const char* kwKWXFile::findName(const kwObject* object) const {
  for (const NamedObject& n : _objects) {
    if (n.object == object) return n.name;
  }
  return nullptr;
}

kwObject* kwKWXFile::findObject(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const NamedObject& n : _objects) {
    if (n.name != nullptr && kwStricmp(n.name, name) == 0) return n.object;
  }
  return nullptr;
}

const char* kwKWXFile::getReferenceString(const kwObject* object, char* buffer, size_t capacity) const {
  if (capacity == 0) return buffer;
  if (object == nullptr) {
    std::snprintf(buffer, capacity, "(null)");
  } else if (const char* name = findName(object)) {
    std::snprintf(buffer, capacity, "this.%s", name);
  } else if (_externalNamer == nullptr || !_externalNamer(_namerUser, object, buffer, capacity)) {
    kwReportError("KWX: a reference to a '%s' can be named neither in this file nor in another; written as ERROR.ERROR.",
                  object->getTypeName());
    std::snprintf(buffer, capacity, "ERROR.ERROR");
  }
  return buffer;
}

kwXmlNode* kwKWXFile::addChildElement(kwXmlNode* parent, const char* name) {
  if (_document == nullptr || parent == nullptr) return nullptr;
  kwXmlNode* node = _document->createNode(name);
  if (node == nullptr || kwXmlAppendNode(parent, node) != 0) return nullptr;
  return node;
}

int kwKWXFile::addUnresolvedReference(kwObject* object, kwMetaField* field, int index, const char* key,
                                      const char* value) {
  kwKWXUnresolvedEntry entry;
  entry._object = object;
  entry._field = field;
  entry._index = index;
  entry._key = key;
  entry._reference = value;
  entry._namespace = _namespace;
  return _unresolved.append(entry);
}

void kwKWXFile::resolveReference(kwObject** out, const char* text, bool* unresolved) const {
  *out = nullptr;
  if (text == nullptr || std::strcmp(text, "(null)") == 0) return;
  const char* dot = std::strchr(text, '.');
  const size_t spaceLength = dot != nullptr ? static_cast<size_t>(dot - text) : 0;
  const char* name = dot != nullptr ? dot + 1 : text;
  const bool own = dot == nullptr || (spaceLength == 4 && std::strncmp(text, "this", 4) == 0) ||
                   (_namespace != nullptr && std::strlen(_namespace) == spaceLength &&
                    std::strncmp(text, _namespace, spaceLength) == 0);
  if (own) {
    *out = findObject(name);
    kwObjectAddRef(*out);
    return;
  }
  // Another namespace: the reader's lookup of other files, when it has one.
  bool missing = true;
  if (_externalLookup != nullptr) {
    *out = _externalLookup(_externalUser, text, &missing);
    kwObjectAddRef(*out);
    missing = *out == nullptr;
  }
  if (missing && unresolved != nullptr) *unresolved = true;
}

int kwKWXFile::resolveContainerReferences() {
  int left = 0;
  for (int i = 0; i < _unresolved.getCount(); ++i) {
    kwKWXUnresolvedEntry* entry = &_unresolved[i];
    auto* container = dynamic_cast<kwContainer*>(entry->_object);
    if (entry->_field != nullptr || container == nullptr) continue;
    if (!container->resolveReferenceInContainer(this, entry)) ++left;
  }
  return left;
}

void kwKWXFile::collectObjects(kwObject* object, kwObjectList* list) {
  if (object == nullptr || list == nullptr || list->find(object) >= 0) return;
  list->append(object);
  // Objects reached through fields join with the meta fields; containers
  // name theirs.
  if (auto* container = dynamic_cast<kwContainer*>(object)) container->findAllObjects(this, list);
}

int kwKWXFile::writeContainer(kwContainer* container, kwXmlNode* node) {
  if (container == nullptr) return 1;
  container->preWrite();
  return container->writeToXml(node, this);
}

}  // namespace Core
