// The online layer's XML documents are parsed from copies of their own,
// padded past their end: the parser steps over a whole UTF-8 sequence at a
// lead byte, so a document ending inside one is read past its terminator.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/platform/lf_xml.h"

using namespace loamfast;

namespace {

// Two pages, the second unreadable: bytes placed at the end of the first
// are followed by memory that faults when read.
class GuardedPage {
 public:
  GuardedPage() {
    _page = size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * _page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    _base = map == MAP_FAILED ? nullptr : static_cast<char*>(map);
    if (_base) mprotect(_base + _page, _page, PROT_NONE);
  }
  ~GuardedPage() {
    if (_base) munmap(_base, 2 * _page);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  bool ok() const { return _base != nullptr; }
  // The bytes copied so that their last one is the last readable byte.
  const char* place(const std::string& bytes) {
    char* at = _base + _page - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  size_t _page = 0;
  char* _base = nullptr;
};

// Documents that end inside a UTF-8 sequence, where the parser steps over
// what the lead byte announces: in text, in a quoted attribute value, in a
// comment, in character data and after the declaration.
struct Ending {
  const char* what;
  std::string text;
};
std::vector<Ending> endings() {
  return {
      {"text, lead of 2", "<a>x\xC3"},
      {"text, lead of 3", "<a>x\xE2\x82"},
      {"text, lead of 4", "<a>\xF0"},
      {"attribute, lead of 4", "<a b=\"\xF0"},
      {"attribute, single quotes", "<a b='x\xF0\x9F"},
      {"comment", "<a><!-- \xF0"},
      {"character data", "<a><![CDATA[\xE2"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xF0"},
      {"byte order mark", "\xEF\xBB\xBF<a>\xF0"},
  };
}

}  // namespace

TEST(XmlDocument, TheCopyIsCutAtItsFirstZeroAndPadded) {
  const std::string copy = xmlParseCopy("<a/>\0<b/>", 9);
  EXPECT_EQ(copy, std::string("<a/>") + std::string(kXmlParsePadding, '\0'));
  EXPECT_EQ(xmlParseCopy(nullptr, 5), std::string(kXmlParsePadding, '\0'));
  EXPECT_EQ(xmlParseCopy("<a/>", 2), std::string("<a") + std::string(kXmlParsePadding, '\0'));

  TiXmlDocument document;
  parseXmlDocument(document, "<a x=\"1\"/>", 10);
  ASSERT_FALSE(document.Error());
  EXPECT_STREQ(document.FirstChildElement("a")->Attribute("x"), "1");
}

// The fault itself: the parser reads past the terminator of a document
// ending inside a sequence (here into an unreadable page).
TEST(XmlDocumentDeathTest, TheParserReadsPastAnUnpaddedEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  const char* text = page.place(std::string("<a>\xF0") + '\0');
  EXPECT_DEATH(
      {
        TiXmlDocument document;
        document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
      },
      "");
}

// The padded copy keeps every such step inside the copy, whatever follows
// it: placed right before an unreadable page, and again followed by
// markup, every ending parses to the same outcome without reading beyond.
TEST(XmlDocument, EveryEndingStaysInsideThePaddedCopy) {
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  for (const Ending& ending : endings()) {
    SCOPED_TRACE(ending.what);
    for (TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
      const std::string copy = xmlParseCopy(ending.text.data(), ending.text.size());
      TiXmlDocument guarded;
      guarded.Parse(page.place(copy), nullptr, encoding);
      const std::string followed = copy + "<b>trailing</b>";
      TiXmlDocument other;
      other.Parse(followed.c_str(), nullptr, encoding);
      EXPECT_EQ(guarded.Error(), other.Error());
      EXPECT_EQ(guarded.ErrorId(), other.ErrorId());
      TiXmlDocument through;
      parseXmlDocument(through, ending.text.data(), ending.text.size(), encoding);
      EXPECT_EQ(through.ErrorId(), guarded.ErrorId());
    }
  }
}
