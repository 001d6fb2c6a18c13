#pragma once

#include "core/io/xml/xml_document.h"
#include "core/io/xml/xml_node.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// The settings registry: the engine's configuration tree, one XML document
// whose root element is "registry" unless a loaded file names it otherwise.
//
// A setting is read by path. Steps are separated by "/" (empty steps, from a
// leading "/" or "//", are skipped):
//   Name      a child element of that name ("*": any element)
//   Name[n]   the n-th such child, counting from 1 (n < 1 matches nothing);
//             a step whose brackets are not "[" then "]" is a plain name
//   @key      (last step only) that attribute of the element reached
// The first step is looked up among the children of the root, so
// "Core/@errorReportLevel" is attribute errorReportLevel of element Core
// under the root. A path whose last step is an element addresses that
// element's own text. Steps, names and values are cut at kMaxTextLength
// characters.
//
// Getters return 0 when the value was found and 1 when it was not; on a miss
// the output is left alone, so callers initialise their defaults first. With
// write-back 1 a miss writes the caller's current value to the path,
// creating the missing elements, so that the tree shows every setting used.
//
// The registry takes no lock: it is read and written on the main thread.
//
// Configuration text reaches it as text or through a read callback; Core
// start-up reads "ram:/kilnworks.xml" and the configuration files through
// the file context when the storage services are installed, and hands the
// built-in text over directly when they are not.
//
// Values print and parse with the text forms of the int, float and bool
// kinds ("%d", "%.8f", "true"/"false"; bools also read numbers and the
// names True/False/Yes/No/Y/N); getValueByKey and setValue go through the
// meta field given. An element step "name[n]" asks for the n-th such child;
// n past kMaxPathIndex is refused with a report (with create, reaching it
// would make that many elements).

namespace Core {

class kwMetaField;
class kwStringBuf;
class kwStringRefList;

#define KW_FIELDS_kwRegistry(F)       \
  F(_rootElementName, kwStringMetaField) \
  F(_document, kwObjectRefMetaField, kwRefersTo<kwXmlDocument>(), kwConstruct(), kwReconstruct())

class kwRegistry : public kwObject {
  KW_CLASS(kwRegistry, kwObject, KW_FIELDS_kwRegistry)

  static constexpr int kMaxTextLength = 1023;
  static constexpr int kMaxPathIndex = 1024;
  static constexpr const char* kDefaultRootName = "registry";

  explicit kwRegistry(kwMemoryPool* pool = nullptr);
  ~kwRegistry() override;
  kwRegistry(const kwRegistry&) = delete;
  kwRegistry& operator=(const kwRegistry&) = delete;

  // The Core's registry, or null while it has none.
  static kwRegistry* getCurrent();
  static void setCurrent(kwRegistry* registry);

  // Walks the path; returns the element reached with the attribute name
  // (without "@"), or the empty text for an element path, in attributeName.
  // With create 1 missing elements are appended (and a root when the
  // document has none). Null when a step matches nothing.
  kwXmlNode* findNode(const char* path, kwStringBuf& attributeName, int create);

  int getValue(const char* path, kwStringBuf& out, int writeBack = 0);
  int getString(const char* path, kwStringRef& out, int writeBack = 0);
  int getInt(const char* path, int& out, int writeBack = 0);
  int getFloat(const char* path, float& out, int writeBack = 0);
  int getBool(const char* path, bool& out, int writeBack = 0);
  // Section-plus-key forms: the path "%s/@%s".
  int getValueByKey(const char* section, const char* key, kwMetaField* field, void* out, int writeBack = 0);
  int getString(const char* section, const char* key, kwStringRef& out, int writeBack = 0);
  int getInt(const char* section, const char* key, int& out, int writeBack = 0);
  int getBool(const char* section, const char* key, bool& out, int writeBack = 0);

  // Stores a value at the path, creating missing elements: an attribute
  // path adds or replaces the attribute, an element path sets the element's
  // text. 1 when the path cannot be created.
  int setValue(const char* path, kwMetaField* field, const void* value);
  int setString(const char* path, const char* text);
  int setInt(const char* path, int value);
  int setFloat(const char* path, float value);
  int setBool(const char* path, bool value);

  // Appends the names of the attributes of the element at the path to names
  // (document order); returns how many, 0 when the path reaches no element.
  int getAttributeNames(const char* path, kwStringRefList* names);

  // Loads configuration text (length bytes, or up to its terminator when
  // -1). With a root already present the text is read into a temporary
  // document and its root merged into ours at depth 1; otherwise it becomes
  // the document. 0 on success; a failed read leaves the registry as it was.
  int load(const char* text, long long length = -1);
  // The same over a read callback (as kwXmlDocument::readFrom).
  int load(kwXmlReadFunction read, void* user);

  // Merges every element named profileName anywhere below the root into its
  // parent (depth 1), so a profile element overrides or extends the section
  // it sits in. Returns how many profile elements were applied.
  int applyProfile(const char* profileName);

  // Empties the tree (the root element name stays).
  void clear();

  kwXmlDocument* getDocument() const { return _document; }
  const kwStringRef& getRootElementName() const { return _rootElementName; }

  void userAllocateFields(bool constructing) override;

  // Registered fields, in order.
  kwStringRef _rootElementName;
  // The tree: made with the registry (by its constructor, or by the field
  // when the registry is made through its meta) and counted by the field.
  kwXmlDocument* _document = nullptr;

 private:
  int loadInto(kwXmlDocument* temporary, int result);
  void createDocument();
};

}  // namespace Core
