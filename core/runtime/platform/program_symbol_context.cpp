/*
 * Names code addresses and captures the calling thread's stack. The context singleton is created
 * under a lock on first use; its platform class asks dladdr first and the script callback second.
 * kwCaptureBacktrace goes through kwOsxBacktrace, which reads two atomics: the thread filter and
 * the callback that may change the captured frames. kwFormatAddress joins an address and its name
 * into one line of text.
 */
#include "core/runtime/platform/program_symbol_context.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/platform/linker_map.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/threads/thread.h"

namespace Core {

namespace {

// Stored with release and loaded with acquire, so a capture that sees the pointer also sees what
// the setting thread wrote before it.
std::atomic<kwThread*> gBacktraceThread{nullptr};
std::atomic<kwBacktraceCaptureCallback> gCaptureCallback{nullptr};

// Copies text into buffer, cut to size - 1 characters and terminated.
void copyCut(char* buffer, size_t size, const char* text) {
  // A size of 0 must stop here, since size - 1 would wrap to the largest size_t.
  if (buffer == nullptr || size == 0) return;
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

int askScriptCallback(const void* address, char* buffer, size_t size) {
  const kwSymbolicateCallback callback = kwProgramSymbolContext::_scriptSymbolicateCallback;
  return callback != nullptr ? callback(address, buffer, size) : 1;
}

}  // namespace

kwProgramSymbolContext* kwProgramSymbolContext::getInstance() {
  kwProgramSymbolContext* instance = findInstance();
  if (instance != nullptr) return instance;
  lockCreation();
  // Another thread may have created the instance between the first lookup and the lock, so look
  // again before allocating.
  instance = findInstance();
  if (instance == nullptr) {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic);
    void* memory = pool != nullptr ? pool->allocateSized(sizeof(kwOsxSymbolContext), alignof(kwOsxSymbolContext)) : nullptr;
    if (memory != nullptr) {
      kwOsxSymbolContext* created = new (memory) kwOsxSymbolContext(pool);
      created->userInstantiate(false);  // publishes it
      // Read back through the lookup, so callers get the published instance; without a pool or
      // memory the result stays null.
      instance = findInstance();
    }
  }
  unlockCreation();
  return instance;
}

int kwProgramSymbolContext::getSymbolName(const void*, char*, size_t) { return 1; }
int kwProgramSymbolContext::getFileAndLine(const void*, char*, size_t, int*) { return 1; }
int kwProgramSymbolContext::loadSymbolMap(kwAddressList*, kwStringRefList*, kwAddressList*) { return 1; }

void kwProgramSymbolContext::userRelease() {
  deactivate();
  kwTSingleton::userRelease();
}

// dladdr names the nearest exported symbol at or below the address; an
// address it cannot name (no symbol) goes to the script callback.
int kwOsxSymbolContext::getSymbolName(const void* address, char* buffer, size_t size) {
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_sname[0] != '\0') {
    int status = 0;
    // Fails for names that are not mangled, such as "main"; the raw symbol name is used then. The
    // result is allocated with malloc, hence the free below, which accepts null.
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    copyCut(buffer, size, status == 0 && demangled != nullptr ? demangled : info.dli_sname);
    std::free(demangled);
    return 0;
  }
  return askScriptCallback(address, buffer, size);
}

int kwOsxSymbolContext::loadSymbolMap(kwAddressList* addresses, kwStringRefList* names, kwAddressList* sizes) {
  kwRegistry* registry = kwRegistry::getCurrent();
  kwStackStringBuf<kwRegistry::kMaxTextLength + 1> fileName;
  if (registry == nullptr || registry->getValue("Core/@symbolsFileName", fileName, 0) != 0) return 1;
  return kwParseLinkerMap(fileName.c_str(), addresses, names, sizes);
}

void kwSetBacktraceThread(kwThread* thread) { gBacktraceThread.store(thread, std::memory_order_release); }

void kwSetBacktraceCaptureCallback(kwBacktraceCaptureCallback callback) {
  gCaptureCallback.store(callback, std::memory_order_release);
}

namespace {

// The return address of the backtrace() call inside kwOsxBacktrace, found
// once with dladdr. Tools that wrap backtrace() (sanitizer interceptors) add
// frames of their own before it; captures drop them so that frame 0 is
// always kwOsxBacktrace, whatever the build.
std::atomic<void*> gOwnFrame{nullptr};
// Limits how far the search for the own frame goes, and is also the extra room kwOsxBacktrace
// reserves in its capture array.
constexpr int kForeignFrames = 4;

// Returns the new count after moving the own frame to index 0. With 10 frames and the own frame at
// index 2, the last 8 move to the front and 8 is returned. The first capture that finds the frame
// through dladdr stores its address; later ones only compare pointers.
int dropForeignFrames(void** frames, int count) {
  void* own = gOwnFrame.load(std::memory_order_relaxed);
  int first = -1;
  for (int i = 0; i < count && i < kForeignFrames && first < 0; ++i) {
    if (own != nullptr) {
      if (frames[i] == own) first = i;
      continue;
    }
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_saddr == reinterpret_cast<void*>(&kwOsxBacktrace)) {
      gOwnFrame.store(frames[i], std::memory_order_relaxed);
      first = i;
    }
  }
  // Covers both no match and a match already at index 0: the frames stay as they are.
  if (first <= 0) return count;
  std::memmove(frames, frames + first, static_cast<size_t>(count - first) * sizeof(void*));
  return count - first;
}

}  // namespace

// Must not be inlined: dropForeignFrames looks for a return address inside this function, and the
// skip counts of callers include its frame.
__attribute__((noinline)) int kwOsxBacktrace(void** frames, int maximum) {
  if (frames == nullptr || maximum <= 0) return 0;
  int count = 0;
  kwThread* wanted = gBacktraceThread.load(std::memory_order_acquire);
  if (wanted == nullptr || wanted == kwThread::getCurrent()) {
    // Room for the frames a wrapper may add in front.
    void* captured[kMaxCaptureFrames + kForeignFrames];
    // For a maximum of 10 this asks for 14 frames, so 10 can remain after up to 4 are dropped.
    // With nothing to drop, the count is cut back to the maximum below.
    const int room = maximum < kMaxCaptureFrames ? maximum + kForeignFrames : kMaxCaptureFrames + kForeignFrames;
    count = dropForeignFrames(captured, backtrace(captured, room));
    if (count > maximum) count = maximum;
    if (count > 0) std::memcpy(frames, captured, static_cast<size_t>(count) * sizeof(void*));
  }
  // Runs even when the thread filter prevented the native capture; it then receives a count of 0
  // and can still supply frames.
  if (const kwBacktraceCaptureCallback callback = gCaptureCallback.load(std::memory_order_acquire)) {
    count = callback(frames, maximum, count);
    // The count is forced into 0..maximum because callers use it as the number of valid entries,
    // as kwCaptureBacktrace does for its copy.
    if (count < 0) count = 0;
    if (count > maximum) count = maximum;
  }
  return count;
}

__attribute__((noinline)) int kwCaptureBacktrace(void** destination, int maximum, int skip) {
  if (destination == nullptr || maximum <= 0) return 0;
  if (skip < 0) skip = 0;
  void* frames[kMaxCaptureFrames];
  int wanted = maximum + skip;
  // The skipped frames use up part of this limit: a maximum of 300 with skip 2 captures at most
  // 256 frames and copies at most 254.
  if (wanted > kMaxCaptureFrames) wanted = kMaxCaptureFrames;
  const int captured = kwOsxBacktrace(frames, wanted);
  // A stack no deeper than skip gives 0, and destination is left untouched.
  const int copied = captured > skip ? std::min(captured - skip, maximum) : 0;
  if (copied > 0) std::memcpy(destination, frames + skip, static_cast<size_t>(copied) * sizeof(void*));
  return copied;
}

char* kwFormatAddress(const void* address, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  char text[2048];
  int length = std::snprintf(text, sizeof text, "0x%" PRIxPTR "\t", reinterpret_cast<uintptr_t>(address));
  // findInstance only looks the context up, so formatting an address never creates one.
  kwProgramSymbolContext* context = kwProgramSymbolContext::findInstance();
  char name[1024];
  char file[512];
  int line = 0;
  if (context != nullptr && context->getSymbolName(address, name, sizeof name) == 0) {
    // snprintf returns the untruncated length, so the offset is valid only while everything fits.
    // It does: at most 19 characters of address and tab plus 1023 of name make 1042, well below
    // 2048.
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s", name);
    if (context->getFileAndLine(address, file, sizeof file, &line) == 0) {
      std::snprintf(text + length, sizeof text - static_cast<size_t>(length), " [%s:%d]", file, line);
    } else {
      std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "[???]");
    }
  } else {
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "[???]");
  }
  copyCut(buffer, size, text);
  return buffer;
}

}  // namespace Core
