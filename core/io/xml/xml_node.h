#pragma once

#include <cstddef>

// Operations on the elements of an XML document (kwXmlDocument). Nodes are
// the parser's own element nodes; their names and values are texts owned by
// the document they belong to, and every text these operations store is
// copied into that document first.
//
// No exception leaves these functions: allocation failures inside the
// parser's pools are caught and reported, and the operation returns 1.

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class memory_pool;
}  // namespace rapidxml

namespace Core {

using kwXmlNode = rapidxml::xml_node<char>;
class kwStringRefList;

// The first child of node that is an element, or null.
kwXmlNode* kwXmlFirstElement(const kwXmlNode* node);
// The nearest earlier sibling of node that is an element, or null.
kwXmlNode* kwXmlPreviousElement(const kwXmlNode* node);
// The element after previous among parent's children, or parent's first
// child element when previous is null; null when there is none. Nodes that
// are not elements (comments, text) are skipped.
kwXmlNode* kwXmlGetNextElement(const kwXmlNode* parent, const kwXmlNode* previous);
// The first child element of parent named name (exact comparison), or null.
kwXmlNode* kwXmlFindChildElement(const kwXmlNode* parent, const char* name);

// True when the text can stand as an element or attribute name in a printed
// document and be read back as that name: a letter, '_', ':' or a byte of a
// multi-byte character first, then those, digits, '-' and '.'. Elements and
// attributes are made only with such names, and a parsed document with any
// other name is refused (a name with a blank, a quote or markup in it would
// print as text that no longer parses).
bool kwXmlIsName(const char* name);
bool kwXmlIsName(const char* name, size_t length);

// The node's name and value texts; the empty text when it has none (or for
// a null node).
const char* kwXmlGetName(const kwXmlNode* node);
const char* kwXmlGetValue(const kwXmlNode* node);

// The value of the node's attribute of that name (exact, case-sensitive and
// of the same length), "" for an attribute without a value, null when there
// is none. A null name means the first attribute.
const char* kwXmlGetAttribute(const kwXmlNode* node, const char* name);
// The attribute's value read by the int / float kinds' text forms; 0 when
// there is no such attribute or it holds no number.
int kwXmlGetAttributeInt(const kwXmlNode* node, const char* name);
float kwXmlGetAttributeFloat(const kwXmlNode* node, const char* name);

// Sets an attribute, replacing the value of an existing attribute of that
// name (a new one is appended, so attributes keep document order). Name and
// text are copied into the element's document. The element must already be
// part of a document tree (created nodes are appended first); 1 otherwise.
int kwXmlSetAttribute(kwXmlNode* element, const char* name, const char* text);
// The decimal text of value ("%d").
int kwXmlSetAttributeInt(kwXmlNode* element, const char* name, int value);
// Fixed notation with six decimals ("%f"), independent of the locale.
int kwXmlSetAttributeFloat(kwXmlNode* element, const char* name, float value);
// Unlinks the attribute of that name (null: the first attribute); nothing
// when there is none.
void kwXmlRemoveAttribute(kwXmlNode* element, const char* name);
// Sets the element's text content to a copy of text.
int kwXmlSetValue(kwXmlNode* element, const char* text);

// Appends child as parent's last child (child must have no parent yet).
int kwXmlAppendNode(kwXmlNode* parent, kwXmlNode* child);
// Takes child out of parent's children (nothing when it is not one).
void kwXmlRemoveChild(kwXmlNode* parent, kwXmlNode* child);
// Takes every child node out of element.
void kwXmlRemoveChildren(kwXmlNode* element);

// Appends the names of the element's attributes, in document order, as
// interned strings; returns how many it appended.
int kwXmlGetAttributeNames(const kwXmlNode* element, kwStringRefList* names);

// Merges source into destination. When depth is 0 or less and the element
// names differ, nothing happens. Otherwise every attribute of source is set
// on destination, and every child element of source is merged with depth - 1
// into the first child element of destination of the same name, or, when
// there is none, a deep copy of it (texts copied into the destination's
// document) is appended. Returns 1 when the destination's document could not
// take the copies.
int kwXmlMergeNode(kwXmlNode* destination, const kwXmlNode* source, int depth);

// Copies every name and value of node's subtree (node, its descendants and
// all their attributes) into the tree pool (the parser document of a
// kwXmlDocument) and points the nodes at the copies, so that the subtree no
// longer refers to any other text. 1 when the pool could not take them (the
// nodes copied so far keep their copies).
int kwXmlCopyStrings(rapidxml::memory_pool<char>* pool, kwXmlNode* node);

}  // namespace Core
