#pragma once

#include <cstdarg>
#include <cstdint>

// The toy reader's debug output. Every print funnels into do_vprint, which
// writes to standard output; a subclass that overrides do_vprint redirects
// or discards all of it (the tag objects discard theirs, so block dumps
// never leave them).
//
// onReport is a hook for every command sent and response received:
//   kinds 0 read request (also the verifying read), 1 read response,
//   2 write request, 3 write response, 4 antenna request, 5 antenna
//   response, 6 reset request, 7 reset response, 8 status request,
//   9 status response. slot is the slot for kinds 0 and 2, else -1.

#define PLINTH_PRINTF(f, a) __attribute__((format(printf, f, a)))

class PlinthDebug {
 public:
  enum ReportKind : int {
    kReadRequest = 0,
    kReadResponse = 1,
    kWriteRequest = 2,
    kWriteResponse = 3,
    kAntennaRequest = 4,
    kAntennaResponse = 5,
    kResetRequest = 6,
    kResetResponse = 7,
    kStatusRequest = 8,
    kStatusResponse = 9,
  };

  PlinthDebug() = default;
  virtual ~PlinthDebug();
  PlinthDebug(const PlinthDebug&) = delete;
  PlinthDebug& operator=(const PlinthDebug&) = delete;

  virtual void print(const char* format, ...) PLINTH_PRINTF(2, 3);
  virtual void printNotice(const char* format, ...) PLINTH_PRINTF(2, 3);
  virtual void vprint(const char* format, va_list args) PLINTH_PRINTF(2, 0);
  // One line of " %02x" per byte and a newline; at most 32 bytes are shown.
  virtual void printHex(const uint8_t* bytes, int count);
  // "[Plinth] ERROR: " / "[Plinth] WARNING: ", the message, a newline.
  virtual void error(const char* format, ...) PLINTH_PRINTF(2, 3);
  virtual void warning(const char* format, ...) PLINTH_PRINTF(2, 3);
  virtual void onReport(int slot, int kind, const uint8_t* report);
  virtual void vprintFlagged(const char* format, va_list args, bool flag) PLINTH_PRINTF(2, 0);
  virtual void do_vprint(const char* format, va_list args, bool flag) PLINTH_PRINTF(2, 0);
  // "[Plinth] TAG: ", the message, a newline.
  virtual void printTagged(const char* tag, const char* format, va_list args) PLINTH_PRINTF(3, 0);
};
