/*
 * Formats debug text and passes it down one chain: print, printNotice and vprint call
 * vprintFlagged, which calls do_vprint, where it is written. The steps are virtual calls, so
 * overriding a lower one catches the text of those above. error, warning and printTagged make up
 * their line from three separate prints.
 */
#include "plinth/reader/plinth_debug.h"

#include <cstdio>

PlinthDebug::~PlinthDebug() = default;

void PlinthDebug::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintFlagged(format, args, false);
  va_end(args);
}

void PlinthDebug::printNotice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintFlagged(format, args, true);
  va_end(args);
}

void PlinthDebug::vprint(const char* format, va_list args) { vprintFlagged(format, args, false); }

void PlinthDebug::printHex(const uint8_t* bytes, int count) {
  if (count > 32) count = 32;
  // 32 bytes take 3 characters each, 96 in all; the newline and the terminating zero make 98.
  char line[32 * 3 + 2];
  int used = 0;
  for (int i = 0; i < count; ++i) used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %02x", bytes[i]);
  line[used++] = '\n';
  line[used] = '\0';
  print("%s", line);
}

void PlinthDebug::error(const char* format, ...) {
  print("[Plinth] %s: ", "ERROR");
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
  print("\n");
}

void PlinthDebug::warning(const char* format, ...) {
  print("[Plinth] %s: ", "WARNING");
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
  print("\n");
}

void PlinthDebug::onReport(int, int, const uint8_t*) {}

void PlinthDebug::vprintFlagged(const char* format, va_list args, bool flag) { do_vprint(format, args, flag); }

// The flag is true for printNotice and false for the other prints; it makes no difference here.
void PlinthDebug::do_vprint(const char* format, va_list args, bool) { std::vprintf(format, args); }

void PlinthDebug::printTagged(const char* tag, const char* format, va_list args) {
  print("[Plinth] %s: ", tag);
  vprint(format, args);
  print("\n");
}
