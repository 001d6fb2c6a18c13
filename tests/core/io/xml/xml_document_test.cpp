#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/io/xml/xml_document.h"
#include "core/object/containers/string_ref_list.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

std::string printed(const kwXmlDocument& document) {
  char buffer[2048];
  document.print(buffer, sizeof buffer);
  return buffer;
}

TEST(XmlDocument, MalformedTextGivesFailureAndAnEmptyDocument) {
  const char* cases[] = {"<a><b></a>", "<a x='1></a>", "<a", "<a></a><", "<a x='1' x/>", "<!-- open"};
  for (const char* text : cases) {
    kwXmlDocument document;
    ASSERT_EQ(document.parse("<old/>"), 0);
    EXPECT_EQ(document.parse(text), 1) << text;
    EXPECT_EQ(document.getFirstNode(), nullptr) << text;
  }
  kwXmlDocument document;
  EXPECT_EQ(document.parse(""), 0);  // an empty document is no error
  EXPECT_EQ(document.getFirstNode(), nullptr);
  EXPECT_EQ(document.parse("<ok/>"), 0);  // usable again after a failure
}

TEST(XmlDocument, CommentsAreSkippedAndAttributesKeepDocumentOrder) {
  kwXmlDocument document;
  ASSERT_EQ(document.parse("<!--head--><root z='1' a='2' m='3'><!--x--><first/>text<!--y--><second/></root>"), 0);
  kwXmlNode* root = document.getFirstNode();
  EXPECT_STREQ(kwXmlGetName(root), "root");
  kwXmlNode* first = kwXmlGetNextElement(root, nullptr);
  kwXmlNode* second = kwXmlGetNextElement(root, first);
  EXPECT_STREQ(kwXmlGetName(first), "first");
  EXPECT_STREQ(kwXmlGetName(second), "second");
  EXPECT_EQ(kwXmlGetNextElement(root, second), nullptr);
  EXPECT_STREQ(kwXmlGetAttribute(root, "a"), "2");
  EXPECT_EQ(kwXmlGetAttribute(root, "A"), nullptr);  // case-sensitive

  kwTestStringPoolScope strings;
  TrackingTestPool pool;
  kwStringRefList names(&pool);
  EXPECT_EQ(kwXmlGetAttributeNames(root, &names), 3);
  ASSERT_EQ(names.getCount(), 3);
  EXPECT_STREQ(names[0].c_str(), "z");
  EXPECT_STREQ(names[1].c_str(), "a");
  EXPECT_STREQ(names[2].c_str(), "m");
  EXPECT_EQ(kwXmlGetAttributeNames(first, &names), 0);
}

TEST(XmlDocument, SettersCopyTheirTextsAndReplaceExistingAttributes) {
  kwXmlDocument document;
  kwXmlNode* root = document.addNode("root");
  char name[8] = "key";
  char text[8] = "one";
  ASSERT_EQ(kwXmlSetAttribute(root, name, text), 0);
  std::strcpy(text, "xxx");  // the document holds its own copies
  std::strcpy(name, "yyy");
  EXPECT_STREQ(kwXmlGetAttribute(root, "key"), "one");
  kwXmlSetAttributeInt(root, "key", -12);
  kwXmlSetAttribute(root, "other", "a<\"&");
  kwXmlNode* child = document.createNode("child");
  EXPECT_EQ(kwXmlSetAttribute(child, "early", "1"), 1);  // not in a document yet
  ASSERT_EQ(kwXmlAppendNode(root, child), 0);
  EXPECT_EQ(kwXmlAppendNode(root, child), 1);  // already has a parent
  kwXmlSetValue(child, "v1");
  kwXmlSetValue(child, "v2");
  EXPECT_STREQ(kwXmlGetValue(child), "v2");
  EXPECT_EQ(printed(document), "<root key=\"-12\" other='a&lt;\"&amp;'>\n\t<child>v2</child>\n</root>\n\n");

  kwXmlDocument again;
  ASSERT_EQ(again.parse(printed(document).c_str()), 0);
  EXPECT_STREQ(kwXmlGetAttribute(again.getFirstNode(), "other"), "a<\"&");
  kwXmlNode* parsedChild = kwXmlGetNextElement(again.getFirstNode(), nullptr);
  kwXmlSetValue(parsedChild, "v3");  // replaces the parsed text node too
  EXPECT_NE(printed(again).find("<child>v3</child>"), std::string::npos);
}

TEST(XmlDocument, MergeAddsAttributesMergesSameNamedChildrenAndCopiesTheRest) {
  kwXmlDocument destination;
  ASSERT_EQ(destination.parse("<Core a='1'><Gfx w='1'/><Gfx w='2'/></Core>"), 0);
  {
    auto source = std::make_unique<kwXmlDocument>();
    ASSERT_EQ(source->parse("<Settings a='9' b='2'><Gfx h='5'><Deep x='1'/></Gfx><Audio on='1'><!--c--></Audio></Settings>"), 0);
    // Depth 0 with different root names: nothing.
    ASSERT_EQ(kwXmlMergeNode(destination.getFirstNode(), source->getFirstNode(), 0), 0);
    EXPECT_EQ(kwXmlGetAttribute(destination.getFirstNode(), "b"), nullptr);
    ASSERT_EQ(kwXmlMergeNode(destination.getFirstNode(), source->getFirstNode(), 1), 0);
  }  // the source is gone: the copies must not point into it
  kwXmlNode* root = destination.getFirstNode();
  EXPECT_STREQ(kwXmlGetAttribute(root, "a"), "9");
  EXPECT_STREQ(kwXmlGetAttribute(root, "b"), "2");
  kwXmlNode* gfx = kwXmlFindChildElement(root, "Gfx");
  EXPECT_STREQ(kwXmlGetAttribute(gfx, "h"), "5");  // into the first Gfx only
  EXPECT_EQ(kwXmlGetAttribute(kwXmlGetNextElement(root, gfx), "h"), nullptr);
  EXPECT_NE(kwXmlFindChildElement(gfx, "Deep"), nullptr);
  kwXmlNode* audio = kwXmlFindChildElement(root, "Audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_STREQ(kwXmlGetAttribute(audio, "on"), "1");
  EXPECT_NE(printed(destination).find("<!--c-->"), std::string::npos);
}

TEST(XmlDocument, ReadsEverythingTheReaderGives) {
  struct Source {
    std::string text;
    size_t at = 0;
  } source{"<big>" + std::string(10000, ' ') + "<x/></big>"};
  auto read = [](void* user, void* buffer, size_t size) -> size_t {
    auto* s = static_cast<Source*>(user);
    size_t n = s->text.size() - s->at;
    if (n > size) n = size;
    if (n > 7) n = 7;  // short reads
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return n;
  };
  kwXmlDocument document;
  ASSERT_EQ(document.readFrom(read, &source), 0);
  EXPECT_NE(kwXmlFindChildElement(document.getFirstNode(), "x"), nullptr);
}

}  // namespace
