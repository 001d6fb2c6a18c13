/*
 * Walks and edits the element nodes of a rapidxml tree in place. Operations that need new memory
 * first find the tree, then open a kwXmlAllocationScope on it so that the parser takes its blocks
 * from that tree's pool. The helpers in the unnamed namespace let std::bad_alloc pass, and the
 * public functions catch it while the scope is open. Unlinked nodes and replaced texts are not
 * freed one by one: rapidxml releases a pool only as a whole.
 */
#include "core/io/xml/xml_node.h"

#include <cstring>
#include <new>

#include "core/io/xml/xml_tree.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/kind_layout.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/value_text.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

using Attribute = rapidxml::xml_attribute<char>;

// Without a tree there is no pool to copy texts into, so callers check the result before they open
// a scope and return 1 on null.
kwXmlTree* documentOf(const kwXmlNode* node, const char* operation) {
  kwXmlTree* tree = kwXmlTreeOf(node);
  if (tree == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: %s on element \"%s\", which belongs to no document.", operation,
                                  kwXmlGetName(node)));
  }
  return tree;
}

bool isText(const kwXmlNode* node) {
  return node->type() == rapidxml::node_data || node->type() == rapidxml::node_cdata;
}

// The attribute whose name has exactly the bytes of name; a null name
// stands for the first attribute.
Attribute* findAttribute(const kwXmlNode* node, const char* name) {
  if (node == nullptr) return nullptr;
  Attribute* a = node->first_attribute();
  if (name == nullptr) return a;
  const size_t length = std::strlen(name);
  for (; a != nullptr; a = a->next_attribute()) {
    // Sizes are compared first, so "id" does not match "id2" and memcmp stays within both names.
    if (a->name_size() == length && std::memcmp(a->name(), name, length) == 0) return a;
  }
  return nullptr;
}

bool sameName(const kwXmlNode* a, const kwXmlNode* b) {
  return a->name_size() == b->name_size() && std::memcmp(a->name(), b->name(), a->name_size()) == 0;
}

// The first child element of parent with the name of like.
kwXmlNode* findElementLike(const kwXmlNode* parent, const kwXmlNode* like) {
  for (kwXmlNode* child = kwXmlFirstElement(parent); child != nullptr; child = kwXmlGetNextElement(parent, child)) {
    if (sameName(child, like)) return child;
  }
  return nullptr;
}

// A copy of text (with its terminator) in the tree's pool.
char* copyText(kwXmlTree* tree, const char* text, size_t length) {
  // A null source only reserves the bytes. The size is at least 1 here; rapidxml would take 0 as a
  // request to measure the source.
  char* copy = tree->allocate_string(nullptr, length + 1);
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The copies are made before anything is linked or replaced, so a throw leaves the element as it
// was, and text may point at the very value being replaced. Both texts are read up to their
// terminator; a null text is stored as "".
void setAttributeIn(kwXmlTree* tree, kwXmlNode* element, const char* name, const char* text) {
  char* value = tree->allocate_string(text != nullptr ? text : "");
  Attribute* existing = findAttribute(element, name);
  if (existing != nullptr) {
    existing->value(value);
  } else {
    element->append_attribute(tree->allocate_attribute(tree->allocate_string(name), value));
  }
}

// Each pointer changes only once its copy exists, so a throw midway leaves nodes with either the
// old or the new text. Recursion goes as deep as the elements nest.
void copyStrings(kwXmlTree* tree, kwXmlNode* node) {
  node->name(copyText(tree, node->name(), node->name_size()), node->name_size());
  node->value(copyText(tree, node->value(), node->value_size()), node->value_size());
  for (Attribute* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
    a->name(copyText(tree, a->name(), a->name_size()), a->name_size());
    a->value(copyText(tree, a->value(), a->value_size()), a->value_size());
  }
  for (kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) copyStrings(tree, child);
}

// The recursive calls pass pairs already matched by name, so the name test can stop only the first
// call; depth does not limit how far down the merge goes. Text of a matched source element is not
// carried over.
void merge(kwXmlTree* tree, kwXmlNode* destination, const kwXmlNode* source, int depth) {
  if (depth <= 0 && !sameName(destination, source)) return;
  for (const Attribute* a = source->first_attribute(); a != nullptr; a = a->next_attribute()) {
    setAttributeIn(tree, destination, a->name(), a->value());
  }
  for (const kwXmlNode* child = kwXmlFirstElement(source); child != nullptr; child = kwXmlGetNextElement(source, child)) {
    // The search includes children appended earlier in this loop. Merging <a x="1"/><a x="2"/>
    // into an element without an "a" appends the first, then merges the second into that copy,
    // leaving one "a" with x="2".
    kwXmlNode* match = findElementLike(destination, child);
    if (match != nullptr) {
      merge(tree, match, child, depth - 1);
    } else {
      kwXmlNode* copy = tree->clone_node(child);
      // clone_node duplicates the nodes but still points at the source's texts. They are copied
      // before the clone is linked, so a throw leaves no half-copied child in the destination.
      copyStrings(tree, copy);
      destination->append_node(copy);
    }
  }
}

}  // namespace

kwXmlNode* kwXmlFirstElement(const kwXmlNode* node) { return kwXmlGetNextElement(node, nullptr); }

kwXmlNode* kwXmlPreviousElement(const kwXmlNode* node) {
  const kwXmlNode* previous = node != nullptr ? node->previous_sibling() : nullptr;
  while (previous != nullptr && previous->type() != rapidxml::node_element) previous = previous->previous_sibling();
  return const_cast<kwXmlNode*>(previous);
}

kwXmlNode* kwXmlGetNextElement(const kwXmlNode* parent, const kwXmlNode* previous) {
  // parent counts only when previous is null. previous must still be linked, since its sibling
  // link moves the walk on; a loop that removes nodes has to fetch the next one first.
  const kwXmlNode* node = previous != nullptr ? previous->next_sibling() : (parent != nullptr ? parent->first_node() : nullptr);
  while (node != nullptr && node->type() != rapidxml::node_element) node = node->next_sibling();
  return const_cast<kwXmlNode*>(node);
}

kwXmlNode* kwXmlFindChildElement(const kwXmlNode* parent, const char* name) {
  // Unlike in the attribute lookup, a null name matches nothing here.
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  for (kwXmlNode* child = kwXmlFirstElement(parent); child != nullptr; child = kwXmlGetNextElement(parent, child)) {
    if (child->name_size() == length && std::memcmp(child->name(), name, length) == 0) return child;
  }
  return nullptr;
}

const char* kwXmlGetName(const kwXmlNode* node) { return node != nullptr ? node->name() : ""; }
const char* kwXmlGetValue(const kwXmlNode* node) { return node != nullptr ? node->value() : ""; }

const char* kwXmlGetAttribute(const kwXmlNode* node, const char* name) {
  const Attribute* a = findAttribute(node, name);
  return a != nullptr ? a->value() : nullptr;
}

int kwXmlGetAttributeInt(const kwXmlNode* node, const char* name) {
  // The result 0 can also be a stored "0"; kwXmlGetAttribute tells a missing attribute apart by
  // its null.
  int32_t value = 0;
  if (const char* text = kwXmlGetAttribute(node, name)) kwIntLayout.parse(&value, text);
  return value;
}

float kwXmlGetAttributeFloat(const kwXmlNode* node, const char* name) {
  float value = 0.0f;
  if (const char* text = kwXmlGetAttribute(node, name)) kwFloatLayout.parse(&value, text);
  return value;
}

void kwXmlRemoveChild(kwXmlNode* parent, kwXmlNode* child) {
  if (parent == nullptr || child == nullptr || child->parent() != parent) return;
  // Read before the removal unlinks child. With "ab", <x/>, "cd", taking out <x/> leaves two
  // neighbouring texts, which become "abcd" below.
  kwXmlNode* before = child->previous_sibling();
  parent->remove_node(child);
  // The texts on either side become one text.
  kwXmlTree* tree = kwXmlTreeOf(parent);
  if (before == nullptr || tree == nullptr) return;
  kwXmlAllocationScope scope(tree);
  try {
    kwXmlJoinTexts(tree, before);
  } catch (const std::bad_alloc&) {
    // Left as two texts: they still print as the one text.
  }
}

void kwXmlRemoveChildren(kwXmlNode* element) {
  // Only the child links go; the element's own value stays.
  if (element != nullptr) element->remove_all_nodes();
}

bool kwXmlIsName(const char* name, size_t length) {
  if (name == nullptr || length == 0) return false;
  const auto startsName = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  };
  // Bytes are read as unsigned, since a signed char could never reach 0x80. "x-1" passes, while
  // "1x" and "a b" do not.
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  if (!startsName(p[0])) return false;
  for (size_t i = 1; i < length; ++i) {
    if (!startsName(p[i]) && !(p[i] >= '0' && p[i] <= '9') && p[i] != '-' && p[i] != '.') return false;
  }
  return true;
}

bool kwXmlIsName(const char* name) { return name != nullptr && kwXmlIsName(name, std::strlen(name)); }

int kwXmlSetAttribute(kwXmlNode* element, const char* name, const char* text) {
  if (element == nullptr || name == nullptr) return 1;
  if (!kwXmlIsName(name)) {
    KW_REPORT_BREAK(kwReportError("XML: \"%.64s\" is no attribute name; the attribute is not set.", name));
    return 1;
  }
  kwXmlTree* tree = documentOf(element, "setting an attribute");
  if (tree == nullptr) return 1;
  kwXmlAllocationScope scope(tree);
  try {
    setAttributeIn(tree, element, name, text);
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for attribute \"%s\".", name));
    return 1;
  }
}

int kwXmlSetAttributeInt(kwXmlNode* element, const char* name, int value) {
  char text[64];
  kwPrintInteger(text, sizeof text, value);
  return kwXmlSetAttribute(element, name, text);
}

int kwXmlSetAttributeFloat(kwXmlNode* element, const char* name, float value) {
  // The longest finite float takes 47 characters (sign, 39 digits, point, six decimals), so it
  // fits with its terminator.
  char text[64];
  kwPrintFixed(text, sizeof text, value, 6);
  return kwXmlSetAttribute(element, name, text);
}

void kwXmlRemoveAttribute(kwXmlNode* element, const char* name) {
  if (Attribute* a = findAttribute(element, name)) element->remove_attribute(a);
}

int kwXmlSetValue(kwXmlNode* element, const char* text) {
  if (element == nullptr) return 1;
  kwXmlTree* tree = documentOf(element, "setting a value");
  if (tree == nullptr) return 1;
  kwXmlAllocationScope scope(tree);
  try {
    char* value = tree->allocate_string(text != nullptr ? text : "");
    // The printer writes text child nodes rather than the element's value
    // once it has children: replace the text children by one that carries
    // the new value.
    bool otherChildren = false;
    for (kwXmlNode* child = element->first_node(); child != nullptr;) {
      // Fetched first, because remove_node takes child out of the sibling chain.
      kwXmlNode* next = child->next_sibling();
      if (isText(child)) {
        element->remove_node(child);
      } else {
        otherChildren = true;
      }
      child = next;
    }
    element->value(value);
    // Setting "z" on <a>x<b/>y</a> gives <a>z<b/></a>: the new text goes in front of the remaining
    // children. An empty value needs no text node.
    if (otherChildren && value[0] != '\0') {
      element->prepend_node(tree->allocate_node(rapidxml::node_data, nullptr, value));
    }
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for the value of \"%s\".", kwXmlGetName(element)));
    return 1;
  }
}

// This only links and copies nothing, so child's node and texts must live as long as parent's
// tree.
int kwXmlAppendNode(kwXmlNode* parent, kwXmlNode* child) {
  if (parent == nullptr || child == nullptr || child->parent() != nullptr || child->type() == rapidxml::node_document) {
    return 1;
  }
  parent->append_node(child);
  return 0;
}

int kwXmlGetAttributeNames(const kwXmlNode* element, kwStringRefList* names) {
  if (element == nullptr || names == nullptr) return 0;
  int appended = 0;
  for (const Attribute* a = element->first_attribute(); a != nullptr; a = a->next_attribute()) {
    // A name the list does not take is left out of the count, and the loop goes on.
    if (names->append(a->name()) == 0) ++appended;
  }
  return appended;
}

int kwXmlMergeNode(kwXmlNode* destination, const kwXmlNode* source, int depth) {
  if (destination == nullptr || source == nullptr) return 1;
  kwXmlTree* tree = documentOf(destination, "merging");
  if (tree == nullptr) return 1;
  kwXmlAllocationScope scope(tree);
  try {
    // Nothing is rolled back on failure: attributes and children merged so far stay.
    merge(tree, destination, source, depth);
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory to merge into \"%s\".", kwXmlGetName(destination)));
    return 1;
  }
}

int kwXmlCopyStrings(rapidxml::memory_pool<char>* pool, kwXmlNode* node) {
  if (pool == nullptr || node == nullptr) return 1;
  // Every tree pool of the layer is the pool part of a kwXmlTree.
  kwXmlTree* tree = static_cast<kwXmlTree*>(static_cast<rapidxml::xml_document<char>*>(pool));
  kwXmlAllocationScope scope(tree);
  try {
    copyStrings(tree, node);
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory to copy the texts of \"%s\".", kwXmlGetName(node)));
    return 1;
  }
}

}  // namespace Core
