#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/registration/class_registration_macros.h"

// Code addresses and call stacks for development tools.
//
// kwProgramSymbolContext is the portable singleton: every operation answers
// 1 ("not supported"). getInstance creates the platform class,
// kwOsxSymbolContext, which names addresses through the dynamic linker's
// symbol lookup (dladdr; the program is linked with its symbols exported)
// and the C++ demangler, and loads a fuller table from the linker map named
// by "Core/@symbolsFileName". File and line stay unsupported here.

namespace Core {

class kwThread;
class kwStringRefList;

using kwAddressList = kwTDataList<uintptr_t>;

// Names an address the platform cannot (script code): 0 with the name in
// buffer (size bytes), non-zero when not found.
using kwSymbolicateCallback = int (*)(const void* address, char* buffer, size_t size);
// Adds frames to a capture (the frames of running scripts): given the frame
// array, its capacity and the frames captured so far, returns the new count.
using kwBacktraceCaptureCallback = int (*)(void** frames, int maximum, int captured);

class kwStaticMetaField;
// The class-wide callback is a registered static field over the class
// static (platform_registration.cpp binds it).
extern void (*const kwScriptSymbolicateCallbackStorage)(kwStaticMetaField*);

#define KW_FIELDS_kwProgramSymbolContext(F) \
  F(_active, kwBoolMetaField)               \
  F(_scriptSymbolicateCallback, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kwScriptSymbolicateCallbackStorage})

class kwProgramSymbolContext : public kwTSingleton<kwProgramSymbolContext> {
  KW_CLASS_VIA(kwProgramSymbolContext, kwSingleton, kwTSingleton<kwProgramSymbolContext>,
               KW_FIELDS_kwProgramSymbolContext)
 public:
  explicit kwProgramSymbolContext(kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // The published context, creating the platform class on first use.
  static kwProgramSymbolContext* getInstance();

  virtual int activate() { return 1; }
  virtual int deactivate() { return 1; }
  // The function name of the code at address into buffer (cut to size,
  // terminated); 0 when found.
  virtual int getSymbolName(const void* address, char* buffer, size_t size);
  virtual int getFileAndLine(const void* address, char* buffer, size_t size, int* line);
  // Fills the lists (any may be null) from the linker map of the settings.
  virtual int loadSymbolMap(kwAddressList* addresses, kwStringRefList* names, kwAddressList* sizes);

  // Deactivates, then leaves the live-singleton list and unpublishes.
  void userRelease() override;

  bool _active = false;
  static inline kwSymbolicateCallback _scriptSymbolicateCallback = nullptr;
};

class kwOsxSymbolContext : public kwProgramSymbolContext {
  KW_CLASS(kwOsxSymbolContext, kwProgramSymbolContext, KW_NO_FIELDS)
 public:
  explicit kwOsxSymbolContext(kwMemoryPool* pool = nullptr) : kwProgramSymbolContext(pool) {}
  int getSymbolName(const void* address, char* buffer, size_t size) override;
  int loadSymbolMap(kwAddressList* addresses, kwStringRefList* names, kwAddressList* sizes) override;
};

// The thread whose stack captures are for (null: any). A capture on another
// thread yields no frames: a thread can only capture its own stack.
void kwSetBacktraceThread(kwThread* thread);
void kwSetBacktraceCaptureCallback(kwBacktraceCaptureCallback callback);
// Up to maximum return addresses of the calling thread, innermost first;
// the capture callback's result replaces the count when one is installed.
int kwOsxBacktrace(void** frames, int maximum);
// Captures maximum + skip frames and copies those after the first skip
// (skip 2 leaves out this function and kwOsxBacktrace) into destination;
// returns the number copied. At most kMaxCaptureFrames are captured.
constexpr int kMaxCaptureFrames = 256;
int kwCaptureBacktrace(void** destination, int maximum, int skip);

// "<address>\t<name>[???]": the address in hexadecimal ("0x0" for null),
// a tab, the symbol name when the context exists and names it, then
// " [file:line]" when that lookup succeeds, "[???]" when it does not (or
// when there is no context). Cut to size; returns buffer.
char* kwFormatAddress(const void* address, char* buffer, size_t size);

}  // namespace Core
