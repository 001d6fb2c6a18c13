#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/xml/xml_node.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// kwKWXFile: the text object file (XML) being written or read, as far as
// containers use it: the document, the objects of the file with their names,
// the reference texts, and the list of references still to be resolved.
//
// First form: objects are named by the file itself (addObject). Names known
// outside the file (the handle system) and the loader's passes join with the
// object stream services; until then a reference to another namespace stays
// unresolved.

namespace Core {

class kwContainer;
class kwMetaField;
class kwObjectDirectory;
class kwObjectList;
class kwXmlDocument;

// A reference still to be resolved by the reader. The texts are not copied:
// they point into the document being read.
struct kwKWXUnresolvedEntry {
  kwObject* _object = nullptr;    // the object or container the reference belongs to
  kwMetaField* _field = nullptr;  // null for container elements
  void* _value = nullptr;         // where the resolved object goes, when known
  int _index = 0;                 // element index (field index for fields)
  const char* _namespace = nullptr;
  const char* _key = nullptr;     // key text (hash tables), or null
  const char* _reference = nullptr;  // the reference text
  uint32_t _flags = 0;            // bit 0: left unresolved
};

constexpr uint32_t kwKWXEntryUnresolvedFlag = 1u;

// Finds an object of another file by its reference text ("namespace.name");
// sets *unresolved when nothing is found. The object carries no reference.
using kwKWXExternalLookup = kwObject* (*)(void* user, const char* text, bool* unresolved);
// Writes the "namespace.name" of an object of another file into buffer;
// false when it has none.
using kwKWXExternalNamer = bool (*)(void* user, const kwObject* object, char* buffer, size_t capacity);

class kwKWXFile : public kwObject {
  KW_CLASS(kwKWXFile, kwObject, KW_NO_FIELDS)
 public:
  // pool: where the file's own tables live.
  explicit kwKWXFile(kwMemoryPool* pool = nullptr, const char* fileNamespace = nullptr);
  ~kwKWXFile() override;

  // The document being written (new elements are created in it) or read.
  kwXmlDocument* _document = nullptr;
  // The namespace of the file's own objects (may be null).
  const char* _namespace = nullptr;

  // Reads the document at path into the directory: 0, or 1 when it cannot
  // be loaded or its root is not "kwx". Writes the directory as a document:
  // 0, or 1 when the document could not be built or saved. Both live with
  // the object-file services (the storage library), which know directories.
  int readFile(const char* path, kwObjectDirectory* directory);
  int writeFile(const char* path, kwObjectDirectory* directory);

  // Reader and writer options.
  bool _rootAllObjects = false;
  bool _discardObjectNames = false;
  bool _writeDefaultValues = true;
  bool _assertObjectLifetimes = false;
  bool _useThumbnails = false;  // read and write the directory's thumbnail set
  kwMemoryPool* _targetMemoryPool = nullptr;
  // References into other files (set by the reader; null: unresolved).
  kwKWXExternalLookup _externalLookup = nullptr;
  void* _externalUser = nullptr;
  // Names of objects of other files (set by the writer; null: none).
  kwKWXExternalNamer _externalNamer = nullptr;
  void* _namerUser = nullptr;

  // Names an object of this file (written to it or read from it). The name
  // is not copied; names compare without regard to case. 1 when the table
  // could not grow.
  int addObject(kwObject* object, const char* name);
  // The name of one of this file's objects, or null.
  const char* findName(const kwObject* object) const;
  int getNamedCount() const { return _objects.getCount(); }
  const kwObject* getNamedObject(int i) const { return _objects[i].object; }
  const char* getNamedName(int i) const { return _objects[i].name; }
  void clearUnresolved() { _unresolved.removeAll(); }
  kwObject* findObject(const char* name) const;

  // The text written for a reference: "(null)" for null; "this.<name>" for
  // an object of this file; the writer's name of an object of another file;
  // "ERROR.ERROR" (reported: the reference is lost) when it cannot be
  // named. Written into buffer (cut to capacity); returns buffer.
  const char* getReferenceString(const kwObject* object, char* buffer, size_t capacity) const;

  // Creates an element named name in the document and appends it to parent.
  kwXmlNode* addChildElement(kwXmlNode* parent, const char* name);

  // Records a reference for the reader to resolve once every object of the
  // file exists. 1 when the list could not grow.
  int addUnresolvedReference(kwObject* object, kwMetaField* field, int index, const char* key, const char* value);
  int getUnresolvedCount() const { return _unresolved.getCount(); }
  // Forgets the named objects and the recorded references (their texts
  // point into a document or names that a read or write is done with).
  void clearTables() {
    _objects.removeAll();
    _unresolved.removeAll();
  }
  // Releases the document when this file made it.
  void dropDocument();
  bool _ownsDocument = false;
  kwKWXUnresolvedEntry* getUnresolved(int i) { return &_unresolved[i]; }

  // Resolves a reference text: "(null)" gives null; "this.<name>" or
  // "<own namespace>.<name>" gives the file's object of that name (null with
  // the flag untouched when there is none); any other namespace gives null
  // and sets *unresolved. A found object carries a reference for the caller.
  void resolveReference(kwObject** out, const char* text, bool* unresolved) const;

  // Hands every recorded entry to its container (the reader's last pass);
  // returns how many stayed unresolved.
  int resolveContainerReferences();

  // Adds object, and for containers everything they refer to, to list;
  // null and objects already in the list are ignored.
  void collectObjects(kwObject* object, kwObjectList* list);

  // Cuts the container to its content (preWrite) and writes it into node.
  int writeContainer(kwContainer* container, kwXmlNode* node);

 private:
  struct NamedObject {
    kwObject* object;
    const char* name;
  };
  kwVector<NamedObject> _objects;
  kwVector<kwKWXUnresolvedEntry> _unresolved;
};

}  // namespace Core
