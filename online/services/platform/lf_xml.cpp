/*
 * Turns raw bytes into a zero-padded string and hands that string, not the caller's buffer, to
 * TinyXML.
 */
#include "online/services/platform/lf_xml.h"

#include <cstring>

namespace loamfast {

std::string xmlParseCopy(const char* bytes, size_t size) {
  const size_t length = bytes ? strnlen(bytes, size) : 0;
  std::string copy;
  copy.reserve(length + kXmlParsePadding);
  if (length) copy.assign(bytes, length);
  // Three bytes of text give a string of length 3 + 8 = 11.
  copy.append(kXmlParsePadding, '\0');
  return copy;
}

void parseXmlDocument(TiXmlDocument& document, const char* bytes, size_t size, TiXmlEncoding encoding) {
  const std::string copy = xmlParseCopy(bytes, size);
  document.Parse(copy.data(), nullptr, encoding);
}

}  // namespace loamfast
