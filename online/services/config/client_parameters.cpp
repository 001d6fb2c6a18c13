/*
 * Fetches a settings file with two network tasks in turn and writes it into the key-value store.
 * An event with code 1 leads through fetch to onListed, which takes the file's name and size from
 * the listing, and then to onDownloaded, which hands the bytes to apply. _pending is the task
 * whose callback is awaited, and its user data is the link back to this object. Clearing that link
 * detaches the callback, so both callbacks test it before anything else.
 */
#include "online/services/config/client_parameters.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/title_config.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_xml.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

namespace {

const char kBaseName[] = "parameters";

bool isNamed(const TiXmlElement* element, const char* name) {
  return element && element->Value() && std::strcmp(element->Value(), name) == 0;
}

void readPlatform(TiXmlElement* platform, lfClientParameterFile* out) {
  for (TiXmlElement* param = platform->FirstChildElement("param"); param; param = param->NextSiblingElement("param")) {
    const char* name = param->Attribute("name");
    const char* type = param->Attribute("type");
    const char* text = param->GetText();
    // An element without text has a null GetText, so a param cannot store an empty string.
    if (!name || !type || !text || std::strcmp(type, "string") != 0) continue;
    out->steps.push_back({name, text, false});
  }
  // Removals are queued after this platform's params, so a name in both lists ends up removed. A
  // later platform's param can still set it again.
  for (TiXmlElement* remove = platform->FirstChildElement("removeParam"); remove;
       remove = remove->NextSiblingElement("removeParam")) {
    if (const char* name = remove->Attribute("name")) out->steps.push_back({name, std::string(), true});
  }
}

}  // namespace

lfClientParameters::~lfClientParameters() { forgetPending(); }

// The task is not cancelled, only cut off: its callback finds null user data and returns.
void lfClientParameters::forgetPending() {
  if (!_pending) return;
  _pending->_callbackUserData = nullptr;
  _pending = nullptr;
}

bool lfClientParameters::read(const char* bytes, uint32_t size, lfClientParameterFile* out) {
  if (!out) return false;
  *out = lfClientParameterFile{};
  // The result was reset above, so a refused file leaves no steps from an earlier call.
  if (!bytes) return false;
  if (size > kMaxFileBytes) {
    NH_LOG_WARNING("loamfast", "The client parameters are larger than %u bytes and were not read.",
                   unsigned(kMaxFileBytes));
    return false;
  }
  // Measured ahead of parsing because TinyXML descends into nested elements recursively, and deep
  // input would use up the stack.
  if (measureXmlDepth(bytes, size) > kMaxDepth) {
    NH_LOG_WARNING("loamfast", "The client parameters are nested too deeply and were not read.");
    return false;
  }
  TiXmlDocument document;
  parseXmlDocument(document, bytes, size);
  if (document.Error()) {
    NH_LOG_WARNING("loamfast", "The client parameters do not parse: %s", document.ErrorDesc());
    return false;
  }
  TiXmlElement* config = document.RootElement();
  if (!isNamed(config, "config")) {
    NH_LOG_WARNING("loamfast", "The client parameters have no config element.");
    return false;
  }
  // A missing or unreadable version counts as 0.
  if (!readConfigFloat(config->Attribute("version"), &out->version)) out->version = 0.0f;
  for (TiXmlElement* platform = config->FirstChildElement("platform"); platform;
       platform = platform->NextSiblingElement("platform")) {
    bool ios = false;
    // A platform without a readable, true "ios" attribute is skipped whole.
    if (!readConfigBool(platform->Attribute("ios"), &ios) || !ios) continue;
    readPlatform(platform, out);
  }
  return true;
}

bool lfClientParameters::apply(const char* bytes, uint32_t size) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  lfClientParameterFile file;
  // The whole file is read before the store is touched, so a refused file changes nothing.
  if (!store || !read(bytes, size, &file)) return false;
  float stored = 0.0f;
  const bool hadVersion = store->getFloat("parameters_version", &stored, LF_STORAGE_PERSISTENT) == 0;
  // Any difference counts, a lower version too. With 1.0 stored, a file of version 2.0 clears the
  // remote variables; with no version stored, the variables stay and 2.0 is only recorded. The
  // clearing has to come before the steps, or it would wipe what they store.
  if (!hadVersion || stored != file.version) {
    if (hadVersion) store->deleteAll(LF_STORAGE_REMOTE_VARIABLE);
    store->setFloat("parameters_version", file.version, LF_STORAGE_PERSISTENT);
  }
  for (const lfClientParameterFile::Step& step : file.steps) {
    if (step.remove) store->removeKey(step.name.c_str(), LF_STORAGE_REMOTE_VARIABLE);
    else store->setString(step.name.c_str(), step.value.c_str(), LF_STORAGE_REMOTE_VARIABLE);
  }
  return true;
}

void lfClientParameters::postFinished() {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = 4;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  // The event carries user id 0 when there is no player monitor.
  event->_userId = monitor ? monitor->getUserId(0) : 0;
  postNetworkEvent(event, nullptr);
}

void lfClientParameters::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfastEvent = static_cast<lfLoamfastEvent*>(event);
  if (loamfastEvent->_code != 1) return;
  nhString version;
  if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
    store->getStringValue("app_version", version, LF_STORAGE_PERSISTENT);
  }
  // Version 1.2.0 gives "parameters-1.2.0.xml". Without a store the version stays empty, and the
  // unversioned name remains as the fallback in onListed.
  nhString name = nhString(kBaseName) + "-" + version + ".xml";
  fetch(name, loamfastEvent->_userId);
}

void lfClientParameters::fetch(const nhString& fileName, uint64_t userId) {
  lfNetworkServiceLSG* service = getLSGService();
  // A title id of 0 means that no title lobby is set, so no connection is looked up and the
  // attempt ends with the event.
  lfNetworkLSGConnection* connection =
      service && _titleId ? service->getUserLsgConnection(userId, _titleId, true) : nullptr;
  if (!connection) {
    postFinished();
    return;
  }
  // An earlier request is cut off first, so its late callback cannot clear the new _pending.
  forgetPending();
  // There is room for one result, written into _fileInfo, which onListed reads.
  auto* list = nhNew<lfNetworkTaskListAllStoragePublisherFiles>(fileName, &_fileInfo, 1,
                                                                &lfClientParameters::onListed, this);
  if (!list) return;
  _requested = fileName;
  _pending = list;
  connection->addTask(list);
}

void lfClientParameters::onListed(lfNetworkTask* task) {
  auto* self = static_cast<lfClientParameters*>(task->_callbackUserData);
  if (!self) return;
  // Cleared before any further step, so that a fetch started from here does not write to the
  // finished task through forgetPending.
  self->_pending = nullptr;
  if (task->_cancelled) return;
  auto* list = static_cast<lfNetworkTaskListAllStoragePublisherFiles*>(task);
  lfNetworkLSGConnection* connection = list->_lsgConnection;
  if (task->getCompletedSuccessfully() && list->getResultCount() == 1 && connection) {
    const uint32_t size = self->_fileInfo.fileSize;
    if (size == 0) return;
    // The listed size is tested before a buffer of that size is requested; read applies the same
    // limit to the bytes received.
    if (size > kMaxFileBytes) {
      NH_LOG_WARNING("loamfast", "The client parameters of %u bytes are over the size limit.", unsigned(size));
      postFinished();
      return;
    }
    auto* get = nhNew<lfNetworkTaskGetStoragePublisherFile>(nhString(self->_fileInfo.fileName), size,
                                                            &lfClientParameters::onDownloaded, self);
    if (!get || !get->getBytes()) {
      // The task was not queued yet, so it is deleted here.
      if (get) nhDelete(get);
      postFinished();
      return;
    }
    self->_pending = get;
    connection->addTask(get);
    return;
  }
  const nhString versioned = self->_requested;
  const nhString unversioned = nhString(kBaseName) + ".xml";
  // The fallback runs only when the listing ended without a time-out or error code. Comparing the
  // names stops the repetition: once "parameters.xml" itself is not found, the names are equal and
  // the attempt ends.
  if (!task->_timedOut && task->_errorCode == 0 && connection && std::strcmp(versioned.getBuffer(), unversioned.getBuffer()) != 0) {
    self->fetch(unversioned, connection->_userId);
    return;
  }
  postFinished();
}

void lfClientParameters::onDownloaded(lfNetworkTask* task) {
  auto* self = static_cast<lfClientParameters*>(task->_callbackUserData);
  if (!self) return;
  self->_pending = nullptr;
  auto* get = static_cast<lfNetworkTaskGetStoragePublisherFile*>(task);
  if (task->_cancelled || !task->getCompletedSuccessfully()) return;
  apply(get->getBytes(), get->getReceivedLength());
  // Posted whatever apply returned: the event marks the end of the attempt, not its success.
  postFinished();
}

}  // namespace loamfast
