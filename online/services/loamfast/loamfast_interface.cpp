/*
 * Script calls arrive through the native table near the end, whose functions unpack the arguments,
 * ask the online layer or LoamfastManager, and pack the answer. Slow requests give the script a
 * 16-bit task handle, with -1 for a request that could not begin; the script polls the handle and
 * later ends the task. Text save slots differ: their buffers live in one shared list, and fetching
 * the result of a finished slot both ends its task and frees its place. Conversions between script
 * lists and native records sit in the LoamfastScript functions at the bottom, which use pool
 * memory as scratch space and free it before they return.
 */
#include "online/services/loamfast/loamfast_interface.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/device_system.h"
#include "framework/memory/memory_system.h"
#include "framework/timers/script_timers.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/loamfast_native_support.h"
#include "script/bindings/binding_support.h"
#include "scripting/manager/script_services.h"

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;
using namespace LoamfastScript;

namespace {

// Returned by the natives that leave the result untouched.
constexpr int kVoid = DotNet::kDotNetExitReturnVoid;

// Parameter 0 is the script object itself, so a script method's own arguments start at index 1.
// The text may be null, and callers test for that or pass it through safe().
const char* textOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getString(); }
int32_t intOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getInt(); }
float floatOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getFloat(); }
bool boolOf(DotNetMethodCall* call, int i) { return call->_parameters[i].getBool(); }
// Task handles are the low 16 bits of their slot, sign-extended.
int16_t handleOf(DotNetMethodCall* call, int i) {
  // The mask drops the upper half before the cast restores the sign: a slot of 0x0000FFFF gives
  // -1, the "no task" value, and 0x00012345 gives 0x2345.
  return static_cast<int16_t>(static_cast<uint16_t>(call->_parameters[i].getUInt() & 0xFFFFu));
}

// The layer comes back as a reference and is used without a test, while the manager is a pointer
// that may be null. Natives that go through the manager therefore carry their own answer for its
// absence: false, 0 or -1.
OnlineLayer& layer() { return getOnlineLayer(); }
LoamfastManager* manager() { return LoamfastManager::findInstance(); }

// Widening keeps the sign, so a handle of -1 reaches the script as the int -1.
int returnHandle(DotNetData* result, int16_t handle) { return DotNet::returnInt(result, handle); }

// A new object of class T in the pool, returned counted (null when it
// cannot be made).
template <class T>
int returnNew(DotNetData* result, T* object) {
  // The result has to take the object before this function gives up the reference it was handed.
  // In the opposite order the last reference could go first, and the result would point at a
  // destroyed object.
  const int code = DotNet::returnObject(result, object);
  Core::kwObjectRelease(object);
  return code;
}

// The retry rule for texts of varying length: the first buffer, then once
// more at the size the layer reports on 5. The text on 0, else fallback.
template <class Read>
Core::kwStringRef readText(uint32_t firstSize, const char* fallback, Read read) {
  // Callers differ only in the read function, which gets the buffer and a pointer to its size and
  // returns the layer's status. A null fallback becomes an empty text, and that fallback is what
  // leaves on each path without a status of 0.
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellTemporary);
  Core::kwStringRef out(fallback != nullptr ? fallback : "");
  if (pool == nullptr) return out;
  uint32_t size = firstSize;
  // With a first size of 256 and a text that needs 300 bytes, the first pass gets status 5 and a
  // reported size of 300, and the second pass reads into 300 bytes. If the second pass also ends
  // in 5, the loop runs out and the fallback is returned.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Applies to the size the layer reported as well as to the first one, so a reported 0 or a
    // size above the limit ends the attempt before anything is allocated.
    if (size == 0 || size > LoamfastInterface::getMaxBufferBytes()) return out;
    char* buffer = static_cast<char*>(pool->callocate(size, 1));
    if (buffer == nullptr) return out;
    // The layer may overwrite this copy. The allocated size stays in its own variable because the
    // terminator below must be placed by the real buffer length, not by the reported one.
    uint32_t reported = size;
    const int32_t status = read(buffer, &reported);
    if (status == 0) {
      // Ends the text inside the buffer even when the layer filled it to the last byte.
      buffer[size - 1] = '\0';
      out = Core::kwStringRef(buffer);
    }
    // Freed on each pass whatever the status, so the retry never holds two buffers at once.
    pool->free(buffer);
    // Only 5 leads to another pass; 0 leaves with the text, and other codes leave with the
    // fallback.
    if (status != 5) return out;
    size = reported;
  }
  return out;
}

// ---- Account and interface ----

int getLoamfastInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Goes out without the release that returnNew does, because no object is created here.
  return DotNet::returnObject(result, LoamfastInterface::getInstance());
}
int haveLoamfast(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return DotNet::returnBool(result, true); }
int getArchiveNames(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // An object that cannot be resolved gives the script null instead of the names.
  auto* self = loamfastObjectOf<LoamfastInterface>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->_loamfastArchiveNames : nullptr);
}
int isLoggedIn(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // A missing manager reads as logged out.
  return DotNet::returnBool(result, m != nullptr && m->isLoggedIn());
}
int getUsername(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Room for 63 characters and a terminator. The last byte is set again after the call in case the
  // layer used all 64, and a failed call gives an empty name whatever was written to the buffer.
  char name[64] = {};
  const bool ok = layer().getUsername(name, sizeof name) == 0;
  name[sizeof name - 1] = '\0';
  return DotNet::returnText(result, ok ? name : "");
}
int checkSharedCredentials(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return DotNet::returnBool(result, layer().checkSharedCredentials() == 0);
}
int getConnected(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return DotNet::returnBool(result, m != nullptr && m->getConnected());
}
int getUserConnectionStatus(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // Without a manager the script sees status 0.
  return DotNet::returnInt(result, m != nullptr ? m->getUserConnectionStatus() : 0);
}
int reconnect(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().reconnect();
  return kVoid;
}
int logOn(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* user = textOf(call, 1);
  const char* password = textOf(call, 2);
  // The tests run left to right, so the layer is not called when either text is null, and the
  // script just gets false. True means only that the layer answered 0 to the request.
  return DotNet::returnBool(result, user != nullptr && password != nullptr && layer().logOn(user, password) == 0);
}
int logOff(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return DotNet::returnBool(result, layer().logOff() == 0);
}
// Wraps a 64-bit id in a script object, which carries it in its data field. If the pool cannot
// supply the object, the script gets null, so callers in script have to allow for that.
int returnId(DotNetData* result, uint64_t id) {
  Script_lfLong* value = Script_lfLong::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellDotNet));
  if (value != nullptr) value->data = id;
  return returnNew(result, value);
}
int getUserId(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnId(result, layer().getUserId()); }
int getAnonymousUserId(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnId(result, layer().getAnonymousUserId());
}

// Handed to the layer as a plain function pointer, so it has no context of its own. It looks the
// callbacks object up when the interface closes, not when it opens, which means an object replaced
// or removed in between is handled, and with none present the event is dropped.
void onUserInterfaceClosed(int32_t reason) {
  if (LoamfastCallbacks* callbacks = LoamfastManager::findCallbacks()) {
    callbacks->userInterfaceClose(static_cast<lfUserInterfaceReasonForClose>(reason));
  }
}

int displayUserInterface(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  OnlineUserInterfaceParameters parameters;
  // Both fields are filled before the call because the layer receives them with the request: the
  // function to call on closing and the device's allowed orientations in the layer's bit order.
  parameters.closeCallback = &onUserInterfaceClosed;
  parameters.flags = userInterfaceOrientationFlags(static_cast<uint32_t>(DeviceSystem::getOrientationMask()));
  // The open event fires only when the layer accepted the request. The native itself returns
  // nothing, so a refusal shows in script only as the absence of userInterfaceOpen.
  if (layer().displayUserInterface(intOf(call, 1), &parameters) == 0) {
    if (LoamfastCallbacks* callbacks = LoamfastManager::findCallbacks()) callbacks->userInterfaceOpen();
  }
  return kVoid;
}
int forceUpdate(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().update();
  return kVoid;
}

// ---- Tasks and server time ----

int checkTaskStatus(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // A failed query is reported as 0, and the value is set again after a failure so that nothing
  // the layer may have written leaks through. The script cannot tell this 0 from a task whose
  // status really is 0.
  int32_t status = 0;
  if (layer().getTaskStatus(handleOf(call, 1), &status) != 0) status = 0;
  return DotNet::returnInt(result, status);
}
int getTaskErrorCode(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Same pattern as checkTaskStatus, but with -1 as the answer for a failed query.
  int32_t code = -1;
  if (layer().getTaskErrorCode(handleOf(call, 1), &code) != 0) code = -1;
  return DotNet::returnInt(result, code);
}
int isTaskComplete(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return DotNet::returnBool(result, layer().isTaskComplete(handleOf(call, 1)));
}
// The script passes its handle by reference. The layer gets the address of a local copy and may
// change it, and whatever it leaves there is then stored back into the script's variable.
int endTask(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  int16_t handle = handleOf(call, 1);
  layer().endTask(&handle);
  DotNetData value;
  value.setInt(handle);
  // Without this store the script's variable would keep its old number, whatever the layer did to
  // the handle.
  call->_parameters[1].storeIndirect(value);
  return kVoid;
}
int startGetServerTimeTask(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // The usual -1 stands for "no task" when there is no manager.
  return returnHandle(result, m != nullptr ? m->startGetServerTimeTask() : -1);
}
int getServerTime(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // With no manager the time is 0, which is not treated as an error: the script gets the start of
  // the Unix epoch, shown in local time.
  const time_t seconds = static_cast<time_t>(m != nullptr ? m->getServerTime() : 0u);
  std::tm local{};
  // localtime_r writes into the caller's own struct, so no static buffer is shared. It returns
  // null when the time cannot be expressed as a calendar date, and the script then gets null too.
  if (localtime_r(&seconds, &local) == nullptr) return DotNet::returnObject(result, nullptr);
  DateTime* date = DateTime::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellDotNet));
  if (date != nullptr) {
    // The C struct counts years from 1900 and months from 0, so tm_year 113 with tm_mon 0 becomes
    // year 2013, month 1. The other fields pass unchanged.
    date->set(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  return returnNew(result, date);
}

// ---- Cloud storage ----

int getCloudStatus(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return DotNet::returnInt(result, layer().getCloudStorageConnectionStatus());
}
int getCloudFileInfo(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Fills an object that the script made and passed in. All the ways to return false come before
  // the first write to it, so after a failure it still holds what it held before.
  const char* name = textOf(call, 1);
  auto* info = loamfastObjectOf<Script_lfCloudStorageFileInfo>(call, 2);
  if (name == nullptr || info == nullptr) return DotNet::returnBool(result, false);
  OnlineCloudFileInfo record;
  if (layer().getCloudStorageFileInfo(name, &record) != 0) return DotNet::returnBool(result, false);
  // The device name is a fixed array; this keeps the text conversion below from running past its
  // end.
  record.lastPushedDeviceName[sizeof record.lastPushedDeviceName - 1] = '\0';
  info->lastPushedTimestamp = record.lastPushedTimestamp;
  info->cloudLastPushedTimestamp = record.cloudLastPushedTimestamp;
  info->fileConflictStatus = record.conflictStatus;
  info->lastPushedDeviceName = Core::kwStringRef(record.lastPushedDeviceName);
  // The sizes come from the layer's record, and each is cut to the capacity of the record's
  // metadata arrays so that a larger reported size cannot make the copy read beyond them.
  const uint32_t limit = OnlineCloudFileInfo::kMetadataBytes;
  copyIntoMetadata(info->localMetadata, record.localMetadata, std::min(record.localMetadataSize, limit));
  copyIntoMetadata(info->cloudMetadata, record.cloudMetadata, std::min(record.cloudMetadataSize, limit));
  return DotNet::returnBool(result, true);
}
// The status goes out through the by-reference argument at index 2, and the return value says
// whether it is valid. On false the script's variable is left as it was.
int getCloudConflictStatus(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* name = textOf(call, 1);
  if (name == nullptr) return DotNet::returnBool(result, false);
  OnlineCloudFileInfo record;
  if (layer().getCloudStorageFileInfo(name, &record) != 0) return DotNet::returnBool(result, false);
  DotNetData value;
  value.setInt(record.conflictStatus);
  call->_parameters[2].storeIndirect(value);
  return DotNet::returnBool(result, true);
}
int transitionCloud(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return returnHandle(result, m != nullptr ? m->transitionAnonymousCloudStorageToLoggedInUser() : -1);
}
// Operations named begin only set a task up; it runs after startTask. This joins the two steps and
// passes a failed -1 through without starting anything, so callers can nest the begin call
// directly inside it.
int16_t started(int16_t handle) {
  if (handle != -1) layer().startTask(handle);
  return handle;
}
int copyFromOthers(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* user = loamfastObjectOf<Script_lfLong>(call, 1);
  const char* from = textOf(call, 2);
  const char* to = textOf(call, 3);
  // The user id arrives as a script object, so it is tested like the texts before its data is
  // read.
  if (user == nullptr || from == nullptr || to == nullptr) return returnHandle(result, -1);
  return returnHandle(result, started(layer().beginCopyFromOthersCloudStorage(user->data, from, to)));
}
int getFriendMetadata(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* user = loamfastObjectOf<Script_lfLong>(call, 1);
  const char* name = textOf(call, 2);
  auto* metadata = loamfastObjectOf<SaveMetadataBase>(call, 3);
  // The layer writes straight into the bytes of the script's metadata object, so an object without
  // a writable buffer is refused. No reference is taken here: the script has to keep the object
  // alive until the task has ended.
  if (user == nullptr || name == nullptr || metadata == nullptr || metadata->getWritableBytes() == nullptr) {
    return returnHandle(result, -1);
  }
  return returnHandle(result, started(layer().beginGetFriendMetadata(user->data, name, metadata->getWritableBytes(),
                                                                      metadata->getCapacity())));
}

// ---- Remote and user-cache variables ----

int getRemoteInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  int32_t value = intOf(call, 2);
  // The default is read from the call a second time because the layer may have changed value
  // before it failed. A null key never reaches the layer and gives the default as well.
  if (key == nullptr || layer().getRemoteVariableAsInt(key, &value) != 0) value = intOf(call, 2);
  return DotNet::returnInt(result, value);
}
int getRemoteFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  float value = floatOf(call, 2);
  // As with the int version, a failure discards whatever is in value and goes back to the script's
  // default.
  if (key == nullptr || layer().getRemoteVariableAsFloat(key, &value) != 0) value = floatOf(call, 2);
  return DotNet::returnFloat(result, value);
}
int getRemoteString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  const char* fallback = textOf(call, 2);
  // Answered here because the read function below would pass the key on to the layer.
  if (key == nullptr) return DotNet::returnText(result, fallback != nullptr ? fallback : "");
  // Begins with 256 bytes, and a longer text costs one more read at the size the layer reports.
  return DotNet::returnString(result, readText(256, fallback, [key](char* buffer, uint32_t* size) {
                                return layer().getRemoteVariableAsString(key, buffer, size);
                              }));
}
int getCacheInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  int32_t value = intOf(call, 2);
  // The outcome is kept in a flag because it is needed twice: for the read statistics and for the
  // choice between the cached value and the default. A null key counts as a failed read.
  const bool ok = key != nullptr && layer().getUserCacheVariableAsInt(key, &value) == 0;
  LoamfastInterface::countUserCacheRead(ok);
  if (!ok) value = intOf(call, 2);
  return DotNet::returnInt(result, value);
}
int getCacheFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  float value = floatOf(call, 2);
  // Follows getCacheInt, including the count of a null key as a failed read.
  const bool ok = key != nullptr && layer().getUserCacheVariableAsFloat(key, &value) == 0;
  LoamfastInterface::countUserCacheRead(ok);
  if (!ok) value = floatOf(call, 2);
  return DotNet::returnFloat(result, value);
}
int getCacheString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  const char* fallback = textOf(call, 2);
  if (key == nullptr) return DotNet::returnText(result, fallback != nullptr ? fallback : "");
  bool ok = false;
  // The lambda can run twice for one request, and each run overwrites ok. A first status of 5
  // followed by 0 is therefore counted once, as a success.
  Core::kwStringRef text = readText(256, fallback, [key, &ok](char* buffer, uint32_t* size) {
    const int32_t status = layer().getUserCacheVariableAsString(key, buffer, size);
    ok = status == 0;
    return status;
  });
  LoamfastInterface::countUserCacheRead(ok);
  return DotNet::returnString(result, text);
}
int setCacheInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  // The key is tested first so that null never reaches the layer; the attempt is still counted, as
  // a failed write.
  const bool ok = key != nullptr && layer().setUserCacheVariableAsInt(key, intOf(call, 2)) == 0;
  LoamfastInterface::countUserCacheWrite(ok);
  return DotNet::returnBool(result, ok);
}
int setCacheFloat(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  const bool ok = key != nullptr && layer().setUserCacheVariableAsFloat(key, floatOf(call, 2)) == 0;
  LoamfastInterface::countUserCacheWrite(ok);
  return DotNet::returnBool(result, ok);
}
int setCacheString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* key = textOf(call, 1);
  const char* value = textOf(call, 2);
  // A null value is refused in the same way as a null key and counted as a failed write. An empty
  // string is a valid value and goes through.
  const bool ok = key != nullptr && value != nullptr && layer().setUserCacheVariableAsString(key, value) == 0;
  LoamfastInterface::countUserCacheWrite(ok);
  return DotNet::returnBool(result, ok);
}

// ---- Save slots kept as text ----

// A slot request's bytes, kept until the script takes its result (the
// task reads or fills them until it ended). At most kMaxCloudTextRequests
// are outstanding.
struct CloudTextRequest {
  // Also the key by which cloudTextResult finds the request again.
  int16_t handle = -1;
  // True for a read from the cloud, false for a write; it decides which of the two counters the
  // result goes to.
  bool pull = false;
  // For a push, the script's text without a terminator; for a pull, a buffer of exactly the file
  // size that the task fills.
  std::vector<uint8_t> data;
  // Used by a push only. A pull has its metadata written to metadataBuffer instead.
  std::string metadata;
  char metadataBuffer[120] = {};
};
// A place is given back only when cloudTextResult handles a finished task, so scripts that never
// collect their results will find further pushes and pulls refused after eight.
constexpr size_t kMaxCloudTextRequests = 8;
// The list holds pointers instead of the requests themselves because running tasks keep addresses
// inside them. Growing or erasing the vector moves only the pointers; stored by value,
// metadataBuffer and a short metadata string would move with their request and leave a task with a
// stale address.
std::vector<std::unique_ptr<CloudTextRequest>>& cloudTextRequests() {
  static std::vector<std::unique_ptr<CloudTextRequest>> requests;
  return requests;
}

int beginCloudPushText(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* name = textOf(call, 1);
  const char* text = textOf(call, 2);
  const char* metadata = textOf(call, 3);
  auto& requests = cloudTextRequests();
  // Checked before anything is allocated or begun, so a refusal leaves no task and no entry
  // behind.
  if (name == nullptr || text == nullptr || requests.size() >= kMaxCloudTextRequests) return returnHandle(result, -1);
  auto request = std::make_unique<CloudTextRequest>();
  // Copied because the script's text need not outlive this call, whereas the task still reads the
  // bytes afterwards. The terminator is left out: "abc" is stored as 3 bytes.
  request->data.assign(text, text + std::strlen(text));
  // The game metadata: the text and its terminator, within the slot's 120 bytes.
  request->metadata = metadata != nullptr ? metadata : "";
  // Metadata of 200 characters is cut to 119, which with its terminator makes 120 bytes. Missing
  // metadata becomes an empty text and is sent as 1 byte, the terminator alone.
  if (request->metadata.size() > sizeof(request->metadataBuffer) - 1)
    request->metadata.resize(sizeof(request->metadataBuffer) - 1);
  // All the pointers given to the layer lead into the request, not into the script's strings,
  // since they have to stay valid until the task ends.
  request->handle = layer().beginCloudStoragePush(name, request->data.data(), uint32_t(request->data.size()),
                                                  request->metadata.c_str(), uint32_t(request->metadata.size() + 1));
  // Nothing is listed yet, so returning here destroys the request and its buffers.
  if (request->handle == -1) return returnHandle(result, -1);
  // Copied out before the move below, after which request is null and its handle can no longer be
  // read through it.
  const int16_t handle = started(request->handle);
  requests.push_back(std::move(request));
  return returnHandle(result, handle);
}

int beginCloudPullText(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* name = textOf(call, 1);
  auto& requests = cloudTextRequests();
  uint32_t size = 0;
  // The file size is needed up front because the buffer is allocated once and not grown. A file of
  // size 0 is refused along with one above the buffer limit, so the script gets -1 for an empty
  // slot and not an empty text.
  if (name == nullptr || requests.size() >= kMaxCloudTextRequests ||
      layer().getCloudStorageFileSize(name, &size) != 0 || size == 0 ||
      size > LoamfastInterface::getMaxBufferBytes())
    return returnHandle(result, -1);
  auto request = std::make_unique<CloudTextRequest>();
  request->pull = true;
  // Sized before the pull begins, as the layer is given the address of these bytes; resizing later
  // could move them under a running task.
  request->data.resize(size);
  // Validation on: the buffer is exactly the reported file size.
  request->handle = layer().beginCloudStoragePull(name, request->data.data(), size, request->metadataBuffer,
                                                  sizeof(request->metadataBuffer), 0);
  if (request->handle == -1) return returnHandle(result, -1);
  const int16_t handle = started(request->handle);
  // Listing the request is what keeps its buffers alive once this function returns.
  requests.push_back(std::move(request));
  return returnHandle(result, handle);
}

// Meant to be called once per finished slot. The first call after completion returns the text and
// forgets the request, so a second call with the same handle finds nothing and returns an empty
// text.
int cloudTextResult(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  int16_t handle = handleOf(call, 1);
  auto& requests = cloudTextRequests();
  auto found = std::find_if(requests.begin(), requests.end(),
                            [handle](const std::unique_ptr<CloudTextRequest>& r) { return r->handle == handle; });
  // An unfinished task keeps its request, and the script can ask again later. Because the empty
  // text also stands for an unknown handle and for a failed task, a script that must tell these
  // apart should look at the task's state before it calls this.
  if (found == requests.end() || !layer().isTaskComplete(handle)) return DotNet::returnText(result, "");
  int32_t status = 0;
  // Read before endTask, as the handle is given up there.
  const bool ok = layer().getTaskStatus(handle, &status) == 0 && status == 3;  // succeeded
  const CloudTextRequest& request = **found;
  if (request.pull) {
    LoamfastInterface::countCloudPull(ok);
  } else {
    LoamfastInterface::countCloudPush(ok);
  }
  // The text is copied out while the request still exists, because request refers to the entry
  // erased below. A successful push returns the text that was pushed, since its data is kept in
  // the same field.
  const std::string text = ok ? std::string(request.data.begin(), request.data.end()) : std::string();
  // The task is ended before its buffers are destroyed; erasing first would free memory that the
  // task may still use. The handle may change here, which does no harm because the entry was
  // already found.
  layer().endTask(&handle);
  requests.erase(found);
  return DotNet::returnText(result, text.c_str());
}

// ---- Friends and messages ----

int startFriendInvites(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return returnHandle(result, m != nullptr ? m->startGetIncomingFriendInvites() : -1);
}
int numFriendInvites(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // Without a manager the count is 0, the same as for an empty list of invites.
  return DotNet::returnUInt(result, m != nullptr ? m->getNumIncomingFriendInvites(handleOf(call, 1)) : 0u);
}
int friendsWithCurrentGame(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnNew(result, makeFriendList());
}
int beginGetMessages(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return returnHandle(result, m != nullptr ? m->beginGetMessages() : -1);
}
int getMessagesOfType(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The script's message serves as a template: its type selects the messages, and it is also the
  // object that each payload is read into.
  return returnNew(result, messagesOfType(loamfastObjectOf<LoamfastMessageBase>(call, 1)));
}
int sendMessage(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The interface object at index 0 is passed along because it stores the copy of the message that
  // is being sent.
  return returnHandle(result,
                      sendScriptMessage(loamfastObjectOf<LoamfastInterface>(call, 0), loamfastObjectOf<LoamfastMessageBase>(call, 1)));
}

// ---- Content deployment and cross promotion ----

int contentDeploymentEnabled(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return DotNet::returnBool(result, m != nullptr && m->getContentDeploymentEnabled());
}
int failedManifestName(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // No key and no default here, so a failure shows as an empty name. Reading begins with 240 bytes
  // and follows the same single retry.
  return DotNet::returnString(result, readText(240, "", [](char* buffer, uint32_t* size) {
                                return layer().contentGetFailedManifestName(buffer, size);
                              }));
}
int clearFailedManifestName(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().contentClearFailedManifestName();
  return kVoid;
}
int unmarkActiveManifest(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().contentUnmarkActiveManifestForDeleteOnActivate();
  return kVoid;
}
int startBackgroundDownload(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnHandle(result, layer().startBackgroundDownload());
}
int updatePending(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Scripts reach this as isNewBackgroundDownloadedContentAvailable; the answer is whether the
  // layer has a content update pending.
  return DotNet::returnBool(result, layer().contentIsUpdatePending());
}
int retryFailedContent(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().retryFailedContent();
  return kVoid;
}
int isAppInstalled(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return DotNet::returnBool(result, layer().isApplicationInstalled(intOf(call, 1)));
}
int crossPromotionUrl(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const int32_t a = intOf(call, 1);
  const int32_t b = intOf(call, 2);
  return DotNet::returnString(result, readText(256, "", [a, b](char* buffer, uint32_t* size) {
                                return layer().getCrossPromotionUrl(a, b, buffer, size);
                              }));
}

// ---- Facebook ----

int enableFacebook(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().enableFacebook(true);
  return kVoid;
}
int facebookBecameActive(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().facebookAppBecameActive();
  return kVoid;
}
// Replaces null by an empty text wherever strings pass between script objects and the layer's
// records, in both directions.
const char* safe(const char* text) { return text != nullptr ? text : ""; }
int defaultFacebookAction(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Gives the script an object already filled with the layer's defaults, which it can change and
  // hand to facebookPostAction. The indices 0, 1 and 2 stand for the same fields there, so the two
  // functions have to change together.
  auto* action = Script_lfFacebookActionParameters::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellTemporary));
  if (action != nullptr) {
    OnlineFacebookAction record;
    layer().getDefaultFacebookActionParameters(&record);
    action->actionNamespaceAndType = Core::kwStringRef(safe(record.texts[0]));
    action->objectType = Core::kwStringRef(safe(record.texts[1]));
    action->objectURL = Core::kwStringRef(safe(record.texts[2]));
  }
  return returnNew(result, action);
}
int facebookPostAction(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* action = loamfastObjectOf<Script_lfFacebookActionParameters>(call, 1);
  if (action == nullptr) return kVoid;
  OnlineFacebookAction record;
  // The record starts from the layer's defaults so that anything in it beyond the three texts
  // below has a defined value.
  layer().getDefaultFacebookActionParameters(&record);
  // The record borrows the strings of the script object. It is a local that ends with this call,
  // while the caller's argument still holds the object.
  record.texts[0] = safe(action->actionNamespaceAndType.c_str());
  record.texts[1] = safe(action->objectType.c_str());
  record.texts[2] = safe(action->objectURL.c_str());
  layer().facebookPostAction(&record);
  return kVoid;
}
int defaultFacebookPost(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  auto* post = Script_lfFacebookPostParameters::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellTemporary));
  if (post != nullptr) {
    OnlineFacebookPost record;
    layer().getDefaultFacebookPostParameters(&record);
    // The position in this array is the index of the text in the layer's record: linkURL, the
    // third entry, is texts[2]. facebookPostToWall lists the fields in the same order, and a
    // change to one list needs the same change in the other.
    Core::kwStringRef* fields[] = {&post->message,  &post->pictureURL,      &post->linkURL,  &post->linkName,
                                   &post->linkCaption, &post->linkDescription, &post->sourceURL};
    for (int i = 0; i < 7; ++i) *fields[i] = Core::kwStringRef(safe(record.texts[i]));
  }
  return returnNew(result, post);
}
int facebookPostToWall(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* post = loamfastObjectOf<Script_lfFacebookPostParameters>(call, 1);
  if (post == nullptr) return kVoid;
  OnlineFacebookPost record;
  layer().getDefaultFacebookPostParameters(&record);
  // Must match the order in defaultFacebookPost, otherwise a post filled with defaults would go
  // back with its texts in the wrong places.
  const Core::kwStringRef* fields[] = {&post->message,     &post->pictureURL,      &post->linkURL,  &post->linkName,
                                       &post->linkCaption, &post->linkDescription, &post->sourceURL};
  for (int i = 0; i < 7; ++i) record.texts[i] = safe(fields[i]->c_str());
  layer().facebookPostToWall(&record);
  return kVoid;
}

// ---- Rewards and operator messages ----

int getMakeGoodReward(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // Null reaches the script when there is no reward to claim, as well as when the object cannot be
  // made.
  return returnNew(result, makeGoodReward());
}
int clearMakeGoodReward(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  layer().clearMakeGoodReward();
  return kVoid;
}
int getEmergencyMessage(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The second argument is the buffer size in bytes, chosen by the script; a longer message
  // arrives cut to it.
  return DotNet::returnString(result, emergencyMessage(textOf(call, 1), intOf(call, 2)));
}

// ---- Commerce ----

int requestInventoryList(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  // Passes both script numbers to the manager unchanged; only the missing manager is handled here.
  return returnHandle(result, m != nullptr ? m->requestInventoryList(intOf(call, 1), intOf(call, 2)) : -1);
}
int setInventoryList(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnHandle(result, setScriptInventoryList(loamfastObjectOf<Script_lfInventoryItemList>(call, 1), intOf(call, 2)));
}
int requestCurrencyBalances(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  LoamfastManager* m = manager();
  return returnHandle(result, m != nullptr ? m->requestCurrencyBalances(intOf(call, 1)) : -1);
}
int setBalances(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnHandle(result, setScriptBalances(loamfastObjectOf<Script_lfCommerceCurrencyList>(call, 1), intOf(call, 2)));
}
int balancesFromTask(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The second argument limits how many balances are fetched, and the new list is passed on with
  // its reference.
  return returnNew(result, currencyBalancesFromTask(handleOf(call, 1), intOf(call, 2)));
}
int setPlayerPublicProfile(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnHandle(result, setScriptPlayerProfile(loamfastObjectOf<LoamfastPlayerProfileBase>(call, 1)));
}

// ---- Analytics ----

// The pairs of a list for one call, freed when the call is over.
struct Pairs {
  // The pool is remembered because the destructor has to give the array back to the same one it
  // came from. An empty or null list leaves pairs null and count 0, which the layer is then given
  // as they are.
  explicit Pairs(KeyValuePairList* list) : pool(loamfastPoolOf(kPoolIdPyrewellTemporary)) {
    pairs = LoamfastInterface::toKeyValueArray(list, pool, &count);
  }
  ~Pairs() {
    if (pairs != nullptr) pool->free(pairs);
  }
  // A copy would hold the same array and free it a second time.
  Pairs(const Pairs&) = delete;
  Pairs& operator=(const Pairs&) = delete;
  Core::kwMemoryPool* pool;
  OnlineTextPair* pairs = nullptr;
  uint32_t count = 0;
};

int analyticsLogEvent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const char* name = textOf(call, 1);
  if (name == nullptr) return kVoid;
  // Here a missing list is accepted and the event is logged with no pairs. The other analytics
  // natives below return without logging anything when their list is null. The array lives until
  // the end of this function, so it covers the layer call.
  Pairs pairs(loamfastObjectOf<KeyValuePairList>(call, 2));
  layer().analyticsLogEvent(name, pairs.pairs, pairs.count, boolOf(call, 3) ? 1 : 0);
  return kVoid;
}
int analyticsSetCustomUserInformation(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 1);
  if (list == nullptr) return kVoid;
  Pairs pairs(list);
  layer().analyticsSetCustomUserInformation(pairs.pairs, pairs.count);
  return kVoid;
}
int analyticsLogVirtualPurchase(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The list is the last script argument, after the four plain values.
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 5);
  if (list == nullptr) return kVoid;
  Pairs pairs(list);
  // Each literal 0 fills an argument of the layer for which the script method has no parameter.
  // Null texts are sent as empty ones, so only a missing list stops the event.
  layer().analyticsLogVirtualPurchase(safe(textOf(call, 1)), intOf(call, 2), 0, intOf(call, 3), 0,
                                      safe(textOf(call, 4)), pairs.pairs, pairs.count);
  return kVoid;
}
int analyticsLogRealPurchase(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 6);
  if (list == nullptr) return kVoid;
  Pairs pairs(list);
  // The price is an int in this overload; the float form has its own native below.
  layer().analyticsLogRealPurchase(intOf(call, 1), 0, safe(textOf(call, 2)), safe(textOf(call, 3)), intOf(call, 4), 0,
                                   safe(textOf(call, 5)), pairs.pairs, pairs.count);
  return kVoid;
}
// The second overload of analyticsLogRealPurchase in script. Its table entry is written out by
// hand with the native name Wrapped1 and a signature that begins with float, which is what
// separates it from the int version.
int analyticsLogRealPurchaseFloat(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 6);
  if (list == nullptr) return kVoid;
  Pairs pairs(list);
  layer().analyticsLogRealPurchaseFloat(floatOf(call, 1), safe(textOf(call, 2)), safe(textOf(call, 3)),
                                        intOf(call, 4), 0, safe(textOf(call, 5)), pairs.pairs, pairs.count);
  return kVoid;
}
int analyticsLogVirtualCurrencyAwarded(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 3);
  if (list == nullptr) return kVoid;
  Pairs pairs(list);
  layer().analyticsLogVirtualCurrencyAwarded(intOf(call, 1), 0, safe(textOf(call, 2)), pairs.pairs, pairs.count);
  return kVoid;
}
int analyticsLogEmberlinEvent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const char* name = textOf(call, 1);
  auto* list = loamfastObjectOf<KeyValuePairList>(call, 2);
  // Both the name and the list are required for this event.
  if (name == nullptr || list == nullptr) return kVoid;
  Pairs pairs(list);
  layer().analyticsLogEmberlinEvent(name, pairs.pairs, pairs.count);
  return kVoid;
}

// Builds one row from the script name: KW_LF_NATIVE(LogOn, logOn, "string,string") gives the
// native name "LogOnWrapped_Internal", the address of logOn, the method name "LogOn" and its
// parameter types. The text has to list the types in the order in which the function reads its
// indices, starting at 1. Rows whose native name does not follow this pattern are spelled out in
// the table.
#define KW_LF_NATIVE(name, function, parameters) {#name "Wrapped_Internal", &function, #name, parameters}

// In the order of the interface's operations (the table only grows at its
// end).
constexpr DotNet::NativeEntry kLoamfastInterfaceEntries[] = {
    {"get_Instance_Internal", &getLoamfastInstance, "get_Instance", ""},
    KW_LF_NATIVE(haveLoamfast, haveLoamfast, ""),
    KW_LF_NATIVE(getLoamfastArchiveNames, getArchiveNames, ""),
    KW_LF_NATIVE(isLoggedIn, isLoggedIn, ""),
    KW_LF_NATIVE(getUsername, getUsername, ""),
    KW_LF_NATIVE(checkSharedCredentials, checkSharedCredentials, ""),
    KW_LF_NATIVE(getConnected, getConnected, ""),
    KW_LF_NATIVE(getUserConnectionStatus, getUserConnectionStatus, ""),
    KW_LF_NATIVE(reconnect, reconnect, ""),
    KW_LF_NATIVE(LogOn, logOn, "string,string"),
    KW_LF_NATIVE(LogOff, logOff, ""),
    KW_LF_NATIVE(getUserId, getUserId, ""),
    KW_LF_NATIVE(getAnonymousUserId, getAnonymousUserId, ""),
    KW_LF_NATIVE(displayUserInterfaceWithoutSettings, displayUserInterface, "lfUserInterfaceScreen"),
    KW_LF_NATIVE(forceLoamfastUpdate, forceUpdate, ""),
    KW_LF_NATIVE(checkTaskStatus, checkTaskStatus, "int"),
    KW_LF_NATIVE(getTaskErrorCode, getTaskErrorCode, "int"),
    KW_LF_NATIVE(isTaskComplete, isTaskComplete, "int"),
    KW_LF_NATIVE(endTask, endTask, "int&"),
    KW_LF_NATIVE(startGetServerTimeTask, startGetServerTimeTask, ""),
    KW_LF_NATIVE(getServerTime, getServerTime, ""),
    KW_LF_NATIVE(getCloudStorageConnectionStatus, getCloudStatus, ""),
    KW_LF_NATIVE(getCloudStorageFileInfo, getCloudFileInfo, "string,Script_lfCloudStorageFileInfo"),
    KW_LF_NATIVE(getCloudStorageFileConflictStatus, getCloudConflictStatus, "string,int&"),
    KW_LF_NATIVE(transitionAnonymousCloudStorageToLoggedInUser, transitionCloud, ""),
    KW_LF_NATIVE(beginCopyFromOthersCloudStorage, copyFromOthers, "Script_lfLong,string,string"),
    KW_LF_NATIVE(beginGetFriendMetadata, getFriendMetadata, "Script_lfLong,string,SaveMetadataBase"),
    KW_LF_NATIVE(getRemoteVariableAsInt, getRemoteInt, "string,int"),
    KW_LF_NATIVE(getRemoteVariableAsFloat, getRemoteFloat, "string,float"),
    KW_LF_NATIVE(getRemoteVariableAsString, getRemoteString, "string,string"),
    KW_LF_NATIVE(getUserCacheVariableAsInt, getCacheInt, "string,int"),
    KW_LF_NATIVE(getUserCacheVariableAsFloat, getCacheFloat, "string,float"),
    KW_LF_NATIVE(getUserCacheVariableAsString, getCacheString, "string,string"),
    KW_LF_NATIVE(setUserCacheVariableAsInt, setCacheInt, "string,int"),
    KW_LF_NATIVE(setUserCacheVariableAsFloat, setCacheFloat, "string,float"),
    KW_LF_NATIVE(setUserCacheVariableAsString, setCacheString, "string,string"),
    KW_LF_NATIVE(startGetIncomingFriendInvites, startFriendInvites, ""),
    KW_LF_NATIVE(getNumIncomingFriendInvites, numFriendInvites, "int"),
    KW_LF_NATIVE(getFriendsWithCurrentGame, friendsWithCurrentGame, ""),
    KW_LF_NATIVE(beginGetMessages, beginGetMessages, ""),
    KW_LF_NATIVE(getMessagesOfType, getMessagesOfType, "LoamfastMessageBase"),
    KW_LF_NATIVE(sendMessage, sendMessage, "LoamfastMessageBase"),
    KW_LF_NATIVE(getContentDeploymentEnabled, contentDeploymentEnabled, ""),
    KW_LF_NATIVE(getContentGetFailedManifestName, failedManifestName, ""),
    KW_LF_NATIVE(contentClearFailedManifestName, clearFailedManifestName, ""),
    KW_LF_NATIVE(lfContentUnmarkActiveManifestForDeleteOnActivate, unmarkActiveManifest, ""),
    KW_LF_NATIVE(startBackgroundDownload, startBackgroundDownload, ""),
    KW_LF_NATIVE(isNewBackgroundDownloadedContentAvailable, updatePending, ""),
    KW_LF_NATIVE(retryFailedContent, retryFailedContent, ""),
    KW_LF_NATIVE(isAppInstalled, isAppInstalled, "lfLoamfastApplications"),
    KW_LF_NATIVE(lfGetCrossPromotionUrl, crossPromotionUrl, "int,int"),
    KW_LF_NATIVE(enableFacebook, enableFacebook, ""),
    KW_LF_NATIVE(facebookAppBecameActive, facebookBecameActive, ""),
    KW_LF_NATIVE(getDefaultFacebookAction, defaultFacebookAction, ""),
    KW_LF_NATIVE(facebookPostAction, facebookPostAction, "Script_lfFacebookActionParameters"),
    KW_LF_NATIVE(getDefaultFacebookPost, defaultFacebookPost, ""),
    KW_LF_NATIVE(facebookPostToWall, facebookPostToWall, "Script_lfFacebookPostParameters"),
    KW_LF_NATIVE(getMakeGoodReward, getMakeGoodReward, ""),
    KW_LF_NATIVE(clearMakeGoodReward, clearMakeGoodReward, ""),
    KW_LF_NATIVE(getEmergencyMessage, getEmergencyMessage, "string,int"),
    KW_LF_NATIVE(requestInventoryList, requestInventoryList, "int,int"),
    KW_LF_NATIVE(setInventoryList, setInventoryList, "Script_lfInventoryItemList,int"),
    KW_LF_NATIVE(requestCurrencyBalances, requestCurrencyBalances, "int"),
    KW_LF_NATIVE(setBalances, setBalances, "Script_lfCommerceCurrencyList,int"),
    KW_LF_NATIVE(getCurrencyBalancesFromTask, balancesFromTask, "int,int"),
    KW_LF_NATIVE(setPlayerPublicProfile, setPlayerPublicProfile, "LoamfastPlayerProfileBase"),
    KW_LF_NATIVE(analyticsLogEvent, analyticsLogEvent, "string,KeyValuePairList,bool"),
    KW_LF_NATIVE(analyticsSetCustomUserInformation, analyticsSetCustomUserInformation, "KeyValuePairList"),
    KW_LF_NATIVE(analyticsLogVirtualPurchase, analyticsLogVirtualPurchase, "string,int,int,string,KeyValuePairList"),
    KW_LF_NATIVE(analyticsLogRealPurchase, analyticsLogRealPurchase, "int,string,string,int,string,KeyValuePairList"),
    {"analyticsLogRealPurchaseWrapped1_Internal", &analyticsLogRealPurchaseFloat, "analyticsLogRealPurchase",
     "float,string,string,int,string,KeyValuePairList"},
    KW_LF_NATIVE(analyticsLogVirtualCurrencyAwarded, analyticsLogVirtualCurrencyAwarded, "int,string,KeyValuePairList"),
    KW_LF_NATIVE(analyticsLogEmberlinEvent, analyticsLogEmberlinEvent, "string,KeyValuePairList"),
    KW_LF_NATIVE(beginCloudStoragePushText, beginCloudPushText, "string,string,string"),
    KW_LF_NATIVE(beginCloudStoragePullText, beginCloudPullText, "string"),
    KW_LF_NATIVE(getCloudStorageTextResult, cloudTextResult, "int"),
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kLoamfastInterfaceNatives, "LoamfastInterfaceBindings", kLoamfastInterfaceEntries);

// Gives code outside this file access to the table.
const DotNet::NativeTable& getLoamfastInterfaceNatives() { return kLoamfastInterfaceNatives; }

// Two classes are registered: the interface with its fields, and a bindings class that carries the
// native table and ties it to the interface.
KW_REGISTER_CLASS(LoamfastInterface, KW_FIELDS_LoamfastInterface)
KW_REGISTER_CLASS(LoamfastInterfaceBindings, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kLoamfastInterfaceNatives),
                  KW_BINDING_BINDS(LoamfastInterface, LoamfastInterfaceBindings))

// ---- The operations behind the natives ----

OnlineTextPair* LoamfastInterface::toKeyValueArray(const KeyValuePairList* list, Core::kwMemoryPool* pool,
                                                   uint32_t* count) {
  // Cleared first so that each early return leaves a count of 0 to go with the null array. The
  // caller owns the array and frees it in the same pool.
  if (count != nullptr) *count = 0;
  if (list == nullptr || pool == nullptr || list->_count <= 0) return nullptr;
  const uint32_t n = static_cast<uint32_t>(list->_count);
  auto* pairs = static_cast<OnlineTextPair*>(pool->callocate(n, sizeof(OnlineTextPair)));
  if (pairs == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const KeyValuePair* pair = list->getAt(static_cast<int>(i));
    // Only pointers are stored, so the array is usable no longer than the list and its strings. A
    // null entry becomes a pair of empty texts instead of being skipped, which keeps the count
    // equal to the length of the list.
    pairs[i].key = pair != nullptr ? safe(pair->_key.c_str()) : "";
    pairs[i].value = pair != nullptr ? safe(pair->_value.c_str()) : "";
  }
  if (count != nullptr) *count = n;
  return pairs;
}

namespace LoamfastScript {

// Bits 1 and 2 stay where they are, while bits 4 and 8 change places. A mask of 5 (1 and 4)
// becomes 9 (1 and 8), and a mask of 15 stays 15.
uint32_t userInterfaceOrientationFlags(uint32_t mask) {
  return (mask & 1u) | (mask & 2u) | ((mask & 8u) >> 1) | ((mask & 4u) << 1);
}

// Null means that there was no manager, no memory or a failed query; a player without matching
// friends gets an empty list. The caller owns the reference to the returned list.
Script_lfFriendInfoList* makeFriendList() {
  LoamfastManager* m = manager();
  if (m == nullptr) return nullptr;
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellPersistent);
  // Scratch space for the largest number of friends, since the query writes the whole set at once.
  // It is freed at the end whether or not the query worked.
  auto* records = static_cast<OnlineFriendRecord*>(pool->callocate(LoamfastManager::kMaxFriends, sizeof(OnlineFriendRecord)));
  if (records == nullptr) return nullptr;
  uint32_t count = 0;
  Script_lfFriendInfoList* list = nullptr;
  if (m->getFriendsWithCurrentGame(records, &count) == 0) {
    list = Script_lfFriendInfoList::instantiateFromPool(pool);
    // The list is tested in the loop condition, so a failed allocation skips the filling and still
    // reaches the free below.
    for (uint32_t i = 0; list != nullptr && i < count; ++i) {
      const OnlineFriendRecord& record = records[i];
      Script_lfFriendInfo* info = Script_lfFriendInfo::instantiateFromPool(pool);
      // A friend that cannot be allocated is left out, so the list can be shorter than count.
      if (info == nullptr) continue;
      // The ids live in nested objects of their own, each of which may be missing; the friend is
      // then listed with the rest of its data.
      if (info->userId != nullptr) info->userId->data = record.userId;
      if (info->gamesOwnedSet0 != nullptr) info->gamesOwnedSet0->data = record.gamesOwned;
      // The record's name fields have a fixed width and may be filled without a terminator. One
      // extra zeroed byte ends the text in that case; the display name below is handled the same
      // way.
      char name[sizeof record.userName + 1] = {};
      std::memcpy(name, record.userName, sizeof record.userName);
      info->userName = Core::kwStringRef(name);
      char display[sizeof record.displayName + 1] = {};
      std::memcpy(display, record.displayName, sizeof record.displayName);
      info->displayName = Core::kwStringRef(display);
      info->lastOnlineTime = record.lastOnlineTime;
      info->lastGamePlayed = record.lastGamePlayed;
      info->groupId = record.groupId;
      // Only the lowest bit says whether the friend is online, so flags of 2 count as offline and
      // flags of 3 as online.
      info->isOnline = (record.onlineFlags & 1u) != 0;
      list->append(info);
      // The list holds its own reference after append, so the one from creation is given up.
      // Released before the append, the object would be gone.
      info->release();
    }
  }
  pool->free(records);
  return list;
}

LoamfastMessageList* messagesOfType(LoamfastMessageBase* templateMessage) {
  LoamfastMessageList* list = LoamfastMessageList::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellPersistent));
  LoamfastManager* m = manager();
  // A missing template or manager gives an empty list, so null comes back only when the list
  // itself could not be made.
  if (list == nullptr || templateMessage == nullptr || m == nullptr) return list;
  const OnlineMailRecord* records = nullptr;
  uint32_t count = 0;
  // The records stay with the manager: they are read here and not freed.
  m->getMessages(&records, &count);
  const uint32_t wanted = static_cast<uint32_t>(templateMessage->_messageType);
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const OnlineMailRecord& record = records[i];
    // Only a payload that holds a whole type word is matched.
    if (record.data == nullptr || std::min(record.length, record.capacity) < 4) continue;
    // The type is the first four payload bytes, lowest byte first, so 02 01 00 00 gives 258.
    // Putting it together byte by byte works for any alignment and any byte order of the device.
    const uint32_t type = static_cast<uint32_t>(record.data[0]) | (static_cast<uint32_t>(record.data[1]) << 8) |
                          (static_cast<uint32_t>(record.data[2]) << 16) | (static_cast<uint32_t>(record.data[3]) << 24);
    if (type != wanted) continue;
    // The template is used as a work area: it reads the payload, and its copy goes into the list.
    // After the call it holds the contents of the last match and not what the script had put
    // there.
    templateMessage->readPayload(record);
    LoamfastMessageBase* copy = templateMessage->copy();
    if (copy == nullptr) continue;
    list->append(copy);
    copy->release();
  }
  return list;
}

int16_t sendScriptMessage(LoamfastInterface* self, LoamfastMessageBase* message) {
  LoamfastManager* m = manager();
  if (self == nullptr || message == nullptr || m == nullptr) return -1;
  // Copied before the previous message is released. If the script sends the stored message again,
  // releasing first could destroy the very object that is to be copied.
  LoamfastMessageBase* copy = message->copy();
  Core::kwObjectRelease(self->_sentMessage);
  // The interface keeps the copy until the next send, so the recipient id and the bytes given to
  // the manager below stay valid after this function returns, even if the script changes or drops
  // its own message.
  self->_sentMessage = copy;  // the copy's reference
  // By now the previous message has been replaced, so a failed send still changes what the
  // interface holds.
  if (copy == nullptr || copy->_recipientId == nullptr) return -1;
  const int32_t size = copy->getSerializedSize();
  const uint8_t* data = copy->getSerializedData();
  // A negative size marks a failure, whereas 0 is allowed and sends a message without a payload.
  if (size < 0) return -1;
  return m->sendMessage(&copy->_recipientId->data, data, static_cast<uint32_t>(size));
}

Script_lfMakeGoodRewardInfo* makeGoodReward() {
  OnlineMakeGoodReward reward;
  if (layer().getMakeGoodReward(&reward) != 0) return nullptr;
  // A reward counts only when all three fields are set. A timestamp and type with a value of 0,
  // for example, is treated as no reward.
  if (reward.timestamp == 0 || reward.type == 0 || reward.value == 0) return nullptr;
  auto* info = Script_lfMakeGoodRewardInfo::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellTemporary));
  if (info == nullptr) return nullptr;
  info->timestamp = reward.timestamp;
  info->type = reward.type;
  info->value = reward.value;
  return info;
}

Core::kwStringRef emergencyMessage(const char* language, int32_t size) {
  // The size is tested as a signed number first, because a negative one would turn into a huge
  // unsigned size in the second comparison.
  if (language == nullptr || size <= 0 || static_cast<uint32_t>(size) > LoamfastInterface::getMaxBufferBytes()) {
    return Core::kwStringRef("");
  }
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellTemporary);
  char* buffer = static_cast<char*>(pool->callocate(static_cast<size_t>(size), 1));
  if (buffer == nullptr) return Core::kwStringRef("");
  const int32_t status = layer().getEmergencyMessage(language, buffer, static_cast<uint32_t>(size));
  // For a size of 100 this leaves room for at most 99 characters.
  buffer[size - 1] = '\0';
  // Status 5, the code that readText takes as "buffer too small", is accepted here: the part that
  // fits is returned and no second read is made. Other failures give an empty text.
  Core::kwStringRef text(status == 0 || status == 5 ? buffer : "");
  pool->free(buffer);
  return text;
}

int16_t setScriptInventoryList(const Script_lfInventoryItemList* list, int32_t count) {
  LoamfastManager* m = manager();
  if (m == nullptr || list == nullptr || count <= 0) return -1;
  // The smallest of three limits wins: a count of 300 with a list of 280 items gives 255, and a
  // count of 10 with a list of 4 gives 4.
  const uint32_t n = std::min({static_cast<uint32_t>(count), static_cast<uint32_t>(list->_count), 255u});
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellTemporary);
  auto* records = static_cast<OnlineInventoryRecord*>(pool->callocate(n, sizeof(OnlineInventoryRecord)));
  if (records == nullptr) return -1;
  // The number of records filled can differ from n, and it is this number that the manager is
  // told.
  const uint32_t filled = fillInventoryRecords(list, n, records);
  const int16_t result = m->setInventoryList(records, filled);
  pool->free(records);
  return result;
}

int16_t setScriptBalances(const Script_lfCommerceCurrencyList* list, int32_t count) {
  LoamfastManager* m = manager();
  if (m == nullptr || list == nullptr || count <= 0) return -1;
  const uint32_t n = std::min(static_cast<uint32_t>(count), static_cast<uint32_t>(list->_count));
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellTemporary);
  // Each currency takes two ints, its id followed by its amount, so the third one sits at indices
  // 4 and 5.
  auto* pairs = static_cast<int32_t*>(pool->callocate(n, 2 * sizeof(int32_t)));
  if (pairs == nullptr) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // A null entry is sent as id 0 with amount 0, so the later currencies keep their positions and
    // n stays correct.
    const Script_lfCommerceCurrency* currency = list->getAt(static_cast<int>(i));
    pairs[2 * i] = currency != nullptr ? currency->currencyId : 0;
    pairs[2 * i + 1] = currency != nullptr ? currency->currencyAmount : 0;
  }
  const int16_t result = m->setBalances(pairs, n);
  pool->free(pairs);
  return result;
}

Script_lfCommerceCurrencyList* currencyBalancesFromTask(int16_t handle, int32_t maximum) {
  LoamfastManager* m = manager();
  // The script's maximum sets the size of the allocation, so it is held to the general buffer
  // limit and has to be positive.
  if (m == nullptr || maximum <= 0 || static_cast<uint32_t>(maximum) > LoamfastInterface::getMaxBufferBytes()) {
    return nullptr;
  }
  const uint32_t n = static_cast<uint32_t>(maximum);
  Core::kwMemoryPool* pool = loamfastPoolOf(kPoolIdPyrewellTemporary);
  auto* pairs = static_cast<int32_t*>(pool->callocate(n, 2 * sizeof(int32_t)));
  if (pairs == nullptr) return nullptr;
  // Goes in as the room available and comes out as the number of balances found.
  uint32_t count = n;
  Script_lfCommerceCurrencyList* list = nullptr;
  // When the task gives no balances because the call failed, the result is null; a successful call
  // with a count of 0 gives an empty list.
  if (m->getCurrencyBalancesFromTask(handle, pairs, &count) == 0) {
    Core::kwMemoryPool* persistent = loamfastPoolOf(kPoolIdPyrewellPersistent);
    list = Script_lfCommerceCurrencyList::instantiateFromPool(persistent);
    // The returned count is capped by n: with room for 10 and a count of 12, only the 10 pairs
    // that fit are read.
    for (uint32_t i = 0; list != nullptr && i < std::min(count, n); ++i) {
      Script_lfCommerceCurrency* currency = Script_lfCommerceCurrency::instantiateFromPool(persistent);
      if (currency == nullptr) continue;
      currency->currencyId = pairs[2 * i];
      currency->currencyAmount = pairs[2 * i + 1];
      list->append(currency);
      // As in makeFriendList, the list keeps the entry alive from here on.
      currency->release();
    }
  }
  pool->free(pairs);
  return list;
}

int16_t setScriptPlayerProfile(LoamfastPlayerProfileBase* profile) {
  LoamfastManager* m = manager();
  if (m == nullptr || profile == nullptr) return -1;
  LoamfastCustomProfileDataBase* custom = profile->_customData;
  const int32_t size = custom != nullptr ? custom->getSerializedSize() : 0;
  // The profile type decides what is sent: 1 is refused with -1, 2 goes on to build a record with
  // the custom data, and any other value passes null to the manager.
  if (profile->_profileType == 1) return -1;
  if (profile->_profileType != 2) return static_cast<int16_t>(m->setPlayerPublicProfile(nullptr));
  struct ProfileRecord {
    uint32_t size;
    uint8_t* data;
    int32_t flag;
  };
  Core::kwMemoryPool* temporary = loamfastPoolOf(kPoolIdPyrewellTemporary);
  Core::kwMemoryPool* network = loamfastPoolOf(kPoolIdPyrewellNetwork);
  // The record and its bytes come from different pools. The code relies on callocate to return
  // zeroed memory: when there are no bytes, data is never assigned, and the test before the free
  // below expects it to be null.
  auto* record = static_cast<ProfileRecord*>(temporary->callocate(1, sizeof(ProfileRecord)));
  if (record == nullptr) return -1;
  // A negative size is treated as 0, so the profile is sent with an empty record and no data.
  const uint32_t bytes = size > 0 ? static_cast<uint32_t>(size) : 0u;
  record->size = bytes;
  record->flag = 1;
  if (bytes > 0) {
    record->data = static_cast<uint8_t*>(network->callocate(bytes, 1));
    if (record->data == nullptr) {
      // The record has to be freed by hand on this path, since the common cleanup at the end is
      // not reached.
      temporary->free(record);
      return -1;
    }
    // The bytes start as 0xFF and keep that value if the custom data reports a size but returns no
    // bytes to copy.
    std::memset(record->data, 0xFF, bytes);
    if (const uint8_t* from = custom->getSerializedData()) std::memcpy(record->data, from, bytes);
  }
  const int16_t result = static_cast<int16_t>(m->setPlayerPublicProfile(record));
  // Each block goes back to the pool it came from, and the data goes first because its address is
  // stored in the record.
  if (record->data != nullptr) network->free(record->data);
  temporary->free(record);
  return result;
}

}  // namespace LoamfastScript
