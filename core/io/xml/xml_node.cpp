#include "core/io/xml/xml_node.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

using Tree = rapidxml::xml_document<char>;
using Attribute = rapidxml::xml_attribute<char>;

Tree* documentOf(const kwXmlNode* node, const char* operation) {
  Tree* tree = node != nullptr ? node->document() : nullptr;
  if (tree == nullptr) {
    KW_REPORT_BREAK(kwReportError("XML: %s on element \"%s\", which belongs to no document.", operation,
                                  kwXmlGetName(node)));
  }
  return tree;
}

bool isText(const kwXmlNode* node) {
  return node->type() == rapidxml::node_data || node->type() == rapidxml::node_cdata;
}

// A copy of node and everything below it, every text copied into tree.
kwXmlNode* deepCopy(Tree* tree, const kwXmlNode* node) {
  kwXmlNode* copy = tree->allocate_node(node->type(), tree->allocate_string(kwXmlGetName(node)),
                                        tree->allocate_string(kwXmlGetValue(node)));
  for (const Attribute* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
    copy->append_attribute(tree->allocate_attribute(tree->allocate_string(a->name()), tree->allocate_string(a->value())));
  }
  for (const kwXmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    copy->append_node(deepCopy(tree, child));
  }
  return copy;
}

void setAttributeIn(Tree* tree, kwXmlNode* element, const char* name, const char* text) {
  char* value = tree->allocate_string(text != nullptr ? text : "");
  Attribute* existing = element->first_attribute(name);
  if (existing != nullptr) {
    existing->value(value);
  } else {
    element->append_attribute(tree->allocate_attribute(tree->allocate_string(name), value));
  }
}

void merge(Tree* tree, kwXmlNode* destination, const kwXmlNode* source, int depth) {
  if (depth <= 0 && std::strcmp(kwXmlGetName(destination), kwXmlGetName(source)) != 0) return;
  for (const Attribute* a = source->first_attribute(); a != nullptr; a = a->next_attribute()) {
    setAttributeIn(tree, destination, a->name(), a->value());
  }
  for (const kwXmlNode* child = kwXmlGetNextElement(source, nullptr); child != nullptr;
       child = kwXmlGetNextElement(source, child)) {
    kwXmlNode* match = kwXmlFindChildElement(destination, kwXmlGetName(child));
    if (match != nullptr) {
      merge(tree, match, child, depth - 1);
    } else {
      destination->append_node(deepCopy(tree, child));
    }
  }
}

}  // namespace

kwXmlNode* kwXmlGetNextElement(const kwXmlNode* parent, const kwXmlNode* previous) {
  const kwXmlNode* node = previous != nullptr ? previous->next_sibling() : (parent != nullptr ? parent->first_node() : nullptr);
  while (node != nullptr && node->type() != rapidxml::node_element) node = node->next_sibling();
  return const_cast<kwXmlNode*>(node);
}

kwXmlNode* kwXmlFindChildElement(const kwXmlNode* parent, const char* name) {
  if (name == nullptr) return nullptr;
  for (kwXmlNode* child = kwXmlGetNextElement(parent, nullptr); child != nullptr; child = kwXmlGetNextElement(parent, child)) {
    if (std::strcmp(kwXmlGetName(child), name) == 0) return child;
  }
  return nullptr;
}

const char* kwXmlGetName(const kwXmlNode* node) { return node != nullptr ? node->name() : ""; }
const char* kwXmlGetValue(const kwXmlNode* node) { return node != nullptr ? node->value() : ""; }

const char* kwXmlGetAttribute(const kwXmlNode* node, const char* name) {
  if (node == nullptr || name == nullptr) return nullptr;
  const Attribute* a = node->first_attribute(name);
  return a != nullptr ? a->value() : nullptr;
}

int kwXmlSetAttribute(kwXmlNode* element, const char* name, const char* text) {
  if (element == nullptr || name == nullptr) return 1;
  Tree* tree = documentOf(element, "setting an attribute");
  if (tree == nullptr) return 1;
  try {
    setAttributeIn(tree, element, name, text);
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for attribute \"%s\".", name));
    return 1;
  }
}

int kwXmlSetAttributeInt(kwXmlNode* element, const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return kwXmlSetAttribute(element, name, text);
}

int kwXmlSetValue(kwXmlNode* element, const char* text) {
  if (element == nullptr) return 1;
  Tree* tree = documentOf(element, "setting a value");
  if (tree == nullptr) return 1;
  try {
    char* value = tree->allocate_string(text != nullptr ? text : "");
    // The printer writes text child nodes rather than the element's value
    // once it has children: replace the text children by one that carries
    // the new value.
    bool otherChildren = false;
    for (kwXmlNode* child = element->first_node(); child != nullptr;) {
      kwXmlNode* next = child->next_sibling();
      if (isText(child)) {
        element->remove_node(child);
      } else {
        otherChildren = true;
      }
      child = next;
    }
    element->value(value);
    if (otherChildren && value[0] != '\0') {
      element->prepend_node(tree->allocate_node(rapidxml::node_data, nullptr, value));
    }
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory for the value of \"%s\".", kwXmlGetName(element)));
    return 1;
  }
}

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
    if (names->append(a->name()) == 0) ++appended;
  }
  return appended;
}

int kwXmlMergeNode(kwXmlNode* destination, const kwXmlNode* source, int depth) {
  if (destination == nullptr || source == nullptr) return 1;
  Tree* tree = documentOf(destination, "merging");
  if (tree == nullptr) return 1;
  try {
    merge(tree, destination, source, depth);
    return 0;
  } catch (...) {
    KW_REPORT_BREAK(kwReportError("XML: no memory to merge into \"%s\".", kwXmlGetName(destination)));
    return 1;
  }
}

}  // namespace Core
