#pragma once

#include <cstddef>

#include "core/io/xml/xml_node.h"
#include "core/object/meta/object.h"

namespace rapidxml {
template <class Ch>
class xml_document;
}  // namespace rapidxml

namespace Core {

// Reads up to size bytes into buffer; returns the number read (less than
// asked at the end of the input).
using kwXmlReadFunction = size_t (*)(void* user, void* buffer, size_t size);

// A parsed XML tree in memory of its own. The parser keeps names and values
// as texts inside the document, so everything stored into a node is copied
// into the document first, and nothing of a document outlives it.
//
// Parsing keeps comment nodes (they are written back) and text nodes, and
// translates the standard entities. Parsing is serialised by one
// process-wide lock: the parser's static tables are shared.
//
// First form: the tree's pools are the parser's own (heap blocks); the
// registered fields, the meta object and the kwMutex parse lock join with
// the storage services, as does readFile over an open kwFile.
class kwXmlDocument : public kwObject {
 public:
  explicit kwXmlDocument(kwMemoryPool* pool = nullptr);
  ~kwXmlDocument() override;

  // Parses a copy of text (length bytes, or up to its terminator when
  // length is -1). 0 when the whole text was parsed into the document; 1
  // when it could not be parsed (the error is reported, the document is
  // left empty and the copied text freed).
  int parse(const char* text, long long length = -1);
  // Reads everything read() gives, then parses it as above.
  int readFrom(kwXmlReadFunction read, void* user);

  // The first top-level element (the root), or null for an empty document.
  kwXmlNode* getFirstNode() const;
  // A new element named by a copy of name, appended as a top-level element.
  kwXmlNode* addNode(const char* name);
  // An unattached element with a copied name, allocated in the document; the
  // caller appends it (kwXmlAppendNode) before setting attributes.
  kwXmlNode* createNode(const char* name);
  // Empties the document.
  void clear();

  // Writes the document as indented text into buffer (terminated, cut to
  // capacity); returns the full length the text needs, terminator excluded.
  size_t print(char* buffer, size_t capacity) const;

  rapidxml::xml_document<char>* getTree() const { return _tree; }

 private:
  rapidxml::xml_document<char>* _tree = nullptr;
};

}  // namespace Core
