// libFuzzer target: any text as an XML document of the engine's XML layer.
// A document that parses is walked (every element's name, text and
// attributes, read as text, int and float), merged into a second document,
// edited (an attribute set, one removed, a child taken out), printed, and
// the printed text parsed again: it must parse, and printing it again must
// give the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "core/io/xml/xml_document.h"
#include "core/io/xml/xml_node.h"
#include "core/object/containers/string_ref_list.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

size_t gSum = 0;  // keeps the reads from being dropped

void walk(const kwXmlNode* node, int depth) {
  for (kwXmlNode* child = kwXmlGetNextElement(node, nullptr); child != nullptr;
       child = kwXmlGetNextElement(node, child)) {
    gSum += std::string(kwXmlGetName(child)).size() + std::string(kwXmlGetValue(child)).size();
    kwStringRefList names;
    kwXmlGetAttributeNames(child, &names);
    for (int i = 0; i < names.getCount(); ++i) {
      const char* value = kwXmlGetAttribute(child, names[i].c_str());
      gSum += value != nullptr ? std::string(value).size() : 0;
      gSum += static_cast<size_t>(kwXmlGetAttributeInt(child, names[i].c_str()));
      gSum += kwXmlGetAttributeFloat(child, names[i].c_str()) > 0.0f ? 1 : 0;
    }
    kwXmlGetAttribute(child, nullptr);
    kwXmlFindChildElement(child, kwXmlGetName(child));
    kwXmlPreviousElement(child);
    walk(child, depth + 1);
  }
}

std::string printed(const kwXmlDocument& document) {
  const size_t length = document.print(nullptr, 0);
  std::string text(length + 1, '\0');
  document.print(text.data(), text.size());
  text.resize(length);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  kwXmlDocument document;
  if (document.parse(reinterpret_cast<const char*>(data), static_cast<long long>(size)) != 0) return 0;
  walk(document.getTree(), 0);

  kwXmlNode* root = document.getFirstNode();
  if (root != nullptr) {
    kwXmlDocument merged;
    kwXmlNode* into = merged.addNode(kwXmlGetName(root));
    if (into != nullptr) {
      kwXmlMergeNode(into, root, 8);
      walk(merged.getTree(), 0);
      printed(merged);
    }
    kwXmlSetAttribute(root, "fuzzed", "1 < 2 & \"3\"");
    kwXmlRemoveAttribute(root, nullptr);
    if (kwXmlNode* child = kwXmlFirstElement(root)) kwXmlRemoveChild(root, child);
  }

  // Printing is stable: what one print gives parses, and prints the same.
  const std::string first = printed(document);
  kwXmlDocument again;
  if (again.parse(first.c_str(), static_cast<long long>(first.size())) != 0) {
    std::fprintf(stderr, "xml_fuzz: the printed document does not parse:\n%s\n", first.c_str());
    std::abort();
  }
  const std::string second = printed(again);
  if (second != first) {
    std::fprintf(stderr, "xml_fuzz: printing the printed document changes it:\n%s\n---\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
  }
  return 0;
}
