#include "core/io/xml/xml_document.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/runtime/text/report.h"

namespace Core {

namespace {

using Tree = rapidxml::xml_document<char>;

constexpr int kParseFlags = rapidxml::parse_comment_nodes;

// First form of the XML layer's parse lock.
std::mutex gParseLock;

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

}  // namespace

kwXmlDocument::kwXmlDocument(kwMemoryPool* pool) : kwObject(pool), _tree(new (std::nothrow) Tree()) {
  if (_tree == nullptr) KW_REPORT_BREAK(kwReportError("XML: no memory for a document."));
}

kwXmlDocument::~kwXmlDocument() { delete _tree; }

void kwXmlDocument::clear() {
  if (_tree != nullptr) _tree->clear();
}

int kwXmlDocument::parse(const char* text, long long length) {
  if (_tree == nullptr || text == nullptr) return 1;
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  std::lock_guard<std::mutex> guard(gParseLock);
  _tree->clear();
  char* copy = nullptr;
  try {
    copy = _tree->allocate_string(nullptr, size + 1);
    std::memcpy(copy, text, size);
    copy[size] = '\0';
    _tree->parse<kParseFlags>(copy);
    return 0;
  } catch (const rapidxml::parse_error& error) {
    // The offset into the copy is the offset into the caller's text.
    const char* where = error.where<char>();
    const long offset = where != nullptr && copy != nullptr ? static_cast<long>(where - copy) : -1;
    KW_REPORT_BREAK(kwReportError("XML: parse error at byte %ld: %s.", offset, error.what()));
  } catch (const std::exception& error) {
    KW_REPORT_BREAK(kwReportError("XML: could not parse a document of %zu bytes: %s.", size, error.what()));
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: could not parse a document of %zu bytes.", size));
  }
  _tree->clear();
  return 1;
}

int kwXmlDocument::readFrom(kwXmlReadFunction read, void* user) {
  if (read == nullptr) return 1;
  size_t capacity = 4096;
  size_t used = 0;
  char* text = static_cast<char*>(std::malloc(capacity));
  if (text == nullptr) return 1;
  for (;;) {
    if (used == capacity) {
      char* grown = static_cast<char*>(std::realloc(text, capacity * 2));
      if (grown == nullptr) {
        std::free(text);
        KW_REPORT_BREAK(kwReportError("XML: no memory to read a document beyond %zu bytes.", used));
        return 1;
      }
      text = grown;
      capacity *= 2;
    }
    const size_t got = read(user, text + used, capacity - used);
    if (got == 0) break;
    used += got > capacity - used ? capacity - used : got;
  }
  const int result = parse(text, static_cast<long long>(used));
  std::free(text);
  return result;
}

kwXmlNode* kwXmlDocument::getFirstNode() const {
  return _tree != nullptr ? kwXmlGetNextElement(_tree, nullptr) : nullptr;
}

kwXmlNode* kwXmlDocument::createNode(const char* name) {
  if (_tree == nullptr || name == nullptr) return nullptr;
  try {
    return _tree->allocate_node(rapidxml::node_element, _tree->allocate_string(name));
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for element \"%s\".", name));
    return nullptr;
  }
}

kwXmlNode* kwXmlDocument::addNode(const char* name) {
  kwXmlNode* node = createNode(name);
  if (node != nullptr) _tree->append_node(node);
  return node;
}

size_t kwXmlDocument::print(char* buffer, size_t capacity) const {
  size_t length = 0;
  if (_tree != nullptr) rapidxml::print(BoundedOutput{buffer, capacity, &length}, *_tree);
  if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = '\0';
  return length;
}

}  // namespace Core
