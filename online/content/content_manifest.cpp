#include "online/content/content_manifest.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <strings.h>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/platform/lf_xml.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {
namespace {

lfContentManifestSettings gSettings;

using Handler = std::function<bool(TiXmlElement*)>;

// Visits the node and its following sibling elements. A handled node ends
// a stopping walk; otherwise (and after every node of a continuing walk)
// the node's child elements are walked, stopping, with the same handler.
void walk(TiXmlNode* start, const Handler& handler, bool stopWhenHandled) {
  for (TiXmlNode* node = start; node; node = node->NextSiblingElement()) {
    TiXmlElement* element = node->ToElement();
    bool handled = element && handler(element);
    if (handled && stopWhenHandled) return;
    if (TiXmlElement* child = node->FirstChildElement()) walk(child, handler, true);
  }
}

bool named(const TiXmlElement* element, const char* name) { return std::strcmp(element->Value(), name) == 0; }

const char* textAttribute(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  return text ? text : "";
}

// An integer as a decimal scan ("%d") reads it: leading white space, a
// sign and the digits, a long value narrowed to 32 bits; 0 when absent or
// not a number.
int32_t integerAttribute(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  if (!text) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return 0;
  return static_cast<int32_t>(value);
}

// A size in bytes: the leading decimal digits, 0 when there are none; a
// value past 64 bits stays at the largest one.
uint64_t sizeAttribute(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    uint32_t digit = uint32_t(*text - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

// "true", "yes", "1" and "false", "no", "0" in any letter case; false
// with found unset for any other text.
bool booleanAttribute(const TiXmlElement* element, const char* name, bool* found) {
  *found = false;
  const char* text = element->Attribute(name);
  if (!text) return false;
  for (const char* yes : {"true", "yes", "1"}) {
    if (strcasecmp(text, yes) == 0) return *found = true;
  }
  for (const char* no : {"false", "no", "0"}) {
    if (strcasecmp(text, no) == 0) {
      *found = true;
      return false;
    }
  }
  return false;
}

uint32_t policyOf(const char* text) {
  if (std::strlen(text) < 2) return LF_CONTENT_POLICY_NOT_SPECIFIED;
  if (std::strcmp(text, "not-specified") == 0) return LF_CONTENT_POLICY_NOT_SPECIFIED;
  if (std::strcmp(text, "required") == 0) return LF_CONTENT_POLICY_REQUIRED;
  if (std::strcmp(text, "lazy") == 0) return LF_CONTENT_POLICY_LAZY;
  if (std::strcmp(text, "on-demand") == 0) return LF_CONTENT_POLICY_ON_DEMAND;
  return LF_CONTENT_POLICY_NOT_SPECIFIED;
}

// Whether the elements of the text nest no deeper than the limit. The
// scan is rough (a '<' in a comment counts), so it errs towards refusing.
bool nestingWithin(const char* bytes, uint64_t length, uint32_t limit) {
  uint32_t depth = 0;
  for (uint64_t i = 0; i < length; ++i) {
    if (bytes[i] != '<' || i + 1 >= length) continue;
    char next = bytes[i + 1];
    if (next == '/') {
      if (depth) --depth;
      continue;
    }
    if (next == '!' || next == '?') continue;
    // Find the tag's end outside quotes: "/>" closes it at once.
    char quote = 0;
    uint64_t j = i + 1;
    for (; j < length; ++j) {
      char c = bytes[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    bool empty = j < length && bytes[j - 1] == '/';
    if (!empty && ++depth > limit) return false;
    i = j;
  }
  return true;
}

struct Walker {
  lfKeyValueStore& store;
  const char* manifestName;
  uint32_t rows = 0;
  uint32_t refused = 0;

  bool readGroup(TiXmlElement* group) {
    if (!named(group, "content_group")) return false;
    uint32_t policy = policyOf(textAttribute(group, "download_policy"));
    const char* groupName = textAttribute(group, "name");
    int32_t groupPriority = integerAttribute(group, "group_priority");
    for (TiXmlElement* file = group->FirstChildElement(); file; file = file->NextSiblingElement()) {
      if (!named(file, "file")) continue;
      int32_t priority = integerAttribute(file, "priority");
      const char* fileId = textAttribute(file, "name");
      const char* remote = file->GetText() ? file->GetText() : "";
      uint64_t size = sizeAttribute(file, "size");
      if (!*fileId) {
        NH_LOG_WARNING("loamfast", "Content manifest %s: a file of group \"%s\" has no name; the group ends there.",
                       manifestName, groupName);
        break;
      }
      if (store.putManifestEntry(manifestName, fileId, groupName, remote, policy, size, priority, groupPriority) !=
          0) {
        ++refused;
        NH_LOG_WARNING("loamfast", "Content manifest %s: the file %s could not be stored; the group ends there.",
                       manifestName, fileId);
        break;
      }
      ++rows;
    }
    return true;
  }

  bool readPlatform(TiXmlElement* platform) {
    if (!named(platform, "platform")) return false;
    bool found = false;
    bool ios = booleanAttribute(platform, "ios", &found);
    if (!ios) {
      NH_LOG_INFO("loamfast", "Content manifest %s lists no files for this device.", manifestName);
      return true;
    }
    if (TiXmlElement* first = platform->FirstChildElement()) {
      walk(first, [this](TiXmlElement* e) { return readGroup(e); }, false);
    }
    return true;
  }

  bool readManifest(TiXmlElement* manifest) {
    if (!named(manifest, "manifest")) return false;
    if (manifest->Parent() == nullptr || manifest->Parent()->ToDocument() == nullptr) return true;
    double version = 0;
    if (manifest->QueryDoubleAttribute("formatVersion", &version) != TIXML_SUCCESS || float(version) != 1.0f) {
      NH_LOG_WARNING("loamfast", "Content manifest %s has an unknown format version \"%s\".", manifestName,
                     textAttribute(manifest, "formatVersion"));
      return true;
    }
    walk(manifest, [this](TiXmlElement* e) { return readPlatform(e); }, true);
    return true;
  }
};

}  // namespace

void lfSetContentManifestSettings(const lfContentManifestSettings& settings) { gSettings = settings; }
const lfContentManifestSettings& lfGetContentManifestSettings() { return gSettings; }

bool lfParseContentManifestBytes(lfKeyValueStore& store, const char* manifestName, const char* bytes, uint64_t length,
                                 uint32_t* rowsAdded) {
  if (rowsAdded) *rowsAdded = 0;
  if (!manifestName || !bytes) return false;
  if (!nestingWithin(bytes, length, gSettings.maxNesting)) {
    NH_LOG_WARNING("loamfast", "Content manifest %s nests its elements too deeply; it is not read.", manifestName);
    return false;
  }
  TiXmlDocument document;
  parseXmlDocument(document, bytes, size_t(length), TIXML_ENCODING_UTF8);
  if (document.Error()) {
    NH_LOG_WARNING("loamfast", "Content manifest %s is not well-formed XML (%s, line %d); it is not read.",
                   manifestName, document.ErrorDesc(), document.ErrorRow());
    return false;
  }
  Walker walker{store, manifestName};
  bool batched = store.beginManifestBatch() == 0;
  walk(&document, [&walker](TiXmlElement* e) { return walker.readManifest(e); }, true);
  if (batched && store.endManifestBatch() != 0) {
    NH_LOG_WARNING("loamfast", "Content manifest %s: its rows could not be committed.", manifestName);
    walker.rows = 0;
  }
  if (rowsAdded) *rowsAdded = walker.rows;
  return true;
}

bool lfParseContentManifest(lfKeyValueStore& store, const char* manifestName, const char* path, uint32_t* rowsAdded) {
  if (rowsAdded) *rowsAdded = 0;
  if (!manifestName || !path || !*path) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) {
    NH_LOG_WARNING("loamfast", "Content manifest %s: no file at %s.", manifestName, path);
    return false;
  }
  if (fseeko(file.get(), 0, SEEK_END) != 0) return false;
  off_t size = ftello(file.get());
  if (size <= 0) {
    NH_LOG_WARNING("loamfast", "Content manifest %s is empty.", manifestName);
    return false;
  }
  if (uint64_t(size) > gSettings.maxManifestBytes) {
    NH_LOG_WARNING("loamfast", "Content manifest %s has %lld bytes, more than the %llu allowed; it is not read.",
                   manifestName, static_cast<long long>(size),
                   static_cast<unsigned long long>(gSettings.maxManifestBytes));
    return false;
  }
  std::string bytes(size_t(size), '\0');
  if (fseeko(file.get(), 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    NH_LOG_WARNING("loamfast", "Content manifest %s could not be read.", manifestName);
    return false;
  }
  return lfParseContentManifestBytes(store, manifestName, bytes.data(), bytes.size(), rowsAdded);
}

int32_t lfContentDeploymentTaskParseManifest::update() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (!store) {
    NH_LOG_WARNING("loamfast", "Content manifest %s: there is no store to read it into.",
                   _manifestName.getBuffer());
    _completed = false;
    return 1;
  }
  _completed = lfParseContentManifest(*store, _manifestName.getBuffer(), _manifestPath.getBuffer());
  return 1;
}

}  // namespace loamfast
