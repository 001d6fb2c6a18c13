#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "core/io/xml/xml_document.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/threads/mutex.h"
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

// The parser recurses per level: deep texts are refused before parsing,
// whatever their nesting is made of; self-closed elements, comments and
// character data nest nothing.
TEST(XmlDocument, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](int levels, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  struct Case {
    std::string text;
    int result;
  };
  const Case cases[] = {
      {nested(kwXmlMaxDepth, "<a>", "</a>"), 0},
      {nested(kwXmlMaxDepth + 1, "<a>", "</a>"), 1},
      {nested(100000, "<a>", "</a>"), 1},
      {nested(kwXmlMaxDepth + 1, "<a x='>' y=\"/>\">", "</a>"), 1},
      {"<r>" + nested(1000, "<b/>", "") + "</r>", 0},
      {"<r>" + nested(1000, "<!-- <c> -->", "") + "<![CDATA[" + nested(1000, "<d>", "") + "]]></r>", 0},
      {nested(kwXmlMaxDepth, "<a >", "</a >"), 0},
  };
  for (const Case& c : cases) {
    kwXmlDocument document;
    EXPECT_EQ(document.parse(c.text.c_str()), c.result) << c.text.substr(0, 40);
    if (c.result != 0) {
      EXPECT_EQ(document.getFirstNode(), nullptr);
    }
  }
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

TEST(XmlDocument, ParseErrorMarksTheErrorPositionInTheText) {
  struct Case {
    const char* text;
    size_t mark;  // where the '#' is; npos when the error is at the terminator
  };
  const Case cases[] = {
      {"<a x=1/>", 5},
      {"<a b='1' 9/>", 10},  // attribute 9 without "="
      {"<r><a x=='1'/></r>", 8},
      {"<a><!-- x --><b/>?</a", std::string::npos},  // ends inside a tag: the terminator stays
      {"<a><b></a>", std::string::npos},             // closing names are not checked: unclosed <a>
      {"<a/><", std::string::npos},
  };
  for (const Case& c : cases) {
    std::string text(c.text);
    kwXmlDocument document;
    EXPECT_EQ(document.parseInPlace(text.data(), text.size()), 1) << c.text;
    EXPECT_EQ(document.getFirstNode(), nullptr) << c.text;
    EXPECT_EQ(text.c_str()[text.size()], '\0') << c.text;
    // The parser writes terminators into the text as it goes: look for the
    // mark over the whole byte range.
    EXPECT_EQ(text.find('#'), c.mark) << c.text;
  }
  std::string good = "<ok a='1'/>";
  kwXmlDocument document;
  ASSERT_EQ(document.parseInPlace(good.data(), good.size()), 0);
  EXPECT_STREQ(kwXmlGetAttribute(document.getFirstNode(), "a"), "1");
  EXPECT_EQ(document.getBuffer(), nullptr);  // the caller keeps the text
}

TEST(XmlDocument, AttributeAccessIsExactAndTyped) {
  kwXmlDocument document;
  ASSERT_EQ(document.parse("<e ab='x' a='' i=' -12x' f='2.5e1' bad='q' big='99999999999'/>"), 0);
  kwXmlNode* e = document.getFirstNode();
  EXPECT_STREQ(kwXmlGetAttribute(e, nullptr), "x");  // null name: the first attribute
  EXPECT_STREQ(kwXmlGetAttribute(e, "a"), "");       // not a prefix of "ab"; no value
  EXPECT_EQ(kwXmlGetAttribute(e, "abc"), nullptr);
  EXPECT_EQ(kwXmlGetAttributeInt(e, "i"), -12);
  EXPECT_EQ(kwXmlGetAttributeInt(e, "bad"), 0);
  EXPECT_EQ(kwXmlGetAttributeInt(e, "none"), 0);
  EXPECT_FLOAT_EQ(kwXmlGetAttributeFloat(e, "f"), 25.0f);
  EXPECT_FLOAT_EQ(kwXmlGetAttributeFloat(e, "none"), 0.0f);

  ASSERT_EQ(kwXmlSetAttributeFloat(e, "f", 1.5f), 0);
  EXPECT_STREQ(kwXmlGetAttribute(e, "f"), "1.500000");
  kwXmlSetAttributeFloat(e, "g", -0.0000004f);
  EXPECT_STREQ(kwXmlGetAttribute(e, "g"), "-0.000000");

  kwXmlRemoveAttribute(e, "a");
  kwXmlRemoveAttribute(e, "missing");
  kwXmlRemoveAttribute(e, nullptr);  // the first: "ab"
  EXPECT_EQ(kwXmlGetAttribute(e, "a"), nullptr);
  EXPECT_EQ(kwXmlGetAttribute(e, "ab"), nullptr);
  EXPECT_STREQ(kwXmlGetAttribute(e, nullptr), " -12x");
}

TEST(XmlDocument, ElementWalksSkipCommentsAndText) {
  kwXmlDocument document;
  ASSERT_EQ(document.parse("<r><!--c0-->t<a/><!--c1--><b/>u<!--c2--></r>"), 0);
  kwXmlNode* r = document.getFirstNode();
  kwXmlNode* a = kwXmlFirstElement(r);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(kwXmlGetName(a), "a");
  kwXmlNode* b = kwXmlGetNextElement(r, a);
  EXPECT_STREQ(kwXmlGetName(b), "b");
  EXPECT_EQ(kwXmlPreviousElement(b), a);
  EXPECT_EQ(kwXmlPreviousElement(a), nullptr);
  EXPECT_EQ(kwXmlFirstElement(a), nullptr);
  // Comments survive a print and a second parse.
  const std::string text = printed(document);
  EXPECT_NE(text.find("<!--c1-->"), std::string::npos);
  EXPECT_NE(text.find("<!--c2-->"), std::string::npos);
}

TEST(XmlDocument, MergeDepthDecidesWhetherDifferentRootsMerge) {
  struct Case {
    const char* destination;
    const char* source;
    int depth;
    bool merged;
  };
  const Case cases[] = {
      {"<A/>", "<B x='1'/>", 0, false},
      {"<A/>", "<B x='1'/>", -3, false},
      {"<A/>", "<A x='1'/>", 0, true},
      {"<A/>", "<B x='1'/>", 1, true},
      {"<Ab/>", "<A x='1'/>", 0, false},  // names compare by exact length
  };
  for (const Case& c : cases) {
    kwXmlDocument destination;
    kwXmlDocument source;
    ASSERT_EQ(destination.parse(c.destination), 0);
    ASSERT_EQ(source.parse(c.source), 0);
    ASSERT_EQ(kwXmlMergeNode(destination.getFirstNode(), source.getFirstNode(), c.depth), 0);
    EXPECT_EQ(kwXmlGetAttribute(destination.getFirstNode(), "x") != nullptr, c.merged) << c.destination << c.source << c.depth;
  }
}

TEST(XmlDocument, CopiedStringsOutliveTheSourceDocument) {
  kwXmlDocument destination;
  kwXmlNode* root = destination.addNode("root");
  auto source = std::make_unique<kwXmlDocument>();
  ASSERT_EQ(source->parse("<item name='n'>value<sub k='v'/></item>"), 0);
  kwXmlNode* copy = destination.getTree()->clone_node(source->getFirstNode());
  ASSERT_EQ(kwXmlCopyStrings(destination.getTree(), copy), 0);
  ASSERT_EQ(kwXmlAppendNode(root, copy), 0);
  source.reset();  // under ASan any text still pointing into the source would be caught below
  // (Text beside an element: printed without indentation.)
  EXPECT_EQ(printed(destination), "<root><item name=\"n\">value<sub k=\"v\"/></item></root>");
}

// A write function over a string that takes at most `room` bytes in all.
struct Sink {
  std::string text;
  size_t room = SIZE_MAX;
  int calls = 0;
  static size_t write(void* user, const void* data, size_t size) {
    auto* s = static_cast<Sink*>(user);
    ++s->calls;
    const size_t n = size < s->room ? size : s->room;
    s->text.append(static_cast<const char*>(data), n);
    s->room -= n;
    return n;
  }
};

TEST(XmlDocument, WritingReportsShortWrites) {
  kwXmlDocument document;
  kwXmlNode* root = document.addNode("root");
  for (int i = 0; i < 6000; ++i) {
    kwXmlNode* child = document.createNode("child");
    ASSERT_EQ(kwXmlAppendNode(root, child), 0);
    kwXmlSetAttributeInt(child, "index", i);
  }
  std::string expected(document.print(nullptr, 0), '\0');
  document.print(expected.data(), expected.size() + 1);
  ASSERT_GT(expected.size(), 2 * kwXmlDocument::kOutputBufferSize);

  Sink all;
  EXPECT_EQ(document.writeTo(&Sink::write, &all), 0);
  EXPECT_EQ(all.text, expected);
  EXPECT_EQ(all.calls, 3);  // two full buffers and the rest

  for (size_t room : {size_t{0}, size_t{100}, kwXmlDocument::kOutputBufferSize, expected.size() - 1}) {
    Sink full;
    full.room = room;
    EXPECT_EQ(document.writeTo(&Sink::write, &full), 1) << room;
  }
}

// A reader over a string that stops after `limit` bytes.
struct Source {
  std::string text;
  size_t at = 0;
  size_t limit = SIZE_MAX;
  static size_t read(void* user, void* buffer, size_t size) {
    auto* s = static_cast<Source*>(user);
    size_t n = std::min(s->text.size(), s->limit) - s->at;
    if (n > size) n = size;
    std::memcpy(buffer, s->text.data() + s->at, n);
    s->at += n;
    return n;
  }
};

TEST(XmlDocument, SizedReadsFailOnShortInputAndKeepNoText) {
  kwXmlDocument document;
  Source whole{"<a b='1'/>"};
  ASSERT_EQ(document.readSized(whole.text.size(), &Source::read, &whole), 0);
  ASSERT_NE(document.getBuffer(), nullptr);
  EXPECT_STREQ(kwXmlGetAttribute(document.getFirstNode(), "b"), "1");

  // A short read changes nothing: the previous tree and its text stay.
  Source cut{"<c d='2'/>", 0, 5};
  EXPECT_EQ(document.readSized(cut.text.size(), &Source::read, &cut), 1);
  EXPECT_STREQ(kwXmlGetAttribute(document.getFirstNode(), "b"), "1");

  Source broken{"<a b='1'>"};
  EXPECT_EQ(document.readSized(broken.text.size(), &Source::read, &broken), 1);
  EXPECT_EQ(document.getBuffer(), nullptr);
  EXPECT_EQ(document.getFirstNode(), nullptr);
}

// Enough elements to take the parser past its static block several times.
std::string bigText() {
  std::string text = "<big>";
  for (int i = 0; i < 5000; ++i) text += "<item index='" + std::to_string(i) + "' name='element'/>";
  return text + "</big>";
}

TEST(XmlDocument, EveryBlockComesFromAndGoesBackToTheDocumentsOwnPool) {
  kwTestStringPoolScope strings;
  TrackingTestPool first("First");
  auto* a = kwCreateInPool<kwXmlDocument>(&first, &first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getDocumentPool(), &first);
  EXPECT_TRUE(first.contains(a->getTree()));
  {
    TrackingTestPool second("Second");  // made after a: must not receive a's blocks
    auto* b = kwCreateInPool<kwXmlDocument>(&second, &second);
    ASSERT_NE(b, nullptr);
    const int secondBefore = second.allocations;
    const int firstBefore = first.allocations;
    ASSERT_EQ(a->parse(bigText().c_str()), 0);
    EXPECT_EQ(second.allocations, secondBefore);
    EXPECT_GT(first.allocations, firstBefore + 2);  // text and dynamic blocks
    ASSERT_EQ(b->parse(bigText().c_str()), 0);
    EXPECT_EQ(kwXmlMergeNode(b->getFirstNode(), a->getFirstNode(), 0), 0);
    kwObjectRelease(b);
    EXPECT_EQ(second.liveBlocks(), 0u);
    EXPECT_EQ(second.faults, 0);
  }
  ASSERT_EQ(a->parse("<small/>"), 0);  // a reparse frees the old blocks and text
  EXPECT_LE(first.liveBlocks(), 3u);   // the object, the tree, the text
  kwObjectRelease(a);
  EXPECT_EQ(first.liveBlocks(), 0u);
  EXPECT_EQ(first.faults, 0);
}

TEST(XmlDocument, AllocationFailureInsideTheParserGivesFailure) {
  kwTestStringPoolScope strings;
  TrackingTestPool pool;
  auto* document = kwCreateInPool<kwXmlDocument>(&pool, &pool);
  ASSERT_NE(document, nullptr);
  std::string text = bigText();
  // In place, the parser's dynamic blocks are the only allocations: refuse
  // the first.
  pool.failures = 1;
  EXPECT_EQ(document->parseInPlace(text.data(), text.size()), 1);
  EXPECT_EQ(document->getFirstNode(), nullptr);
  text = bigText();
  EXPECT_EQ(document->parseInPlace(text.data(), text.size()), 0);
  kwObjectRelease(document);
  EXPECT_EQ(pool.liveBlocks(), 0u);
  EXPECT_EQ(pool.faults, 0);
}

TEST(XmlDocument, TheParseLockIsRecursiveAndMadeOnFirstUse) {
  kwMutex* lock = kwXmlDocument::getParseLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(kwXmlDocument::getParseLock(), lock);
  ASSERT_EQ(lock->lock(true), 0);
  kwXmlDocument document;
  EXPECT_EQ(document.parse("<held/>"), 0);  // the same thread may parse while holding it
  EXPECT_EQ(lock->unlock(), 0);
  kwXmlDocument::destroyParseLock();
  EXPECT_EQ(document.parse("<again/>"), 0);  // made again on the system heap
  EXPECT_NE(kwXmlDocument::getParseLock(), nullptr);
}

// Found by fuzzing: text beside child elements gained the indentation as
// text on every print and parse; such a document now prints unindented and
// reads back the same.
TEST(XmlDocument, TextBesideChildElementsSurvivesPrintAndParse) {
  kwXmlDocument document;
  for (const char* input : {"<a>t<![CDATA[<raw>]]><b/>u<c>v</c></a>", "<a>t<!--c--></a>", "<a>\n\ne<![CDATA[x]]></a>"}) {
    ASSERT_EQ(document.parse(input), 0) << input;
    std::string text = printed(document);
    for (int round = 0; round < 3; ++round) {
      kwXmlDocument again;
      ASSERT_EQ(again.parse(text.c_str()), 0);
      EXPECT_EQ(printed(again), text) << input << " " << round;
      text = printed(again);
    }
  }
  ASSERT_EQ(document.parse("<a>t<b/></a>"), 0);
  EXPECT_EQ(printed(document), "<a>t<b/></a>");
  // Documents without such elements keep their indentation.
  kwXmlDocument plain;
  ASSERT_EQ(plain.parse("<a><b>v</b><c/></a>"), 0);
  EXPECT_EQ(printed(plain), "<a>\n\t<b>v</b>\n\t<c/>\n</a>\n\n");
}

// Found by fuzzing: what the parser drops inside a text (a declaration, a
// processing instruction, an unknown "<!" construct), and an element taken
// out from between two texts, left two texts side by side; they printed as
// one, so the document read back was another tree and printed otherwise.
// The texts are joined: the element's value is all of its text.
TEST(XmlDocument, TextsSideBySideBecomeOneText) {
  const struct {
    const char* input;
    const char* value;  // of the first element named a
    const char* printed;
  } cases[] = {
      {"<a>x<?xml version=\"1.0\"?>y</a>", "xy", "<a>xy</a>\n\n"},
      {"<a>x<?pi data?>y<?pi?>z</a>", "xyz", "<a>xyz</a>\n\n"},
      {"<a>x<![C \"q\">y</a>", "xy", "<a>xy</a>\n\n"},
      {"<r><a>1<?p?>2<b/>3</a></r>", "12", "<r><a>12<b/>3</a></r>"},
  };
  for (const auto& c : cases) {
    kwXmlDocument document;
    ASSERT_EQ(document.parse(c.input), 0) << c.input;
    kwXmlNode* a = std::strcmp(kwXmlGetName(document.getFirstNode()), "r") == 0
                       ? kwXmlFirstElement(document.getFirstNode())
                       : document.getFirstNode();
    EXPECT_STREQ(kwXmlGetValue(a), c.value) << c.input;
    const std::string text = printed(document);
    EXPECT_EQ(text, c.printed) << c.input;
    kwXmlDocument again;
    ASSERT_EQ(again.parse(text.c_str()), 0);
    EXPECT_EQ(printed(again), text) << c.input;
  }
  kwXmlDocument edited;
  ASSERT_EQ(edited.parse("<a>x<b/>y<!--c-->z<d/></a>"), 0);
  kwXmlNode* a = edited.getFirstNode();
  kwXmlRemoveChild(a, kwXmlFirstElement(a));
  EXPECT_STREQ(kwXmlGetValue(a), "xy");
  EXPECT_EQ(printed(edited), "<a>xy<!--c-->z<d/></a>");
  kwXmlRemoveChild(a, a->first_node()->next_sibling());  // the comment
  EXPECT_EQ(printed(edited), "<a>xyz<d/></a>");
  kwXmlRemoveChild(a, kwXmlFirstElement(a));
  EXPECT_EQ(printed(edited), "<a>xyz</a>\n\n");
  kwXmlDocument again;
  ASSERT_EQ(again.parse(printed(edited).c_str()), 0);
  EXPECT_EQ(printed(again), printed(edited));
}

// Found by fuzzing: a character reference to code 0 put a zero byte into a
// text, and the printed document ended there. XML has no such character:
// the document is refused.
TEST(XmlDocument, ACharacterReferenceToZeroIsRefused) {
  for (const char* input : {"<a>x&#0;y</a>", "<a>&#x;</a>", "<a>&#;</a>", "<a b=\"&#x0;\"/>", "<r><a>t&#x00;</a></r>"}) {
    kwXmlDocument document;
    EXPECT_EQ(document.parse(input), 1) << input;
    EXPECT_EQ(document.getFirstNode(), nullptr) << input;
  }
  kwXmlDocument document;
  ASSERT_EQ(document.parse("<a b=\"&#x41;\">&#66;&#x1F600;</a>"), 0);
  EXPECT_STREQ(kwXmlGetAttribute(document.getFirstNode(), "b"), "A");
  EXPECT_STREQ(kwXmlGetValue(document.getFirstNode()), "B\xF0\x9F\x98\x80");
}

// Found by fuzzing: a setting path with a blank in a step made an element
// named " ", and the saved registry no longer parsed. Names that would not
// read back are refused.
TEST(XmlDocument, ElementsAndAttributesAreMadeOnlyWithNamesThatReadBack) {
  for (const char* name : {"a", "_x", "ns:item", "b-2.c", "\xc3\xa9t\xc3\xa9"}) EXPECT_TRUE(kwXmlIsName(name)) << name;
  for (const char* name : {"", " ", "a b", "1a", "-a", "a>b", "a/b", "a=b", "a\"b", "a'b", "<a", "a&b", "!a", "?x"}) {
    EXPECT_FALSE(kwXmlIsName(name)) << name;
  }
  kwXmlDocument document;
  kwXmlNode* root = document.addNode("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(document.createNode("a b"), nullptr);
  EXPECT_EQ(document.addNode(" "), nullptr);
  EXPECT_EQ(kwXmlSetAttribute(root, "x y", "1"), 1);
  EXPECT_EQ(kwXmlSetAttribute(root, "ok", "1 < 2"), 0);
  kwXmlDocument again;
  EXPECT_EQ(again.parse(printed(document).c_str()), 0);
  // The parser itself takes nearly any bytes for a name; such a document is
  // refused as a parse error, the first bad name marked.
  for (const char* text : {"<<!DOCTYPE x/>", "<a><b=c/></a>", "<a 'x'=\"1\"/>", "<r><1a/></r>"}) {
    std::string copy = text;
    EXPECT_EQ(again.parseInPlace(copy.data(), copy.size()), 1) << text;
    EXPECT_EQ(again.getFirstNode(), nullptr) << text;
    EXPECT_NE(copy.find('#'), std::string::npos) << text;
  }
}

}  // namespace
