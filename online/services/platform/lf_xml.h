#pragma once

#include <cstddef>
#include <string>

#include <tinyxml.h>

namespace loamfast {

// Every XML document the online layer reads goes through here.
//
// The parser reads a terminated text and, at a UTF-8 lead byte, steps over
// the whole sequence the byte announces (up to four bytes) without looking
// for the terminator, so a document that ends inside such a sequence is
// read up to three bytes past its end: what lies there (a previous
// document's bytes, another allocation) then decides the parse. Each
// document is therefore parsed from a copy of its own: its bytes up to the
// first zero byte (later bytes are not part of a text document), followed
// by enough zero bytes for the longest step.
constexpr size_t kXmlParsePadding = 8;

// The copy a document is parsed from: at most `size` bytes of `bytes`, cut
// at the first zero byte, then kXmlParsePadding zero bytes (the string's
// length includes them).
std::string xmlParseCopy(const char* bytes, size_t size);

// Parses the document from such a copy; the result is the document's
// (document.Error() and its description). A null text parses as empty.
void parseXmlDocument(TiXmlDocument& document, const char* bytes, size_t size,
                      TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

}  // namespace loamfast
