#pragma once

#include <rapidxml/rapidxml.hpp>

#include "core/io/xml/xml_node.h"

// Inside the XML layer: the parser document of a kwXmlDocument and the
// routing of the parser's memory blocks to the document's pool.
//
// The parser asks for further blocks through two plain functions without
// any context. Every operation of the layer that can make the parser
// allocate (parsing, creating nodes, copying texts) opens a
// kwXmlAllocationScope naming the pool of the tree it works on; the
// allocation function takes the block from the pool of the innermost scope
// of the calling thread, or from the system heap when there is none (a
// caller that drives the parser's document directly). Each block records its
// pool in a header in front of it, so the free function needs no scope.

namespace Core {

class kwMemoryPool;

// Every tree of the layer is one of these; nodes and node functions find it
// through the node's document (kwXmlTreeOf).
struct kwXmlTree : rapidxml::xml_document<char> {
  explicit kwXmlTree(kwMemoryPool* pool);

  kwMemoryPool* const _pool;  // null: the system heap
};

// The tree a node belongs to, or null for a node in no document.
kwXmlTree* kwXmlTreeOf(const kwXmlNode* node);

class kwXmlAllocationScope {
 public:
  explicit kwXmlAllocationScope(const kwXmlTree* tree);
  ~kwXmlAllocationScope();
  kwXmlAllocationScope(const kwXmlAllocationScope&) = delete;
  kwXmlAllocationScope& operator=(const kwXmlAllocationScope&) = delete;

 private:
  kwMemoryPool* _previousPool;
  bool _previousActive;
};

// The parser's allocation and free functions (installed in every tree).
// Allocation failure throws std::bad_alloc, which the layer's operations
// catch.
void* kwXmlAllocateBlock(std::size_t size);
void kwXmlFreeBlock(void* block);

// Joins the text node and the text nodes that follow it into one text, so
// that the tree is the one its printed text reads back as (two texts side by
// side print as one). Call inside an allocation scope of tree; throws
// std::bad_alloc when the joined text cannot be had.
void kwXmlJoinTexts(kwXmlTree* tree, kwXmlNode* text);

}  // namespace Core
