#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/io/xml/xml_node.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"

namespace rapidxml {
template <class Ch>
class xml_document;
}  // namespace rapidxml

namespace Core {

class kwFile;
class kwMemoryPool;
class kwMutex;
class kwStaticMetaField;

// Reads up to size bytes into buffer; returns the number read (less than
// asked at the end of the input, 0 at its end).
using kwXmlReadFunction = size_t (*)(void* user, void* buffer, size_t size);
// Writes size bytes; returns the number written (less on a failure).
using kwXmlWriteFunction = size_t (*)(void* user, const void* buffer, size_t size);

// A parsed XML tree in memory of its own, and the text it was parsed from.
//
// Memory. The parser's document (with its 64 KiB static block, enough for
// small trees) is allocated from the pool that holds this object; the
// further blocks the parser asks for while it builds or edits the tree come
// from the same pool (the tree records it). Each such block starts with a
// header that names the pool it came from, so it always goes back to the
// right pool whatever document was made last. An object outside any pool
// (on the stack, from malloc) keeps all of this on the system heap.
// `_buffer` is the text the tree points into; it lives as long as the tree.
//
// Parsing keeps comment nodes (they are written back) and text nodes, and
// translates the standard entities. Parses run one at a time process-wide,
// under the recursive parse lock (getParseLock). A malformed text gives 1;
// the character at the error position is overwritten with '#' in the parsed
// text (kept by the caller for parseInPlace), and the document is left empty.
//
// The file forms (load, readFile, save) live with the storage services
// (core/io/xml_file.cpp, library kwio); everything else needs only a read or
// a write function.
//
// Registered fields:
//   _document      raw reference, construct kind custom: the field pass
//                  leaves it alone; userAllocateFields makes the tree and
//                  userDeallocateFields destroys it
//   _buffer        raw reference: the parsed text (owned, freed with the tree)
//   _documentPool  static, uncounted reference to a memory pool: the pool the
//                  most recent tree was made in (null: the system heap). Each
//                  tree keeps its own pool, so nothing is freed through it.
//   _lock          static, counted reference to the parse lock; the class's
//                  registration makes it, Core shut-down deactivates and
//                  releases it
#define KW_FIELDS_kwXmlDocument(F)                                                        \
  F(_document, kwRawRefMetaField, kwConstructKindIs{kwConstructKindCustom})               \
  F(_buffer, kwRawRefMetaField)                                                           \
  F(_documentPool, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwXmlDocumentPoolStorage}) \
  F(_lock, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{&kwXmlDocumentLockStorage})

void kwXmlDocumentPoolStorage(kwStaticMetaField* field);
void kwXmlDocumentLockStorage(kwStaticMetaField* field);

// The deepest element nesting a document may have. Every parse (files,
// texts, streams: settings, object files, save data, answers of servers)
// measures a text first and refuses a deeper one with a report, since the
// parser recurses once per level.
constexpr int kwXmlMaxDepth = 256;

class kwXmlDocument : public kwObject {
  KW_CLASS(kwXmlDocument, kwObject, KW_FIELDS_kwXmlDocument)

  // Size of the output buffer of writeTo and save.
  static constexpr size_t kOutputBufferSize = 64 * 1024;

  // A document outside the meta objects: its memory comes from pool (null:
  // the system heap).
  explicit kwXmlDocument(kwMemoryPool* pool = nullptr);
  ~kwXmlDocument() override;
  kwXmlDocument(const kwXmlDocument&) = delete;
  kwXmlDocument& operator=(const kwXmlDocument&) = delete;

  void userAllocateFields(bool constructing) override;
  void userDeallocateFields() override;

  // ---- Reading ----

  // Opens path as a text file (the file object in "Temporary") and reads it
  // with readFile; 1 when it cannot be opened. (kwio)
  int load(const char* path);
  // Reads the whole open file (its size from the file) and parses it; 1 on a
  // short read or a parse error (the text is freed). (kwio)
  int readFile(kwFile* file);
  // Reads exactly size bytes through read into a new `_buffer` and parses
  // them; 1 when fewer arrive or the text does not parse (no buffer kept).
  int readSized(uint64_t size, kwXmlReadFunction read, void* user);
  // Reads everything read gives (until it gives 0), then parses it.
  int readFrom(kwXmlReadFunction read, void* user);
  // Parses a copy of text (length bytes, or up to its terminator when length
  // is -1), kept in `_buffer`. 0 when the whole text was parsed; 1 when it
  // could not be parsed (the document is left empty, the copy freed).
  int parse(const char* text, long long length = -1);
  // Parses the caller's text in place: text[length] is its terminator and
  // the caller keeps it alive as long as the tree. On a parse error the
  // character at the error position is replaced by '#' (an error at the
  // terminator leaves the terminator) and 1 is returned.
  int parseInPlace(char* text, size_t length);

  // ---- Writing ----

  // Writes the document as indented text to path (kModeWriteText). 1 when
  // the file cannot be opened, a write falls short or the close fails. (kwio)
  int save(const char* path);
  // Prints the document through a kOutputBufferSize buffer (from
  // "Temporary") handed to write whenever it is full and at the end. 1 when
  // the buffer cannot be had or any write falls short.
  int writeTo(kwXmlWriteFunction write, void* user) const;
  // Writes the document as indented text into buffer (terminated, cut to
  // capacity); returns the full length the text needs, terminator excluded.
  // Printing (here, writeTo and save) leaves out the indentation of a
  // document in which some element holds text beside child elements, so
  // that its text reads back unchanged.
  size_t print(char* buffer, size_t capacity) const;

  // ---- The tree ----

  // The first top-level element (the root), or null for an empty document;
  // comments before the root are passed over.
  kwXmlNode* getFirstNode() const;
  // A new element named by a copy of name, appended as a top-level element.
  kwXmlNode* addNode(const char* name);
  // An unattached element with a copied name, allocated in the document; the
  // caller appends it (kwXmlAppendNode) before setting attributes.
  kwXmlNode* createNode(const char* name);
  // Empties the document and frees its text.
  void clear();

  rapidxml::xml_document<char>* getTree() const { return _document; }
  // Where the tree, its blocks and its text live (null: the system heap).
  kwMemoryPool* getDocumentPool() const;
  const char* getBuffer() const { return _buffer; }

  // ---- The parse lock ----

  // Creates the recursive parse lock in "Static" (releasing a previous one);
  // 1 when it cannot be made. Run by the class's registration.
  static int createParseLock();
  // Deactivates and releases the parse lock. Run at Core shut-down.
  static void destroyParseLock();
  // The parse lock; made on the system heap on first use when the class was
  // never registered (programs and tests without the object system).
  static kwMutex* getParseLock();

  rapidxml::xml_document<char>* _document = nullptr;
  char* _buffer = nullptr;
  // The pool of the most recent tree (see above); not counted. Atomic
  // because trees are made on any thread (same size and layout as the
  // pointer).
  static std::atomic<kwMemoryPool*> _documentPool;
  // The parse lock; counted (the atomic has the pointer's size and layout).
  static std::atomic<kwMutex*> _lock;

 private:
  // Makes the tree in pool (null: the system heap).
  void createTree(kwMemoryPool* pool);
  void destroyTree();
  // Parses text (terminated at text[length]) under the parse lock; the tree
  // is emptied first and again after a failure.
  int parseLocked(char* text, size_t length, const char* origin);
  // Takes text (from allocateText) as the new `_buffer` and parses it; the
  // buffer is freed after a failure.
  int adoptAndParse(char* text, size_t length, const char* origin);
  char* allocateText(size_t size) const;
  char* reallocateText(char* text, size_t size) const;
  void freeText(char* text) const;
};

}  // namespace Core
