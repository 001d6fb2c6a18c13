/*
 * Follows symbols from two sources, a linker map and the running program, and checks the
 * backtraces whose frames they name. Map text is parsed from memory or from a temporary file into
 * three parallel lists, where one index gives the address, name and size of a record. The symbol
 * context is published by getInstance and goes away on release, so the tests that take it also
 * release it. The current registry, the script callback, the backtrace thread and the capture
 * callback are global, and a test that sets one puts it back to null before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/platform/linker_map.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/report_capture.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

// Functions with exported names for the symbol look-ups.
namespace kwtest {
__attribute__((noinline)) int symbolTarget(int x) { return x * 3 + 1; }
// Needs a stack frame of its own, since the capture test expects to find this function by name at
// a fixed depth.
__attribute__((noinline)) int captureHere(void** frames, int maximum, int skip) {
  const int n = kwCaptureBacktrace(frames, maximum, skip);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return n;
}
}  // namespace kwtest

namespace {

// A map in the linker's format: object-file list and sections first (with
// lines that look like symbols), then the symbol table.
const char* const kMap =
    "# Path: /build/game\n"
    "# Arch: arm\n"
    "# Object files:\n"
    "[  0] linker synthesized\n"
    "[  1] /build/obj/main.o\n"
    "0x00001000\t0x00000010\t[  1] _beforeHeader\n"
    "# Sections:\n"
    "# Address\tSize    \tSegment\tSection\n"
    "0x00001000\t0x00002000\t__TEXT\t__text\n"
    "# Symbols:\n"
    "# Address\tSize    \tFile  Name\n"
    "0x00001000\t0x00000040\t[  1] _main\n"
    "0x00001040\t0x0000001C\t[  1] __ZN4Core8kwObject7releaseEv\n"
    "not a symbol line\n"
    "0x00001060\t0x00000008\t[  2] literal string: hello world\n"
    "0xFFFFFFFF00001068\t0x4\t[  1] _wide\xFF"
    "0x00001070\t0x00000004\t[  1] _afterAByteFF";

// A text with a read position; setting at back to 0 lets the same text be parsed again.
struct TextSource {
  const char* text;
  size_t length;
  size_t at = 0;
};

// Hands out at most what is left and advances the position. Once the text is used up it returns 0,
// which marks the end of the input. The user pointer must be a TextSource.
size_t readText(void* user, void* buffer, size_t size) {
  auto* s = static_cast<TextSource*>(user);
  const size_t n = std::min(size, s->length - s->at);
  std::memcpy(buffer, s->text + s->at, n);
  s->at += n;
  return n;
}

class SymbolsTest : public testing::Test {
 protected:
  TrackingTestPool pool;
  kwAddressList addresses{&pool};
  kwAddressList sizes{&pool};
  kwStringRefList names{&pool};
};

TEST_F(SymbolsTest, LinkerMapRecordsFollowTheHeaderLine) {
  TextSource source{kMap, std::strlen(kMap)};
  // This entry must be gone afterwards: the count of exactly five shows that parsing empties the
  // list first.
  names.append("stale");
  ASSERT_EQ(kwParseLinkerMapFrom(&readText, &source, &addresses, &names, &sizes), 0);
  // "_beforeHeader" is absent because records count only after the header that ends in "File
  // Name"; the section header does not start them. The line that is no symbol is skipped without
  // ending the parse. A 0xFF byte ends a line just as a newline does, so "_wide" and
  // "_afterAByteFF" are two records.
  const struct {
    uintptr_t address;
    const char* name;
    uintptr_t size;
  } expected[] = {{0x1000, "_main", 0x40},
                  {0x1040, "__ZN4Core8kwObject7releaseEv", 0x1C},
                  {0x1060, "literal string: hello world", 0x8},
                  {static_cast<uintptr_t>(0xFFFFFFFF00001068ull), "_wide", 0x4},
                  {0x1070, "_afterAByteFF", 0x4}};
  ASSERT_EQ(names.getCount(), 5);
  ASSERT_EQ(addresses.getCount(), 5);
  ASSERT_EQ(sizes.getCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(addresses[i], expected[i].address) << i;
    EXPECT_STREQ(names[i].c_str(), expected[i].name) << i;
    EXPECT_EQ(sizes[i], expected[i].size) << i;
  }
  // Any list may be left out.
  source.at = 0;
  ASSERT_EQ(kwParseLinkerMapFrom(&readText, &source, nullptr, &names, nullptr), 0);
  EXPECT_EQ(names.getCount(), 5);
}

TEST_F(SymbolsTest, LongLinesAreCutAndAMissingFileFails) {
  // The header has to come first, or both records would be ignored.
  std::string text = "# Address\tSize\tFile\tName\n0x10\t0x2\t[  1] _";
  text += std::string(3000, 'n');
  text += "\n0x20\t0x2\t[  1] _next\n";
  TextSource source{text.c_str(), text.size()};
  ASSERT_EQ(kwParseLinkerMapFrom(&readText, &source, &addresses, &names, &sizes), 0);
  ASSERT_EQ(names.getCount(), 2);
  // The limit applies to the whole line. Its first 15 characters are address, size and file index,
  // so the name keeps the limit less 15, and the rest of the line is dropped instead of being read
  // as a new record.
  EXPECT_EQ(std::strlen(names[0].c_str()), static_cast<size_t>(kMaxLinkerMapLine - std::strlen("0x10\t0x2\t[  1] ")));
  EXPECT_STREQ(names[1].c_str(), "_next");

  kwReportCapture capture(false);
  EXPECT_EQ(kwParseLinkerMap("/nonexistent/dir/game.map", &addresses, &names, &sizes), 1);
}

TEST_F(SymbolsTest, SymbolMapIsLoadedFromTheFileTheSettingsName) {
  // mkstemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char path[] = "/tmp/kw_symbols_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so fclose closes both.
  FILE* file = fdopen(fd, "wb");
  std::fputs(kMap, file);
  std::fclose(file);

  kwRegistry registry;
  kwRegistry::setCurrent(&registry);
  kwProgramSymbolContext* context = kwProgramSymbolContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->loadSymbolMap(&addresses, &names, &sizes), 1);  // no setting
  registry.setString("Core/@symbolsFileName", path);
  EXPECT_EQ(context->loadSymbolMap(&addresses, &names, &sizes), 0);
  EXPECT_EQ(names.getCount(), 5);
  // The registry is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  kwRegistry::setCurrent(nullptr);
  std::remove(path);
  kwObjectRelease(context);
}

TEST_F(SymbolsTest, FunctionsOfTheProgramAreNamedDemangled) {
  kwProgramSymbolContext* context = kwProgramSymbolContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(kwProgramSymbolContext::findInstance(), context);
  char name[256];
  ASSERT_EQ(context->getSymbolName(reinterpret_cast<const void*>(&kwtest::symbolTarget), name, sizeof name), 0);
  EXPECT_STREQ(name, "kwtest::symbolTarget(int)");
  // Cut to the caller's buffer.
  char small[8];
  ASSERT_EQ(context->getSymbolName(reinterpret_cast<const void*>(&kwtest::symbolTarget), small, sizeof small), 0);
  EXPECT_STREQ(small, "kwtest:");
  int line = 0;
  EXPECT_EQ(context->getFileAndLine(reinterpret_cast<const void*>(&kwtest::symbolTarget), name, sizeof name, &line), 1);

  char text[256];
  kwFormatAddress(reinterpret_cast<const void*>(&kwtest::symbolTarget), text, sizeof text);
  EXPECT_NE(std::string(text).find("\tkwtest::symbolTarget(int)[???]"), std::string::npos) << text;
  EXPECT_EQ(std::string(text).rfind("0x", 0), 0u) << text;
  kwObjectRelease(context);
  // findInstance does not create a context, so after the last release it returns null.
  EXPECT_EQ(kwProgramSymbolContext::findInstance(), nullptr);
  EXPECT_STREQ(kwFormatAddress(nullptr, text, sizeof text), "0x0\t[???]");
}

TEST_F(SymbolsTest, AnAddressThePlatformCannotNameGoesToTheScriptCallback) {
  kwProgramSymbolContext* context = kwProgramSymbolContext::getInstance();
  // A heap block lies in no loaded image, so the platform look-up has no name for it.
  void* heap = std::malloc(16);
  char name[64];
  EXPECT_EQ(context->getSymbolName(heap, name, sizeof name), 1);
  // The lambda captures nothing and so converts to a plain function pointer. Its result of 0 tells
  // getSymbolName that the buffer was filled.
  kwProgramSymbolContext::_scriptSymbolicateCallback = [](const void*, char* buffer, size_t size) {
    std::snprintf(buffer, size, "script:update");
    return 0;
  };
  EXPECT_EQ(context->getSymbolName(heap, name, sizeof name), 0);
  EXPECT_STREQ(name, "script:update");
  kwProgramSymbolContext::_scriptSymbolicateCallback = nullptr;
  std::free(heap);
  kwObjectRelease(context);
}

TEST_F(SymbolsTest, CaptureSkipsTheCapturingFunctions) {
  kwProgramSymbolContext* context = kwProgramSymbolContext::getInstance();
  void* frames[8];
  // Unskipped, frame 0 is kwOsxBacktrace, as checked below. Skipping two frames lands on
  // captureHere itself, so the skip count depends on how many functions lie between them.
  ASSERT_GT(kwtest::captureHere(frames, 8, 2), 0);
  char name[256];
  ASSERT_EQ(context->getSymbolName(frames[0], name, sizeof name), 0);
  EXPECT_STREQ(name, "kwtest::captureHere(void**, int, int)");
  ASSERT_GT(kwtest::captureHere(frames, 8, 0), 2);
  ASSERT_EQ(context->getSymbolName(frames[0], name, sizeof name), 0);
  EXPECT_STREQ(name, "Core::kwOsxBacktrace(void**, int)");
  // maximum bounds the copy; a skip beyond the stack copies nothing.
  EXPECT_EQ(kwtest::captureHere(frames, 1, 0), 1);
  EXPECT_EQ(kwtest::captureHere(frames, 8, kMaxCaptureFrames), 0);
  kwObjectRelease(context);
}

TEST_F(SymbolsTest, CaptureForAnotherThreadYieldsOnlyTheCallbacksFrames) {
  kwThread* master = kwThread::createMasterThread();
  ASSERT_NE(master, nullptr);
  void* frames[16];
  kwSetBacktraceThread(master);
  EXPECT_GT(kwOsxBacktrace(frames, 16), 0);  // the capturing thread itself
  // Starts at -1 so that a result of 0 can only come from the call in the thread. The immediate
  // join makes the plain int readable here.
  int fromOther = -1;
  std::thread([&] { fromOther = kwOsxBacktrace(frames, 16); }).join();
  EXPECT_EQ(fromOther, 0);

  // The callback receives the number of frames captured so far, appends its own within the maximum
  // and returns the new count: here 0 becomes 1.
  kwSetBacktraceCaptureCallback([](void** f, int maximum, int captured) {
    if (captured < maximum) f[captured++] = reinterpret_cast<void*>(0x1234);
    return captured;
  });
  std::thread([&] { fromOther = kwOsxBacktrace(frames, 16); }).join();
  EXPECT_EQ(fromOther, 1);
  EXPECT_EQ(frames[0], reinterpret_cast<void*>(0x1234));
  kwSetBacktraceCaptureCallback(nullptr);
  // Cleared before the master thread is released, so the global does not keep pointing at it.
  kwSetBacktraceThread(nullptr);
  kwThread::releaseMasterThread();
}

}  // namespace
