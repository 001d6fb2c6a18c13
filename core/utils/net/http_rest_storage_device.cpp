#include "core/utils/net/http_rest_storage_device.h"

#include "core/io/constructed_member.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/io/file_descriptor.h"
#include "core/io/xml/xml_document.h"
#include "core/io/xml/xml_node.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"
#include "core/utils/net/http_request.h"
#include "core/utils/net/net_buffer.h"
#include "core/utils/net/network_activation.h"

namespace Utils {

using Core::kwFileWorkItem;

namespace {

constexpr int kAddressCapacity = kwHttpRequest::kPathCapacity + kwHttpRequest::kHostCapacity + 16;
// Longest base64 line taken from a document (a line of the upload form is
// 60 characters).
constexpr size_t kBlobLineCapacity = 4096;

bool isSuccessCode(int code) { return code >= 200 && code <= 299; }

// " %d " of an element's text: a decimal number with blanks around it.
bool scanInt(const char* text, int* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

bool hasControlCharacter(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return true;
  }
  return false;
}

// Appends text to a bounded buffer; false when it does not fit (one byte is
// kept for the terminator).
bool appendText(char* buffer, size_t capacity, size_t* length, const char* text, size_t n) {
  if (n >= capacity - *length) return false;
  std::memcpy(buffer + *length, text, n);
  *length += n;
  buffer[*length] = '\0';
  return true;
}
bool appendText(char* buffer, size_t capacity, size_t* length, const char* text) {
  return appendText(buffer, capacity, length, text, std::strlen(text));
}

}  // namespace

// What the worker thread owns: the request, the held document, the encoder
// and the two buffers.
struct kwHttpRestStorageDevice::Worker {
  explicit Worker(kwHttpRestStorageDevice* owner)
      : device(owner),
        text(kwPoolOfObject(owner), kTextBufferSize),
        data(kwPoolOfObject(owner), kOptimalTransferSize) {
    encoder._lineLength = kEncoderLineLength;
    encoder._padCharacter = '$';
    request.setTimeout(owner->_requestTimeout);
  }

  bool ready() { return text.resize(kTextBufferSize) == 0 && data.resize(kOptimalTransferSize) == 0; }
  float now() const { return device->_clock != nullptr ? device->_clock() : Core::kwTimer::getCurrentTime(); }

  void serve(kwFileWorkItem* item);
  bool fetch(const char* address, Core::kwFileDescriptor* file);
  bool open(kwFileWorkItem* item, const char* address);
  bool read(kwFileWorkItem* item, const char* address);
  bool write(kwFileWorkItem* item, const char* address);
  bool decodeBlob(const char* lines, uint32_t* decoded);

  kwHttpRestStorageDevice* device;
  kwHttpRequest request;
  Core::kwXmlDocument document;
  Core::kwBinaryEncoder encoder;
  kwNetBuffer text;  // documents received and bodies sent, zero-terminated
  kwNetBuffer data;  // decoded file bytes
};

KW_REGISTER_CLASS(kwHttpRestStorageDevice, KW_FIELDS_kwHttpRestStorageDevice)

kwHttpRestStorageDevice::kwHttpRestStorageDevice() {
  _itemInQueue = Core::kwNewConstructedMember<Core::kwQueue>();
  _ioSignal = Core::kwSignal::instantiate(nullptr);
}

kwHttpRestStorageDevice::~kwHttpRestStorageDevice() {
  stopWorker();
  if (_networkActive) kwNetworkDeactivate();
  Core::kwObjectReleaseAndClear(_itemInQueue);
  Core::kwObjectReleaseAndClear(_ioSignal);
}

void kwHttpRestStorageDevice::userRelease() {
  stopWorker();
  Core::kwPhysicalStorageDevice::userRelease();
}

Core::kwStorageDevice* kwHttpRestStorageDevice::instantiate(Core::kwMemoryPool* pool) {
  return Core::kwNewStorageObject<kwHttpRestStorageDevice>(pool);
}

int kwHttpRestStorageDevice::activate() {
  if (isActive() && _asyncThread != nullptr) return 0;
  _readMediaAlignment = kReadMediaAlignment;
  _writeMediaAlignment = kWriteMediaAlignment;
  _memoryAlignment = kMemoryAlignment;
  _optimalTransferSize = kOptimalTransferSize;
  _removableMedia = false;
  if (!_networkActive) _networkActive = kwNetworkActivate() == 0;
  if (!isActive() && kwPhysicalStorageDevice::activate() != 0) return 1;
  _xmlBufferHandle = -1;
  if (_itemInQueue == nullptr) _itemInQueue = Core::kwNewConstructedMember<Core::kwQueue>();
  if (_itemInQueue == nullptr) return 1;
  if (!_itemInQueue->isActive()) {
    _itemInQueue->setCapacity(kQueueCapacity);
    if (_itemInQueue->activate() != 0) return 1;
  }
  if (_ioSignal == nullptr) _ioSignal = Core::kwSignal::instantiate(nullptr);
  if (_ioSignal == nullptr) return 1;
  if (!_ioSignal->isActive() && _ioSignal->activate(false, true) != 0) return 1;
  _asyncThread = Core::kwThread::create(nullptr);
  if (_asyncThread == nullptr) return 1;
  _asyncThread->setName("kwHttpRestStorage");
  _asyncThread->setFunction(&kwHttpRestStorageDevice::workerThread);
  _asyncThread->setUserData(this);
  _asyncThread->setPriority(kWorkerPriority);
  _asyncThread->setStackSize(kWorkerStackSize);
  _accepting.store(true, std::memory_order_release);
  if (_asyncThread->start() != 0) {
    _accepting.store(false, std::memory_order_release);
    Core::kwObjectRelease(_asyncThread);
    _asyncThread = nullptr;
    return 1;
  }
  return 0;
}

void kwHttpRestStorageDevice::stopWorker() {
  _accepting.store(false, std::memory_order_release);
  if (_asyncThread == nullptr) return;
  if (_itemInQueue != nullptr && _itemInQueue->isActive()) {
    _itemInQueue->push(nullptr, true);
    _asyncThread->join();
  }
  Core::kwObjectRelease(_asyncThread);
  _asyncThread = nullptr;
}

int kwHttpRestStorageDevice::deactivate() {
  stopWorker();
  if (_networkActive) {
    kwNetworkDeactivate();
    _networkActive = false;
  }
  return kwPhysicalStorageDevice::deactivate();
}

int kwHttpRestStorageDevice::queueItem(kwFileWorkItem* item) {
  item->setStatus(Core::kFileStatusInProgress);
  if (!_accepting.load(std::memory_order_acquire) || _itemInQueue == nullptr || _itemInQueue->push(item, true) != 0) {
    return item->finish(Core::kFileStatusFailed);
  }
  return 0;
}

int kwHttpRestStorageDevice::exists(kwFileWorkItem* item) { return queueItem(item); }
int kwHttpRestStorageDevice::open(kwFileWorkItem* item) { return queueItem(item); }
int kwHttpRestStorageDevice::read(kwFileWorkItem* item) { return queueItem(item); }
int kwHttpRestStorageDevice::write(kwFileWorkItem* item) { return queueItem(item); }
int kwHttpRestStorageDevice::remove(kwFileWorkItem* item) { return queueItem(item); }

int kwHttpRestStorageDevice::close(kwFileWorkItem* item) {
  if (item->getFile() != nullptr) item->getFile()->_handle = Core::kwFileDescriptor::kNoHandle;
  return item->finish(Core::kFileStatusDone);
}

int kwHttpRestStorageDevice::makeDirectory(kwFileWorkItem* item) { return item->finish(Core::kFileStatusFailed); }
int kwHttpRestStorageDevice::removeDirectory(kwFileWorkItem* item) { return item->finish(Core::kFileStatusFailed); }
int kwHttpRestStorageDevice::getFileList(kwFileWorkItem* item) { return item->finish(Core::kFileStatusFailed); }

int kwHttpRestStorageDevice::abortWorkItem(kwFileWorkItem* item) {
  waitForWorkItem(item, true);
  return 0;
}

int kwHttpRestStorageDevice::waitForWorkItem(kwFileWorkItem* item, bool blocking) {
  if (!blocking || _ioSignal == nullptr) return 0;
  while (item->isInProgress()) _ioSignal->waitTimeout(0.05f);
  return 0;
}

uint32_t kwHttpRestStorageDevice::computeFileHandle(const char* path) const {
  char text[Core::kwFilePathCapacity * 4];
  std::snprintf(text, sizeof text, "%s", path != nullptr ? path : "");
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  const char* base = _path.c_str();
  const size_t baseLength = std::strlen(base);
  if (baseLength > 0) {
    for (char* found = std::strstr(text, base); found != nullptr; found = std::strstr(found, base)) {
      std::memmove(found, found + baseLength, std::strlen(found + baseLength) + 1);
    }
  }
  const char* colon = std::strchr(text, ':');
  return Core::kwHashStringCaseInsensitive(colon != nullptr ? colon + 1 : text);
}

bool kwHttpRestStorageDevice::getFileAddress(kwFileWorkItem* item, char* out, size_t capacity) const {
  Core::kwFileDescriptor* file = item->getFile();
  uint32_t handle;
  if (file != nullptr && file->hasHandle()) {
    handle = static_cast<uint32_t>(file->_handle);
  } else {
    handle = computeFileHandle(file != nullptr ? file->_path.c_str() : item->_path.c_str());
    if (file != nullptr) file->_handle = static_cast<intptr_t>(handle);
  }
  const int n = std::snprintf(out, capacity, "%s/%u.xml", _path.c_str(), handle);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

void* kwHttpRestStorageDevice::workerThread(void* self) {
  auto* device = static_cast<kwHttpRestStorageDevice*>(self);
  Worker worker(device);
  const bool ready = worker.ready();
  for (;;) {
    void* element = nullptr;
    if (device->_itemInQueue->pop(&element, true) != 0) continue;
    if (element == nullptr) break;
    auto* item = static_cast<kwFileWorkItem*>(element);
    if (ready) {
      worker.serve(item);
    } else {
      item->setStatus(Core::kFileStatusOutOfMemory);
    }
    device->_ioSignal->raise();
  }
  return nullptr;
}

void kwHttpRestStorageDevice::Worker::serve(kwFileWorkItem* item) {
  const int lastCode = request.getResponseCode();
  request.reset();
  char address[kAddressCapacity];
  const bool addressed = device->getFileAddress(item, address, sizeof address);
  bool ok = false;
  switch (item->_type) {
    case Core::kFileWorkExists: ok = addressed && request.get(address) == 0; break;
    case Core::kFileWorkOpen: ok = addressed && open(item, address); break;
    case Core::kFileWorkRead: ok = addressed && read(item, address); break;
    case Core::kFileWorkWrite: ok = addressed && write(item, address); break;
    case Core::kFileWorkRemove: ok = addressed && request.remove(address) == 0; break;
    default:
      item->setStatus(lastCode == 404 ? Core::kFileStatusNotFound : Core::kFileStatusFailed);
      return;
  }
  const int code = request.getResponseCode();
  uint8_t status = Core::kFileStatusFailed;
  if (code == 404) {
    status = Core::kFileStatusNotFound;
  } else if (ok && (isSuccessCode(code) || code == -1)) {
    status = Core::kFileStatusDone;
  }
  item->setStatus(status);
}

// GET of the file's document into the text buffer, parsed; true when the
// answer was 2xx and the document has a "size" that is not negative (then
// the descriptor's _size and the held handle and time follow it).
bool kwHttpRestStorageDevice::Worker::fetch(const char* address, Core::kwFileDescriptor* file) {
  device->_xmlBufferHandle = -1;
  uint32_t length = 0;
  char* buffer = reinterpret_cast<char*>(text.data());
  if (request.getBody(address, buffer, kTextBufferSize - 1, &length) != 0) return false;
  if (!isSuccessCode(request.getResponseCode())) return false;
  buffer[length] = '\0';
  if (std::strncmp(buffer, "<?xml", 5) != 0 || document.parse(buffer, length) != 0) return false;
  const Core::kwXmlNode* size = Core::kwXmlFindChildElement(document.getFirstNode(), "size");
  int value = 0;
  if (size == nullptr || !scanInt(Core::kwXmlGetValue(size), &value) || value < 0) return false;
  file->_size = static_cast<uint64_t>(value);
  device->_xmlBufferHandle = file->_handle;
  device->_xmlBufferTime = now();
  return true;
}

bool kwHttpRestStorageDevice::Worker::open(kwFileWorkItem* item, const char* address) {
  Core::kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return false;
  // Without read access nothing is asked (the handle is already set).
  if ((item->_flags & Core::kFileFlagRead) == 0) return true;
  return fetch(address, file);
}

bool kwHttpRestStorageDevice::Worker::decodeBlob(const char* lines, uint32_t* decoded) {
  *decoded = 0;
  char line[kBlobLineCapacity + 1];
  const char* at = lines;
  while (*at != '\0') {
    const char* end = std::strchr(at, '|');
    const size_t n = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (n > kBlobLineCapacity) return false;
    std::memcpy(line, at, n);
    line[n] = '\0';
    uint8_t* written = encoder.decode(data.data() + *decoded, kOptimalTransferSize - *decoded, line);
    if (written == nullptr) return false;
    *decoded = static_cast<uint32_t>(written - data.data());
    if (end == nullptr) break;
    at = end + 1;
  }
  return true;
}

bool kwHttpRestStorageDevice::Worker::read(kwFileWorkItem* item, const char* address) {
  Core::kwFileDescriptor* file = item->getFile();
  if (file == nullptr) return false;
  const float age = Core::kwTimeArithmetic::subtractSeconds(now(), device->_xmlBufferTime);
  const bool held = device->_xmlBufferHandle == file->_handle && age <= kHeldDocumentSeconds;
  // A refetch that fails fails the read: the document held before may be
  // another file's.
  if (!held && !fetch(address, file)) return false;

  const Core::kwXmlNode* root = document.getFirstNode();
  const uint8_t* bytes = nullptr;
  uint32_t available = 0;
  int value = 0;
  if (Core::kwStringEndsWith(file->_path.c_str(), ".int")) {
    const Core::kwXmlNode* element = Core::kwXmlFindChildElement(root, "int_data");
    if (element == nullptr || !scanInt(Core::kwXmlGetValue(element), &value)) return false;
    bytes = reinterpret_cast<const uint8_t*>(&value);
    available = sizeof value;
  } else {
    const Core::kwXmlNode* element = Core::kwXmlFindChildElement(root, "blob_data");
    if (element == nullptr || !decodeBlob(Core::kwXmlGetValue(element), &available)) return false;
    bytes = data.data();
  }
  // The count is the item's size, cut at the file's end as the server gave
  // it, and never beyond the bytes the document really holds.
  uint64_t end = file->_size < available ? file->_size : available;
  uint32_t count = 0;
  if (item->_offset < end) {
    const uint64_t left = end - item->_offset;
    count = left < item->_size ? static_cast<uint32_t>(left) : item->_size;
    std::memcpy(item->_buffer, bytes + item->_offset, count);
  }
  item->setBytesProcessed(count);
  return true;
}

bool kwHttpRestStorageDevice::Worker::write(kwFileWorkItem* item, const char* address) {
  Core::kwFileDescriptor* file = item->getFile();
  // Only whole files that fit one transfer.
  if (file == nullptr || item->_offset != 0 || item->_size > static_cast<uint32_t>(kOptimalTransferSize)) return false;
  if (item->_size > 0 && item->_buffer == nullptr) return false;
  const char* path = file->_path.c_str();
  // The name travels as one line of the body.
  if (hasControlCharacter(path)) return false;
  device->_xmlBufferHandle = -1;

  char* body = reinterpret_cast<char*>(text.data());
  const size_t capacity = kTextBufferSize;
  size_t length = 0;
  body[0] = '\0';
  bool fits = appendText(body, capacity, &length, "name=") && appendText(body, capacity, &length, path) &&
              appendText(body, capacity, &length, "\r\n");
  char number[32];
  if (Core::kwStringEndsWithNoCase(path, ".int")) {
    int32_t value = 0;
    std::memcpy(&value, item->_buffer, item->_size < sizeof value ? item->_size : sizeof value);
    std::snprintf(number, sizeof number, "%d", value);
    fits = fits && appendText(body, capacity, &length, "size=4\r\nint_data=") &&
           appendText(body, capacity, &length, number);
  } else {
    std::snprintf(number, sizeof number, "%u", item->_size);
    fits = fits && appendText(body, capacity, &length, "size=") && appendText(body, capacity, &length, number) &&
           appendText(body, capacity, &length, "\r\nblob_data=");
    const auto* source = static_cast<const uint8_t*>(item->_buffer);
    char line[kEncoderLineLength];
    for (uint32_t done = 0; fits && done < item->_size;) {
      const size_t used = encoder.encode(line, source + done, item->_size - done);
      if (used == 0) return false;
      done += static_cast<uint32_t>(used);
      fits = appendText(body, capacity, &length, line) &&
             (done == item->_size || appendText(body, capacity, &length, "|"));
    }
  }
  fits = fits && appendText(body, capacity, &length, "\r\n");
  if (!fits) return false;

  const kwHttpRequest::piece piece{body, static_cast<uint32_t>(length)};
  if (request.post(address, &piece, 1) != 0 || request.getResponseCode() >= 300) return false;
  item->setBytesProcessed(item->_size);
  return true;
}

}  // namespace Utils
