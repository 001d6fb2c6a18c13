#include "online/services/config/title_config.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/services/platform/lf_xml.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

namespace {

lfConfigLimits gLimits;

using Handler = std::function<bool(TiXmlNode*)>;

// Walks a node and its following siblings depth first. A handled node ends
// the walk of its level (unless it is the exempt starting node); a node not
// handled is descended into, as a walk of its own, before the next sibling.
void walk(TiXmlNode* start, const Handler& handler, bool exemptStart) {
  for (TiXmlNode* node = start; node; node = node->NextSibling()) {
    if (handler(node)) {
      if (node == start && exemptStart) continue;
      return;
    }
    walk(node->FirstChild(), handler, false);
  }
}

TiXmlElement* elementNamed(TiXmlNode* node, const char* name) {
  TiXmlElement* element = node ? node->ToElement() : nullptr;
  if (!element || std::strcmp(element->Value(), name) != 0) return nullptr;
  return element;
}

bool hasAttributes(TiXmlElement* element) { return element->FirstAttribute() != nullptr; }

int32_t intAttribute(TiXmlElement* element, const char* name) {
  int32_t value = 0;
  if (!readConfigInt(element->Attribute(name), &value)) value = 0;
  return value;
}

void storeConfigText(const char* key, const char* value) {
  if (!value) return;
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) store->setString(key, value, LF_STORAGE_CONFIG);
}

}  // namespace

void setConfigLimits(const lfConfigLimits& limits) { gLimits = limits; }
const lfConfigLimits& getConfigLimits() { return gLimits; }

bool readConfigBool(const char* text, bool* out) {
  if (!text) return false;
  if (!std::strcmp(text, "true") || !std::strcmp(text, "yes") || !std::strcmp(text, "1")) {
    *out = true;
    return true;
  }
  if (!std::strcmp(text, "false") || !std::strcmp(text, "no") || !std::strcmp(text, "0")) {
    *out = false;
    return true;
  }
  return false;
}

bool readConfigInt(const char* text, int32_t* out) {
  return text && std::sscanf(text, "%d", out) == 1;
}

bool readConfigFloat(const char* text, float* out) {
  return text && std::sscanf(text, "%f", out) == 1;
}

uint32_t measureXmlDepth(const char* text, uint32_t length) {
  uint32_t depth = 0;
  uint32_t deepest = 0;
  const char* p = text;
  const char* end = text + length;
  auto skipPast = [&](const char* marker) {
    const size_t n = std::strlen(marker);
    while (p < end && !(size_t(end - p) >= n && std::memcmp(p, marker, n) == 0)) ++p;
    p = p < end ? p + n : end;
  };
  while (p < end) {
    if (*p != '<') {
      ++p;
      continue;
    }
    if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
      skipPast("-->");
    } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
      skipPast("]]>");
    } else if (end - p >= 2 && (p[1] == '?' || p[1] == '!')) {
      skipPast(">");
    } else if (end - p >= 2 && p[1] == '/') {
      if (depth) --depth;
      skipPast(">");
    } else {
      char quote = 0;
      char last = 0;
      ++p;
      while (p < end && (quote || *p != '>')) {
        if (quote) {
          if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
          quote = *p;
        }
        if (!std::isspace(static_cast<unsigned char>(*p))) last = *p;
        ++p;
      }
      if (p < end) ++p;
      if (last != '/') {
        ++depth;
        if (depth > deepest) deepest = depth;
      }
    }
  }
  return deepest;
}

// ---- Title configuration ----------------------------------------------------

lfTitleConfig::lfTitleConfig() = default;

lfTitleConfig::~lfTitleConfig() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  }
  forgetPending();
}

void lfTitleConfig::configure(uint32_t titleId, const char* titleName) {
  if (titleId == 0 || !titleName || !titleName[0]) return;
  _titleId = titleId;
  _titleName = titleName;
  if (lfNetworkContext* context = lfNetworkContext::get()) {
    context->getDispatcher().addHandler(this);
    _registered = true;
  }
}

void lfTitleConfig::reset() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
    _registered = false;
  }
  forgetPending();
  _loaded = false;
  _refused = false;
  _titleName = "";
  _titleId = 0;
  _tierLobbies.clear();
}

lfNetworkLSGData* lfTitleConfig::getLsgByTier(const char* tier) const {
  nhReference<lfNetworkLSGData> found;
  if (!tier || !_tierLobbies.get(nhString(tier), found)) return nullptr;
  return found.get();
}

void lfTitleConfig::postFinished() {
  lfNetworkEventGeneric* event = nhNew<lfNetworkEventGeneric>();
  if (!event) return;
  event->_code = 2;
  postNetworkEvent(event, this);
}

bool lfTitleConfig::readDocument(const char* bytes, uint32_t size) {
  _tierLobbies.clear();
  _loamfastId = 0;
  _minimumVersion = 0;
  if (!bytes || size > gLimits.maxFileBytes) {
    NH_LOG_WARNING("loamfast", "The title configuration is larger than %u bytes and was not read.",
                   unsigned(gLimits.maxFileBytes));
    return false;
  }
  if (measureXmlDepth(bytes, size) > gLimits.maxDepth) {
    NH_LOG_WARNING("loamfast", "The title configuration is nested too deeply and was not read.");
    return false;
  }
  TiXmlDocument document;
  parseXmlDocument(document, bytes, size);
  if (document.Error()) {
    NH_LOG_WARNING("loamfast", "The title configuration does not parse: %s", document.ErrorDesc());
    return false;
  }
  bool configRead = false;
  walk(document.FirstChild(),
       [this, &configRead](TiXmlNode* node) {
         const bool read = readConfigElement(elementNamed(node, "config"));
         configRead |= read;
         return read;
       },
       false);
  if (!configRead) {
    // A document without its config element (cut short inside a comment,
    // or some other file) names nothing of the title.
    NH_LOG_WARNING("loamfast", "The title configuration holds no config element and was not read.");
    _tierLobbies.clear();
    return false;
  }
  return true;
}

bool lfTitleConfig::readConfigElement(TiXmlElement* config) {
  if (!config || !hasAttributes(config)) return false;
  float version = 0.0f;
  if (!readConfigFloat(config->Attribute("version"), &version)) version = 0.0f;
  float stored = 0.0f;
  const int32_t storedResult = getConfigVersion(&stored);
  if (storedResult != 0 || stored != version) {
    if (storedResult == 0) {
      if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) store->deleteAll(LF_STORAGE_CONFIG);
    }
    setConfigVersion(version);
  }
  if (version != 1.0f) return true;

  _loamfastId = intAttribute(config, "loamfastId");
  int32_t major = 0, minor = 0, patch = 0;
  getOsVersionNumbers(&major, &minor, &patch);
  char names[3][32];
  std::snprintf(names[0], sizeof(names[0]), "%s%d.%d.%d", "minLoamfastVersion-iOS", major, minor, patch);
  std::snprintf(names[1], sizeof(names[1]), "%s%d.%d", "minLoamfastVersion-iOS", major, minor);
  std::snprintf(names[2], sizeof(names[2]), "%s%d", "minLoamfastVersion-iOS", major);
  const char* candidates[4] = {names[0], names[1], names[2], "minLoamfastVersion"};
  _minimumVersion = 0;
  for (const char* name : candidates) {
    const int32_t value = intAttribute(config, name);
    if (value != 0) {
      _minimumVersion = value;
      break;
    }
  }
  if (intAttribute(config, "sslOverride") == 1) postLoamfastEvent(35, this, 0);
  walk(config,
       [this](TiXmlNode* node) {
         TiXmlElement* platform = elementNamed(node, "platform");
         if (!platform || !hasAttributes(platform)) return false;
         readPlatform(platform);
         return true;
       },
       false);
  return true;
}

void lfTitleConfig::readPlatform(TiXmlElement* platform) {
  bool enabled = false;
  if (!readConfigBool(platform->Attribute("ios"), &enabled) || !enabled) return;
  TiXmlNode* first = platform->FirstChild();
  walk(first, [this](TiXmlNode* node) { return readLsg(elementNamed(node, "lsg")); }, true);
  walk(first,
       [](TiXmlNode* node) {
         TiXmlElement* flurry = elementNamed(node, "flurry");
         if (!flurry || !hasAttributes(flurry)) return false;
         storeConfigText("flurryId", flurry->Attribute("key"));
         return true;
       },
       false);
  walk(first,
       [](TiXmlNode* node) {
         TiXmlElement* swrve = elementNamed(node, "swrve");
         if (!swrve) return false;
         if (hasAttributes(swrve)) {
           storeConfigText("swrveId", swrve->Attribute("id"));
           storeConfigText("swrveKey", swrve->Attribute("key"));
           storeConfigText("swrveAnalyticsUrl", swrve->Attribute("analyticsUrl"));
           storeConfigText("swrveABUrl", swrve->Attribute("abUrl"));
         }
         return true;
       },
       false);
}

bool lfTitleConfig::readLsg(TiXmlElement* lsg) {
  if (!lsg || !hasAttributes(lsg)) return false;
  const int32_t id = intAttribute(lsg, "id");
  const int32_t port = intAttribute(lsg, "port");
  if (id == 0 || port == 0) return false;
  nhReference<lfNetworkLSGData> data(nhNew<lfNetworkLSGData>());
  if (!data) return false;
  data->_titleId = uint32_t(id);
  data->_port = uint32_t(port);
  for (TiXmlNode* child = lsg->FirstChild(); child; child = child->NextSibling()) {
    TiXmlElement* url = elementNamed(child, "url");
    if (!url) return false;
    const char* host = url->GetText();
    const char* environmentText = url->Attribute("environment");
    const char* type = url->Attribute("type");
    if (!host || !host[0] || !environmentText || !type) return false;
    uint32_t environment;
    if (!std::strcmp(environmentText, "dev")) {
      environment = 0;
    } else if (!std::strcmp(environmentText, "cert")) {
      environment = 1;
    } else if (!std::strcmp(environmentText, "live")) {
      environment = 2;
    } else {
      return false;
    }
    if (!std::strcmp(type, "auth")) {
      data->setAuthHost(host, environment);
    } else if (!std::strcmp(type, "lsg")) {
      data->setLobbyHost(host, environment);
    } else {
      return false;
    }
  }
  const char* key = lsg->Attribute("key");
  _tierLobbies.put(nhString(key ? key : ""), data);  // an existing key keeps its first description
  return true;
}

void lfTitleConfig::forgetPending() {
  if (!_pending) return;
  _pending->_callbackUserData = nullptr;  // its callback no longer reaches this object
  _pending->cancel();
  _pending = nullptr;
}

void lfTitleConfig::handleEvent(lfNetworkEvent* event) {
  if (_loaded || !event || event->_type != LF_EVENT_LSG_STATUS || _pending) return;
  auto* status = static_cast<lfNetworkEventLSGStatusUpdate*>(event);
  if (status->_titleId != _titleId || status->_status != 7) return;
  lfNetworkServiceLSG* service = getLSGService();
  lfNetworkLSGConnection* connection = service ? service->getUserLsgConnection(status->_userId, _titleId, true) : nullptr;
  if (!connection) return;
  nhString fileName = _titleName + ".xml";
  auto* list = nhNew<lfNetworkTaskListAllStoragePublisherFiles>(fileName, &_fileInfo, 1, &lfTitleConfig::onListed, this);
  if (!list) return;
  _pending = list;
  connection->addTask(list);
}

void lfTitleConfig::onListed(lfNetworkTask* task) {
  auto* self = static_cast<lfTitleConfig*>(task->_callbackUserData);
  if (!self) return;
  self->_pending = nullptr;
  auto* list = static_cast<lfNetworkTaskListAllStoragePublisherFiles*>(task);
  if (task->_cancelled) return;
  if (!task->getCompletedSuccessfully()) {
    self->postFinished();
    return;
  }
  if (list->getResultCount() == 0 || self->_fileInfo.fileSize == 0 || !list->_lsgConnection) return;
  if (self->_fileInfo.fileSize > gLimits.maxFileBytes) {
    NH_LOG_WARNING("loamfast", "The title configuration of %u bytes is over the size limit.",
                   unsigned(self->_fileInfo.fileSize));
    self->_loaded = true;
    self->_refused = true;
    self->postFinished();
    return;
  }
  auto* get = nhNew<lfNetworkTaskGetStoragePublisherFile>(nhString(self->_fileInfo.fileName), self->_fileInfo.fileSize,
                                                          &lfTitleConfig::onDownloaded, self);
  if (!get || !get->getBytes()) {
    nhDelete(get);
    return;
  }
  self->_pending = get;
  list->_lsgConnection->addTask(get);
}

void lfTitleConfig::onDownloaded(lfNetworkTask* task) {
  auto* self = static_cast<lfTitleConfig*>(task->_callbackUserData);
  if (!self) return;
  self->_pending = nullptr;
  auto* get = static_cast<lfNetworkTaskGetStoragePublisherFile*>(task);
  if (!task->_cancelled && task->getCompletedSuccessfully()) {
    self->_refused = !self->readDocument(get->getBytes(), get->getReceivedLength());
    self->_loaded = true;
    self->postFinished();
  }
}

// ---- Certificate override -------------------------------------------------------

lfCertificateOverride::lfCertificateOverride() = default;

lfCertificateOverride::~lfCertificateOverride() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  }
  forgetPending();
}

void lfCertificateOverride::forgetPending() {
  if (!_pending) return;
  _pending->_callbackUserData = nullptr;
  _pending->cancel();
  _pending = nullptr;
}

void lfCertificateOverride::configure(uint32_t titleId) {
  _titleId = titleId;
  const nhString documents(getDocumentsDirectory());
  _slotFiles[0] = documents + "0." + "dlcerts.bin";
  _slotFiles[1] = documents + "1." + "dlcerts.bin";
  const bool exists0 = lfFileExists(_slotFiles[0]);
  const bool exists1 = lfFileExists(_slotFiles[1]);
  _inForce = exists0 || exists1;
  if (exists0 && exists1) {
    int32_t stored = 0;
    lfKeyValueStore* store = lfKeyValueStore::getInstance();
    if (store && store->getInt("DownloadedCertFileIndex", &stored, LF_STORAGE_ANALYTICS) == 0 &&
        (stored == 0 || stored == 1)) {
      _currentSlot = uint32_t(stored);
    }
  } else if (exists0 || exists1) {
    _currentSlot = exists0 ? 0 : 1;
  }
  if (lfNetworkContext* context = lfNetworkContext::get(); context && !_registered) {
    context->getDispatcher().addHandler(this);
    _registered = true;
  }
}

void lfCertificateOverride::reset() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
    _registered = false;
  }
  forgetPending();
  _inForce = false;
  _titleId = 0;
}

bool lfCertificateOverride::isPemCertificates(const char* text, uint32_t size) {
  static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static const char kEnd[] = "-----END CERTIFICATE-----";
  const std::string body(text, size);
  size_t at = 0;
  int count = 0;
  for (;;) {
    while (at < body.size() && std::isspace(static_cast<unsigned char>(body[at]))) ++at;
    if (at == body.size()) return count > 0;
    if (body.compare(at, sizeof(kBegin) - 1, kBegin) != 0) return false;
    at += sizeof(kBegin) - 1;
    const size_t end = body.find(kEnd, at);
    if (end == std::string::npos) return false;
    for (size_t i = at; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(body[i]);
      if (!(std::isalnum(c) || c == '+' || c == '/' || c == '=' || std::isspace(c))) return false;
    }
    at = end + sizeof(kEnd) - 1;
    ++count;
  }
}

bool lfCertificateOverride::parsesAsCertificates(const char* text, uint32_t size) {
  BIO* bio = BIO_new_mem_buf(text, int(size));
  if (!bio) return false;
  int count = 0;
  bool ok = true;
  while (ok && count < 1000) {
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!certificate) break;
    X509_free(certificate);
    ++count;
  }
  BIO_free(bio);
  ERR_clear_error();  // the read that ends the loop leaves its error behind
  // Every block must have been read.
  int blocks = 0;
  const std::string body(text, size);
  for (size_t at = body.find("-----BEGIN"); at != std::string::npos; at = body.find("-----BEGIN", at + 1)) ++blocks;
  return ok && count > 0 && count == blocks;
}

bool lfCertificateOverride::storeDownloaded(const char* bytes, uint32_t size) {
  // Every block must be a certificate: one that is not would spoil the
  // bundle it joins.
  if (!bytes || size > gLimits.maxFileBytes || !isPemCertificates(bytes, size) ||
      !parsesAsCertificates(bytes, size)) {
    NH_LOG_WARNING("loamfast", "The downloaded certificate file was refused.");
    return false;
  }
  if (_slotFiles[0].getLength() == 0) return false;
  const uint32_t target = _currentSlot ^ 1u;
  const int32_t handle = lfFileOpen(_slotFiles[target], LF_FILE_WRITE | LF_FILE_TRUNCATE | LF_FILE_ABSOLUTE);
  if (handle == kLfNoFileHandle) return false;
  const uint32_t written = lfFileWrite(handle, size, bytes);
  lfFileClose(handle);
  if (written != size) return false;
  _inForce = true;
  _currentSlot = target;
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    store->setInt("DownloadedCertFileIndex", int32_t(_currentSlot), LF_STORAGE_ANALYTICS);
  }
  return true;
}

const char* lfCertificateOverride::getFileInForce() const {
  if (!_inForce || !gLimits.allowCertificateOverride) return "";
  return _slotFiles[_currentSlot];
}

void lfCertificateOverride::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST || static_cast<lfLoamfastEvent*>(event)->_code != 35) return;
  if (_pending) return;
  lfNetworkServiceLSG* service = getLSGService();
  auto* loamfastEvent = static_cast<lfLoamfastEvent*>(event);
  lfNetworkLSGConnection* connection =
      service ? service->getUserLsgConnection(loamfastEvent->_userId, _titleId, true) : nullptr;
  if (!connection) return;
  auto* list = nhNew<lfNetworkTaskListAllStoragePublisherFiles>(nhString("dlcerts.bin"), &_fileInfo, 1,
                                                               &lfCertificateOverride::onListed, this);
  if (!list) return;
  _pending = list;
  connection->addTask(list);
}

void lfCertificateOverride::onListed(lfNetworkTask* task) {
  auto* self = static_cast<lfCertificateOverride*>(task->_callbackUserData);
  if (!self) return;
  self->_pending = nullptr;
  auto* list = static_cast<lfNetworkTaskListAllStoragePublisherFiles*>(task);
  if (!task->getCompletedSuccessfully() || list->getResultCount() == 0 || self->_fileInfo.fileSize == 0) return;
  if (self->_fileInfo.fileSize > gLimits.maxFileBytes || !list->_lsgConnection) return;
  auto* get = nhNew<lfNetworkTaskGetStoragePublisherFile>(nhString(self->_fileInfo.fileName), self->_fileInfo.fileSize,
                                                          &lfCertificateOverride::onDownloaded, self);
  if (!get || !get->getBytes()) {
    nhDelete(get);
    return;
  }
  self->_pending = get;
  list->_lsgConnection->addTask(get);
}

void lfCertificateOverride::onDownloaded(lfNetworkTask* task) {
  auto* self = static_cast<lfCertificateOverride*>(task->_callbackUserData);
  if (!self) return;
  self->_pending = nullptr;
  auto* get = static_cast<lfNetworkTaskGetStoragePublisherFile*>(task);
  if (task->getCompletedSuccessfully()) self->storeDownloaded(get->getBytes(), get->getReceivedLength());
}

}  // namespace loamfast
