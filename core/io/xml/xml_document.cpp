#include "core/io/xml/xml_document.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/io/xml/xml_stream_printer.h"
#include "core/io/xml/xml_tree.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/mutex.h"

namespace Core {

namespace {

// Comment nodes are kept; entity translation, whitespace handling and
// string terminators are the parser's defaults.
constexpr int kParseFlags = rapidxml::parse_comment_nodes;

// Serialises the creation of the parse lock on first use.
std::mutex gLockCreation;

void createParseLockHook() { kwXmlDocument::createParseLock(); }
void destroyParseLockHook() { kwXmlDocument::destroyParseLock(); }

// An output iterator that writes into a bounded buffer and counts every
// character it was given.
struct BoundedOutput {
  char* buffer;
  size_t capacity;
  size_t* length;

  BoundedOutput& operator*() { return *this; }
  BoundedOutput& operator++() { return *this; }
  BoundedOutput operator++(int) { return *this; }
  BoundedOutput& operator=(char c) {
    if (*length + 1 < capacity) buffer[*length] = c;
    ++*length;
    return *this;
  }
};

// ---- Parser blocks ----

// Front of every parser block: the pool it came from. Its size keeps the
// block behind it at the strictest fundamental alignment.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  kwMemoryPool* pool;
};

thread_local kwMemoryPool* tScopePool = nullptr;
thread_local bool tScopeActive = false;

}  // namespace

KW_REGISTER_CLASS(kwXmlDocument, KW_FIELDS_kwXmlDocument, kwPostRegistration{&createParseLockHook},
                  kwShutdownCallback{&destroyParseLockHook})

std::atomic<kwMemoryPool*> kwXmlDocument::_documentPool{nullptr};
std::atomic<kwMutex*> kwXmlDocument::_lock{nullptr};

// The two class statics as registered static fields. Their storage fields
// construct nothing: the pool is written by every new tree, and the lock is
// made by the registration's callback (or on first use without one) and
// dropped by the shut-down callback, so the static field's teardown finds
// null. Neither is saved.
void kwXmlDocumentPoolStorage(kwStaticMetaField* field) {
  static_assert(sizeof(std::atomic<kwMemoryPool*>) == sizeof(kwMemoryPool*));
  kwBindStaticStorage<kwObjectRefMetaField>(field, &kwXmlDocument::_documentPool, kwXmlDocument::_classMeta);
  auto* storage = dynamic_cast<kwObjectRefMetaField*>(field->_storageMetaField);
  if (storage == nullptr) return;
  storage->_refCounted = false;
  storage->setMetaObject(&kwMemoryPool::_classMeta, nullptr);
  storage->setPersistent(false);
}

void kwXmlDocumentLockStorage(kwStaticMetaField* field) {
  static_assert(sizeof(std::atomic<kwMutex*>) == sizeof(kwMutex*));
  kwBindStaticStorage<kwObjectRefMetaField>(field, &kwXmlDocument::_lock, kwXmlDocument::_classMeta);
  auto* storage = dynamic_cast<kwObjectRefMetaField*>(field->_storageMetaField);
  if (storage == nullptr) return;
  storage->setMetaObject(&kwMutex::_classMeta, nullptr);
  storage->setPersistent(false);
}

// ---- Trees and their memory ----

kwXmlTree::kwXmlTree(kwMemoryPool* pool) : _pool(pool) { set_allocator(&kwXmlAllocateBlock, &kwXmlFreeBlock); }

kwXmlTree* kwXmlTreeOf(const kwXmlNode* node) {
  // Every parser document in this layer is a kwXmlTree (see xml_tree.h).
  return node != nullptr ? static_cast<kwXmlTree*>(node->document()) : nullptr;
}

kwXmlAllocationScope::kwXmlAllocationScope(const kwXmlTree* tree)
    : _previousPool(tScopePool), _previousActive(tScopeActive) {
  tScopePool = tree != nullptr ? tree->_pool : nullptr;
  tScopeActive = true;
}

kwXmlAllocationScope::~kwXmlAllocationScope() {
  tScopePool = _previousPool;
  tScopeActive = _previousActive;
}

void* kwXmlAllocateBlock(std::size_t size) {
  kwMemoryPool* pool = tScopeActive ? tScopePool : nullptr;
  const size_t total = size + sizeof(BlockHeader);
  if (total < size) throw std::bad_alloc();
  void* memory = pool != nullptr ? pool->allocateAligned(total, alignof(BlockHeader)) : std::malloc(total);
  if (memory == nullptr) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(memory);
  header->pool = pool;
  return header + 1;
}

void kwXmlFreeBlock(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  kwMemoryPool* pool = header->pool;
  if (pool != nullptr) {
    pool->free(header);
  } else {
    std::free(header);
  }
}

void kwXmlJoinTexts(kwXmlTree* tree, kwXmlNode* text) {
  if (tree == nullptr || text == nullptr || text->type() != rapidxml::node_data) return;
  kwXmlNode* parent = text->parent();
  kwXmlNode* next = text->next_sibling();
  if (parent == nullptr || next == nullptr || next->type() != rapidxml::node_data) return;
  size_t length = text->value_size();
  for (kwXmlNode* n = next; n != nullptr && n->type() == rapidxml::node_data; n = n->next_sibling()) {
    length += n->value_size();
  }
  char* joined = tree->allocate_string(nullptr, length + 1);
  size_t at = text->value_size();
  std::memcpy(joined, text->value(), at);
  while ((next = text->next_sibling()) != nullptr && next->type() == rapidxml::node_data) {
    std::memcpy(joined + at, next->value(), next->value_size());
    at += next->value_size();
    parent->remove_node(next);
  }
  joined[at] = '\0';
  // An element's own value is the text of its first text node.
  if (parent->value() == text->value()) parent->value(joined, at);
  text->value(joined, at);
}

// ---- Construction and destruction ----

kwXmlDocument::kwXmlDocument(kwMemoryPool* pool) : kwObject(pool) { createTree(pool); }

kwXmlDocument::~kwXmlDocument() { destroyTree(); }

void kwXmlDocument::userAllocateFields(bool constructing) {
  kwObject::userAllocateFields(constructing);
  if (_document != nullptr) return;
  createTree(!isNotPooled() && getPoolIndex() != 0 ? getMemoryPool() : nullptr);
}

void kwXmlDocument::userDeallocateFields() {
  destroyTree();
  kwObject::userDeallocateFields();
}

kwMemoryPool* kwXmlDocument::getDocumentPool() const {
  return _document != nullptr ? static_cast<const kwXmlTree*>(_document)->_pool : nullptr;
}

void kwXmlDocument::createTree(kwMemoryPool* pool) {
  void* memory = pool != nullptr ? pool->allocateAligned(sizeof(kwXmlTree), alignof(kwXmlTree))
                                 : std::aligned_alloc(alignof(kwXmlTree), sizeof(kwXmlTree));
  if (memory == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for a document."));
    return;
  }
  _document = new (memory) kwXmlTree(pool);
  _documentPool.store(pool, std::memory_order_relaxed);
}

void kwXmlDocument::destroyTree() {
  if (_document != nullptr) {
    auto* tree = static_cast<kwXmlTree*>(_document);
    kwMemoryPool* pool = tree->_pool;
    // The text goes with the tree (it lives in the tree's pool).
    freeText(_buffer);
    _buffer = nullptr;
    // Frees the dynamic blocks (newest first) through kwXmlFreeBlock.
    tree->clear();
    tree->~kwXmlTree();
    if (pool != nullptr) {
      pool->free(tree);
    } else {
      std::free(tree);
    }
    _document = nullptr;
  }
  freeText(_buffer);
  _buffer = nullptr;
}

void kwXmlDocument::clear() {
  if (_document != nullptr) _document->clear();
  freeText(_buffer);
  _buffer = nullptr;
}

char* kwXmlDocument::allocateText(size_t size) const {
  kwMemoryPool* pool = getDocumentPool();
  return static_cast<char*>(pool != nullptr ? pool->allocate(size) : std::malloc(size));
}

char* kwXmlDocument::reallocateText(char* text, size_t size) const {
  kwMemoryPool* pool = getDocumentPool();
  return static_cast<char*>(pool != nullptr ? pool->reallocate(text, size) : std::realloc(text, size));
}

void kwXmlDocument::freeText(char* text) const {
  if (text == nullptr) return;
  kwMemoryPool* pool = getDocumentPool();
  if (pool != nullptr) {
    pool->free(text);
  } else {
    std::free(text);
  }
}

// ---- The parse lock ----

int kwXmlDocument::createParseLock() {
  kwMutex* lock = kwMutex::create(kwGetMemoryPool(kwPoolIdStatic));
  if (lock == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: the parse lock cannot be created."));
    return 1;
  }
  kwMutex* previous = _lock.exchange(lock, std::memory_order_acq_rel);
  if (previous != nullptr) {
    previous->deactivate();
    kwObjectRelease(previous);
  }
  return 0;
}

void kwXmlDocument::destroyParseLock() {
  kwMutex* previous = _lock.exchange(nullptr, std::memory_order_acq_rel);
  if (previous != nullptr) {
    previous->deactivate();
    kwObjectRelease(previous);
  }
}

kwMutex* kwXmlDocument::getParseLock() {
  kwMutex* lock = _lock.load(std::memory_order_acquire);
  if (lock != nullptr) return lock;
  std::lock_guard<std::mutex> guard(gLockCreation);
  lock = _lock.load(std::memory_order_acquire);
  if (lock == nullptr) {
    // The system heap: a pool of the caller's frame may not outlive it.
    lock = kwMutex::create(nullptr);
    if (lock != nullptr) _lock.store(lock, std::memory_order_release);
  }
  return lock;
}

// ---- Parsing ----

namespace {

// The deepest element nesting of a text, counted the way the parser nests
// (comments, processing instructions, declarations and character data
// nest nothing; quoted attribute values are skipped), stopping as soon as
// it passes limit. The parser recurses once per level, so a text is
// measured before it is parsed.
int nestingDepth(const char* text, size_t length, int limit) {
  const char* p = text;
  const char* end = text + length;
  auto skipPast = [&](const char* marker) {
    const size_t n = std::strlen(marker);
    while (p < end && (static_cast<size_t>(end - p) < n || std::memcmp(p, marker, n) != 0)) ++p;
    p = p < end ? p + n : end;
  };
  int depth = 0;
  int deepest = 0;
  while (p < end && *p != '\0') {
    if (*p != '<') {
      ++p;
      continue;
    }
    ++p;
    if (p >= end) break;
    if (*p == '/') {
      skipPast(">");
      if (depth > 0) --depth;
    } else if (*p == '?') {
      skipPast("?>");
    } else if (*p == '!') {
      if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
        skipPast("-->");
      } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
        skipPast("]]>");
      } else {
        skipPast(">");
      }
    } else {
      char quote = 0;
      char last = 0;
      while (p < end && *p != '\0' && (quote != 0 || *p != '>')) {
        if (quote != 0) {
          if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
          quote = *p;
        }
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') last = *p;
        ++p;
      }
      if (p < end && *p == '>') ++p;
      if (last != '/') {
        ++depth;
        if (depth > deepest) deepest = depth;
        if (deepest > limit) return deepest;
      }
    }
  }
  return deepest;
}

// The parser drops what it does not keep (an XML declaration or processing
// instruction inside an element, an unknown "<!" construct) and leaves the
// text around it as two texts: they are joined into one.
void joinSplitTexts(kwXmlTree* tree, kwXmlNode* node) {
  for (kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) {
      joinSplitTexts(tree, child);
    } else {
      kwXmlJoinTexts(tree, child);
    }
  }
}

// The first element or attribute name below node that is no XML name, or
// null.
// The first text or attribute value below node with a zero character in it
// (a character reference to code 0, which XML has no character for: the
// text would end there once printed), or null.
const char* firstZeroCharacter(const kwXmlNode* node) {
  for (const kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (std::memchr(child->value(), '\0', child->value_size()) != nullptr) return child->value();
    if (child->type() != rapidxml::node_element) continue;
    for (const auto* a = child->first_attribute(); a != nullptr; a = a->next_attribute()) {
      if (std::memchr(a->value(), '\0', a->value_size()) != nullptr) return a->value();
    }
    if (const char* bad = firstZeroCharacter(child)) return bad;
  }
  return nullptr;
}

const char* firstBadName(const kwXmlNode* node) {
  for (const kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    if (!kwXmlIsName(child->name(), child->name_size())) return child->name();
    for (const auto* a = child->first_attribute(); a != nullptr; a = a->next_attribute()) {
      if (!kwXmlIsName(a->name(), a->name_size())) return a->name();
    }
    if (const char* bad = firstBadName(child)) return bad;
  }
  return nullptr;
}

}  // namespace

int kwXmlDocument::parseLocked(char* text, size_t length, const char* origin) {
  if (_document == nullptr || text == nullptr) return 1;
  kwMutex* lock = getParseLock();
  if (lock == nullptr || lock->lock(true) != 0) {
    KW_REPORT_BREAK(kwReportError("XML: the parse lock cannot be taken for %s.", origin));
    return 1;
  }
  kwXmlTree* tree = static_cast<kwXmlTree*>(_document);
  kwXmlAllocationScope scope(tree);
  int result = 1;
  tree->clear();
  if (nestingDepth(text, length, kwXmlMaxDepth) > kwXmlMaxDepth) {
    KW_REPORT_BREAK(kwReportError("XML: %s nests its elements deeper than %d levels; it is not parsed.", origin,
                                  kwXmlMaxDepth));
    lock->unlock();
    return 1;
  }
  try {
    tree->parse<kParseFlags>(text);
    joinSplitTexts(tree, tree);
    result = 0;
    // The parser takes nearly any bytes for a name; the document would not
    // print as text that reads back.
    if (const char* bad = firstBadName(tree)) {
      const long offset = bad >= text && bad < text + length ? static_cast<long>(bad - text) : -1;
      KW_REPORT_BREAK(
          kwReportError("XML: parse error in %s at byte %ld: \"%.32s\" is no element or attribute name.", origin, offset, bad));
      if (offset >= 0) text[offset] = '#';
      result = 1;
    } else if (const char* zero = firstZeroCharacter(tree)) {
      const long offset = zero >= text && zero < text + length ? static_cast<long>(zero - text) : -1;
      KW_REPORT_BREAK(kwReportError(
          "XML: parse error in %s at byte %ld: a character reference gives the character 0, which XML has not.",
          origin, offset));
      result = 1;
    }
  } catch (const rapidxml::parse_error& error) {
    char* where = error.where<char>();
    long offset = -1;
    if (where != nullptr && where >= text && where <= text + length) {
      offset = static_cast<long>(where - text);
      // The terminator stays: an error at the end marks nothing.
      if (where < text + length) *where = '#';
    }
    KW_REPORT_BREAK(kwReportError("XML: parse error in %s at byte %ld: %s.", origin, offset, error.what()));
  } catch (const std::exception& error) {
    KW_REPORT_BREAK(kwReportError("XML: could not parse %s (%zu bytes): %s.", origin, length, error.what()));
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: could not parse %s (%zu bytes).", origin, length));
  }
  // The partial tree of a failed parse points into a text that is about to
  // go or that carries the mark: nothing of it stays.
  if (result != 0) tree->clear();
  lock->unlock();
  return result;
}

int kwXmlDocument::adoptAndParse(char* text, size_t length, const char* origin) {
  // The old tree points into the old text: both go before the new parse.
  if (_document != nullptr) _document->clear();
  freeText(_buffer);
  _buffer = text;
  const int result = parseLocked(text, length, origin);
  if (result != 0) {
    freeText(_buffer);
    _buffer = nullptr;
  }
  return result;
}

int kwXmlDocument::parseInPlace(char* text, size_t length) {
  if (_document == nullptr || text == nullptr) return 1;
  _document->clear();
  freeText(_buffer);
  _buffer = nullptr;
  return parseLocked(text, length, "a text");
}

int kwXmlDocument::parse(const char* text, long long length) {
  if (_document == nullptr || text == nullptr) return 1;
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (size + 1 == 0) return 1;
  char* copy = allocateText(size + 1);
  if (copy == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for a text of %zu bytes.", size));
    return 1;
  }
  std::memcpy(copy, text, size);
  copy[size] = '\0';
  return adoptAndParse(copy, size, "a text");
}

int kwXmlDocument::readSized(uint64_t size, kwXmlReadFunction read, void* user) {
  if (_document == nullptr || read == nullptr) return 1;
  if (size >= SIZE_MAX) return 1;
  const size_t n = static_cast<size_t>(size);
  char* text = allocateText(n + 1);
  if (text == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for a file of %zu bytes.", n));
    return 1;
  }
  size_t got = 0;
  while (got < n) {
    const size_t part = read(user, text + got, n - got);
    if (part == 0 || part > n - got) break;
    got += part;
  }
  if (got != n) {
    freeText(text);
    KW_REPORT_BREAK(kwReportError("XML: read %zu of %zu bytes.", got, n));
    return 1;
  }
  text[n] = '\0';
  return adoptAndParse(text, n, "a file");
}

int kwXmlDocument::readFrom(kwXmlReadFunction read, void* user) {
  if (_document == nullptr || read == nullptr) return 1;
  size_t capacity = 4096;
  size_t used = 0;
  char* text = allocateText(capacity);
  if (text == nullptr) return 1;
  for (;;) {
    // One byte stays free for the terminator.
    if (used + 1 >= capacity) {
      char* grown = capacity <= SIZE_MAX / 2 ? reallocateText(text, capacity * 2) : nullptr;
      if (grown == nullptr) {
        freeText(text);
        KW_REPORT_BREAK(kwReportError("XML: no memory to read a document beyond %zu bytes.", used));
        return 1;
      }
      text = grown;
      capacity *= 2;
    }
    const size_t room = capacity - 1 - used;
    const size_t got = read(user, text + used, room);
    if (got == 0) break;
    used += got > room ? room : got;
  }
  text[used] = '\0';
  return adoptAndParse(text, used, "a stream");
}

// ---- Writing ----

namespace {

// True when some element holds text beside other children (elements,
// comments, character data or more text). The printer indents every child
// of such an element on a line of its own, and the blanks it adds would be
// read back as part of the text: a document that has one is printed
// without indentation, so that printing and parsing give the same document
// again. (A sole text child is printed inline.)
bool indentingChangesText(const kwXmlNode* node) {
  int children = 0;
  bool text = false;
  for (const kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    ++children;
    if (child->type() == rapidxml::node_data) text = true;
    if (child->type() == rapidxml::node_element && indentingChangesText(child)) return true;
  }
  return text && children > 1;
}

int printFlags(const kwXmlNode* document) { return indentingChangesText(document) ? rapidxml::print_no_indenting : 0; }

}  // namespace

int kwXmlDocument::writeTo(kwXmlWriteFunction write, void* user) const {
  if (_document == nullptr || write == nullptr) return 1;
  kwXmlStreamPrinter printer(write, user);
  if (!printer.isReady()) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for the output buffer."));
    return 1;
  }
  rapidxml::print(printer.begin(), *_document, printFlags(_document));
  return printer.finish();
}

size_t kwXmlDocument::print(char* buffer, size_t capacity) const {
  size_t length = 0;
  if (_document != nullptr) rapidxml::print(BoundedOutput{buffer, capacity, &length}, *_document, printFlags(_document));
  if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = '\0';
  return length;
}

// ---- The tree ----

kwXmlNode* kwXmlDocument::getFirstNode() const {
  return _document != nullptr ? kwXmlGetNextElement(_document, nullptr) : nullptr;
}

kwXmlNode* kwXmlDocument::createNode(const char* name) {
  if (_document == nullptr || name == nullptr) return nullptr;
  if (!kwXmlIsName(name)) {
    KW_REPORT_BREAK(kwReportError("XML: \"%.64s\" is no element name; the element is not made.", name));
    return nullptr;
  }
  kwXmlAllocationScope scope(static_cast<kwXmlTree*>(_document));
  try {
    return _document->allocate_node(rapidxml::node_element, _document->allocate_string(name));
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for element \"%s\".", name));
    return nullptr;
  }
}

kwXmlNode* kwXmlDocument::addNode(const char* name) {
  kwXmlNode* node = createNode(name);
  if (node != nullptr) _document->append_node(node);
  return node;
}

}  // namespace Core
