#pragma once

#include "core/io/xml/xml_node.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// kwContainer: the abstract base of every reflected container (lists, hash
// tables). It adds the operations through which object files, text tools and
// the debug tools reach a container's items without knowing the element
// type.
//
// Registered abstract, without fields (container_registration.cpp, with
// the lists). The plain constructors remain for containers built outside
// the object model (before it starts, or as members of plain classes).

namespace Core {

class kwKWXFile;
struct kwKWXUnresolvedEntry;
class kwObjectDirectory;
class kwObjectList;
class kwStringBuf;

class kwContainer : public kwObject {
  KW_CLASS(kwContainer, kwObject, KW_NO_FIELDS)
  explicit kwContainer(kwMemoryPool* pool = nullptr) : kwObject(pool) {}

  // Operations after the sixteen of kwObject, in slot order.
  // 16, 17: the XML object-file form; 0 on success, 1 when the input was
  // refused (reported).
  virtual int readFromXml(kwXmlNode* node, kwKWXFile* reader) = 0;
  virtual int writeToXml(kwXmlNode* node, kwKWXFile* writer) = 0;
  // 18, 19: called by the reader for each reference it recorded; true when
  // the reference was resolved.
  virtual bool resolveReferenceInContainer(kwKWXFile* file, kwKWXUnresolvedEntry* entry) = 0;
  virtual bool resolveExternalReference(kwObjectDirectory* /*directory*/, kwKWXUnresolvedEntry* /*entry*/) {
    return false;
  }
  // 20: text access of the debug and live-edit tools (kSuccess/kFailure).
  virtual int setItemFromString(const char* itemName, const char* value) = 0;
  // 21
  virtual void bufferContainerItems(kwStringBuf* buffer, const char* prefix) const = 0;
  // 22: adds every object the container refers to to the file's write list.
  virtual void findAllObjects(kwKWXFile* /*file*/, kwObjectList* /*list*/) {}
};

}  // namespace Core
