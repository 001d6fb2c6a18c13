/*
 * Covers small platform services: device detection, facts per platform id, program paths, the
 * tracer check and command line parsing. Most tests feed literal inputs and compare them with a
 * table or an exact string. The hardware override and the program directory are process-wide
 * state, so the steps of the tests that use them depend on their order. The command line tests
 * instead get a fresh option table and message buffer from their fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/platform/command_line.h"
#include "core/runtime/platform/debugger_query.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/platform_queries.h"
#include "core/runtime/platform/program_paths.h"

namespace {

using namespace Core;

// An exact entry wins, and a name without one is tried as a prefix. "iPhone10,1" therefore matches
// the text "iPhone1" and reads as a 3G, while "iPod9,1" matches neither table and is unknown, as
// are empty and null names.
TEST(DeviceKind, ModelNamesMapThroughTheExactThenThePrefixTable) {
  struct Case {
    const char* model;
    int device;
  } cases[] = {
      {"x86_64", KW_CORE_DEVICE_QUERNSIMULATOR},
      {"i386", KW_CORE_DEVICE_QUERNSIMULATOR},
      {"iPhone1,1", KW_CORE_DEVICE_IPHONE},
      {"iPhone1,2", KW_CORE_DEVICE_IPHONE3G},
      {"iPhone1,9", KW_CORE_DEVICE_IPHONE3G},   // prefix table: first generation reads as 9
      {"iPhone10,1", KW_CORE_DEVICE_IPHONE3G},  // plain text prefix
      {"iPhone4,1", KW_CORE_DEVICE_IPHONE4S},
      {"iPhone4,7", KW_CORE_DEVICE_IPHONE4S},
      {"iPad2,4", KW_CORE_DEVICE_IPAD2},
      {"iPad2,9", KW_CORE_DEVICE_IPAD2},
      {"iPad3,3", KW_CORE_DEVICE_IPAD3},
      {"iPod4,1", KW_CORE_DEVICE_IPODTOUCH4},
      {"iPod9,1", KW_CORE_DEVICE_UNKNOWN},
      {"aarch64", KW_CORE_DEVICE_UNKNOWN},
      {"", KW_CORE_DEVICE_UNKNOWN},
      {nullptr, KW_CORE_DEVICE_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwDeviceFromModelName(c.model), c.device) << (c.model ? c.model : "(null)");
  }
  // Fixed numbers, so that renumbering the enumeration fails here.
  EXPECT_EQ(KW_CORE_DEVICE_MAX, 25);
  EXPECT_EQ(KW_CORE_DEVICE_MAC, 19);
}

TEST(DeviceKind, DetectionReadsTheMachineNameOrTheOverride) {
  kwSetHardwareModelOverride("iPad1,1");
  EXPECT_EQ(kwDetectDevice(), KW_CORE_DEVICE_IPAD);
  // Null removes the override, so detection goes back to the machine's own name.
  kwSetHardwareModelOverride(nullptr);
#if defined(__x86_64__)
  EXPECT_EQ(kwDetectDevice(), KW_CORE_DEVICE_QUERNSIMULATOR);
#endif
}

TEST(PlatformQueries, TableByPlatformId) {
  // Ids -1, 14 and 1000 get the same answer: big-endian, four-byte pointers, padded base class.
  // Only ids 3 and 8 have eight-byte pointers.
  struct Case {
    int id;
    bool little;
    int pointer;
    bool pads;
  } cases[] = {
      {0, true, 4, false}, {1, true, 4, true},   {2, false, 4, false}, {3, true, 8, true},   {4, true, 4, false},
      {5, false, 4, true}, {6, false, 4, false}, {7, true, 4, false},  {8, true, 8, true},   {9, false, 4, true},
      {10, true, 4, false}, {11, true, 4, false}, {12, true, 4, true}, {13, true, 4, false},
      {14, false, 4, true}, {-1, false, 4, true}, {1000, false, 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwIsLittleEndianPlatform(c.id), c.little) << c.id;
    EXPECT_EQ(kwGetPlatformPointerSize(c.id), c.pointer) << c.id;
    EXPECT_EQ(kwPlatformPadsBaseClass(c.id), c.pads) << c.id;
  }
  EXPECT_EQ(kwGetPlatform(), KW_GFX_PLATFORM_QUERN);
  EXPECT_TRUE(kwPlatformBlockReadFlag());
}

TEST(ProgramPaths, DirectoryPartOfTheProgramPath) {
  // True only while no path has been set in this process, so it has to come before the first
  // kwSetProgramPaths.
  EXPECT_STREQ(kwGetProgramDirectory(), ".");
  kwSetProgramPaths("/opt/game/bin/player");
  EXPECT_STREQ(kwGetProgramDirectory(), "/opt/game/bin/");
  // A null path keeps the directory that was set before.
  kwSetProgramPaths(nullptr);
  EXPECT_STREQ(kwGetProgramDirectory(), "/opt/game/bin/");
  // A path without a slash gives an empty directory, not the initial ".".
  kwSetProgramPaths("player");
  EXPECT_STREQ(kwGetProgramDirectory(), "");

  // The directory part is 702 characters long, more than the buffer holds, so it is cut to leave
  // room for the terminator.
  const std::string longPath = "/" + std::string(700, 'a') + "/x";
  kwSetProgramPaths(longPath.c_str());
  EXPECT_EQ(std::strlen(kwGetProgramDirectory()), kwProgramDirectoryCapacity - 1);

  char path[1024];
  ASSERT_EQ(kwReadProgramPath(path, sizeof(path)), 0);
  EXPECT_EQ(path[0], '/');
  // Four bytes hold three characters and the terminator; a cut path still counts as success.
  char tiny[4];
  ASSERT_EQ(kwReadProgramPath(tiny, sizeof(tiny)), 0);
  EXPECT_EQ(std::strlen(tiny), 3u);
}

// Only a tracer id other than 0 counts. Text without the TracerPid line, or no text, reads as not
// traced.
TEST(DebuggerQuery, TracerPidOfTheStatusText) {
  EXPECT_FALSE(kwStatusTextShowsTracer("Name:\tplayer\nTracerPid:\t0\nUid:\t1000\n"));
  EXPECT_TRUE(kwStatusTextShowsTracer("Name:\tplayer\nTracerPid:\t4242\nUid:\t1000\n"));
  EXPECT_FALSE(kwStatusTextShowsTracer("Name:\tplayer\n"));
  EXPECT_FALSE(kwStatusTextShowsTracer(nullptr));
  (void)kwIsDebuggerAttached();  // reads the real file without failing
}

// The option table of the prototyping shell.
class CommandLineTest : public ::testing::Test {
 protected:
  // The sixth column is the value an option reads before parsing: null for those that take a
  // value, "0" for the switch.
  kwCommandLineOption _options[5] = {
      {"-d", "--device", "Optional", "Force KW_CORE_DEVICE setting", kwCommandLineTakesValue, nullptr, ""},
      {"-st", "--smokeTest", "Optional", "Smoke test to run", kwCommandLineTakesValue, nullptr, ""},
      {"-l", "--level", "Optional", "Level to load", kwCommandLineTakesValue, nullptr, ""},
      {"-r", "--run", "Optional", "Start in run mode", kwCommandLineSwitch, "0", ""},
      {"-nl", "--no-level", "Optional", "Don't load a level even if PyrewellSettings specify one.",
       kwCommandLineTakesValue, nullptr, ""},
  };
  // Must be declared before _line, because members are initialised in declaration order: _line's
  // constructor empties the buffer, and a later initialiser would put "stale" back.
  char _messages[256] = "stale";
  kwCommandLine _line{"Pyrewell", "Kilnworks based game prototyping environment", "", "1.00", _options, 5,
                      _messages, sizeof(_messages)};
};

TEST_F(CommandLineTest, OptionsReadTheirDefaultsUntilFilled) {
  EXPECT_STREQ(_messages, "");
  // An option without a value and a name not in the table both read as null.
  EXPECT_EQ(_line.getOption("--level"), nullptr);
  EXPECT_EQ(_line.getOption("--nothing"), nullptr);
  EXPECT_STREQ(_line.getOption("-r"), "0");
  EXPECT_FALSE(_line.getOptionBool("--run"));
  EXPECT_FALSE(_line.getOptionBool("--level"));
}

TEST_F(CommandLineTest, ArgumentsFillValues) {
  const char* argv[] = {"player", "-l", "castle", "--device=12", "--run", "--smokeTest"};
  // The count includes the program name, which is not treated as an option. Values may follow as
  // the next argument or after "=", and the one failure does not undo the options already filled.
  EXPECT_EQ(_line.parse(6, argv), 1);  // the last option has no value
  EXPECT_STREQ(_line.getOption("--level"), "castle");
  EXPECT_STREQ(_line.getOption("-l"), "castle");
  EXPECT_STREQ(_line.getOption("-d"), "12");
  EXPECT_TRUE(_line.getOptionBool("-r"));
  EXPECT_EQ(_line.getOption("-st"), nullptr);
  EXPECT_NE(std::strstr(_messages, "--smokeTest"), nullptr);

  // Parsing goes on after an unknown option, so "-nl" still receives "x".
  const char* unknown[] = {"player", "--fly", "-nl", "x"};
  EXPECT_EQ(_line.parse(4, unknown), 1);
  EXPECT_STREQ(_line.getOption("--no-level"), "x");
  EXPECT_NE(std::strstr(_messages, "--fly"), nullptr);

  // An overlong value is cut to the capacity less one, and this does not count as an error.
  const std::string huge(2000, 'v');
  const char* longValue[] = {"player", "-l", huge.c_str()};
  EXPECT_EQ(_line.parse(3, longValue), 0);
  EXPECT_EQ(std::strlen(_line.getOption("-l")), kwCommandLineValueCapacity - 1);
}

}  // namespace
