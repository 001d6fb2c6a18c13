/*
 * Checks that command lines become HostOptions fields and that settings texts become
 * OnlineSettings fields, and that bad input is refused with a message naming the culprit.
 * Command-line tests go through the helper parse, which adds the program name and calls
 * parseHostOptions; settings tests hand their text straight to parseOnlineSettings along with a
 * name that appears in the messages. Refusals are matched as substrings, so a message may gain
 * words around the expected part without breaking a test. Some tests parse twice into one object,
 * so values from the earlier call are already there when the second begins.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/registration/framework_enums.h"
#include "game/program/host_options.h"
#include "game/program/online_settings.h"

namespace {

using GameProgram::HostOptions;

// The list is taken by value so the program name can go in at index 0 without changing the
// caller's copy. Messages such as "argument 2" therefore match the index in the final array. Only
// pointers are stored, so a caller passing c_str() has to keep that string alive until the call
// returns.
bool parse(std::vector<const char*> arguments, HostOptions& options, std::string& error) {
  arguments.insert(arguments.begin(), "pyrewell");
  return GameProgram::parseHostOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(HostOptions, HostOptionsAreTakenAndTheGameOptionsPassThroughInOrder) {
  HostOptions options;
  std::string error;
  // Host and game options alternate, and values come both as the next argument and after an equals
  // sign. A parser that took a game option's value for an option of its own, or reordered
  // anything, would fail the gameArguments comparison at the end.
  ASSERT_TRUE(parse({"--headless", "-st", "boot,subLevels", "--data-root", "sample", "--frames=60", "-r",
                     "--window", "320x480", "--fixed-dt", "0.05", "--timeout", "30", "--hw-model", "iPhone5,1",
                     "--lang", "fr", "--cpus", "1", "--documents", "/tmp/docs", "--allow-open-url", "--online", "-nl",
                     "--level", "levels:/test/test.kwz", "-d", "IPHONE5", "--input", "touches.txt"},
                    options, error))
      << error;
  EXPECT_TRUE(options.headless);
  // The slash is added by the parser: "sample" goes in and "sample/" comes out, the same form as
  // the default "data/".
  EXPECT_EQ(options.dataRoot, "sample/");
  EXPECT_TRUE(options.dataRootGiven);
  EXPECT_EQ(options.frames, 60);
  EXPECT_EQ(options.inputFile, "touches.txt");
  EXPECT_EQ(options.windowWidth, 320);
  EXPECT_EQ(options.windowHeight, 480);
  EXPECT_DOUBLE_EQ(options.fixedStep, 0.05);
  EXPECT_DOUBLE_EQ(options.timeout, 30.0);
  EXPECT_EQ(options.hardwareModel, "iPhone5,1");
  EXPECT_EQ(options.language, "fr");
  EXPECT_EQ(options.processors, 1);
  EXPECT_EQ(options.documents, "/tmp/docs");
  EXPECT_TRUE(options.allowOpenUrl);
  EXPECT_TRUE(options.online);
  // The program name stays at index 0 and each game value stays right behind its option. Host
  // options leave no trace, neither as a pair such as --timeout 30 nor as a single argument such
  // as --frames=60.
  EXPECT_EQ(options.gameArguments,
            (std::vector<std::string>{"pyrewell", "-st", "boot,subLevels", "-r", "-nl", "--level",
                                      "levels:/test/test.kwz", "-d", "IPHONE5"}));
}

TEST(HostOptions, MenuOpensAndClicksKeepTheirFramesAndPathsInOrder) {
  HostOptions options;
  std::string error;
  // Opens and clicks are mixed, yet each kind collects in its own list. Entries keep command-line
  // order and are not sorted by frame: the click for frame 46 stays ahead of the one for frame 1.
  // The backslash in the path is an ordinary character and comes through unchanged.
  ASSERT_TRUE(parse({"--menu-open", "3:Pyrewell/Quit", "--menu-click=46:Pyrewell/Rendering/Show Grid",
                     "--menu-open=5:A\\B", "--menu-click", "1:X"},
                    options, error))
      << error;
  EXPECT_EQ(options.menuOpens, (std::vector<std::pair<long long, std::string>>{{3, "Pyrewell/Quit"}, {5, "A\\B"}}));
  EXPECT_EQ(options.menuClicks,
            (std::vector<std::pair<long long, std::string>>{{46, "Pyrewell/Rendering/Show Grid"}, {1, "X"}}));
  // The value splits at a colon, and both sides must hold something: no colon, an empty frame and
  // an empty path all fail. Frames count from 1, so 0 is refused like the non-number x.
  for (const char* bad : {"Pyrewell", "0:A", "x:A", "3:", ":A"}) {
    HostOptions refused;
    EXPECT_FALSE(parse({"--menu-open", bad}, refused, error)) << bad;
    EXPECT_NE(error.find("FRAME:PATH of debug menus"), std::string::npos) << error;
  }
}

// --key N:NAME[+NAME...]: keyboard inputs of the Keyboard enum pressed
// together in a frame, by their input ids (F5 103, LeftShift 117).
TEST(HostOptions, KeyPressesNameKeyboardInputsHeldTogetherInTheirFrame) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--key", "10:F5", "--key=12:LeftShift+F5"}, options, error)) << error;
  ASSERT_EQ(options.keyPresses.size(), 2u);
  EXPECT_EQ(options.keyPresses[0].frame, 10);
  EXPECT_EQ(options.keyPresses[0].inputs, std::vector<int>{103});
  EXPECT_EQ(options.keyPresses[1].frame, 12);
  // Ids follow the order in which the names were written, not their numeric order, so LeftShift+F5
  // gives 117 before 103.
  EXPECT_EQ(options.keyPresses[1].inputs, (std::vector<int>{117, 103}));
  // This lookup asks the framework's enum table directly, without the option parser, so a shift in
  // the Keyboard numbering shows up here on its own.
  int32_t escape = 0;
  ASSERT_TRUE(findFrameworkEnumValue("Keyboard", "Escape", escape));
  EXPECT_EQ(escape, 24);
  // Names are matched with their case, so f5 fails where F5 passes. A plus with nothing before or
  // after it is an empty name and fails too, as does a value that joins nine names.
  for (const char* bad : {"F5", "0:F5", "x:F5", "3:", "3:F5+", "3:+F5", "3:f5", "3:Mouse Left", "3:A+B+C+D+E+F+G+H+I"}) {
    HostOptions refused;
    EXPECT_FALSE(parse({"--key", bad}, refused, error)) << bad;
    EXPECT_NE(error.find("FRAME:NAME[+NAME...] of keyboard inputs"), std::string::npos) << error;
  }
  EXPECT_NE(GameProgram::usageText("pyrewell").find("--key N:NAME[+NAME...]"), std::string::npos);
}

TEST(HostOptions, RenderingAndCaptureOptions) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--headless", "--capture", "frames", "--capture-every=10", "--frames", "30"}, options, error)) << error;
  EXPECT_EQ(options.captureFolder, "frames");
  EXPECT_EQ(options.captureEvery, 10);
  EXPECT_FALSE(options.noRender);
  // A separate object is used so that the defaults seen below cannot be confused with the capture
  // values set above.
  HostOptions counted;
  ASSERT_TRUE(parse({"--no-render"}, counted, error)) << error;
  EXPECT_TRUE(counted.noRender);
  EXPECT_TRUE(counted.captureFolder.empty());
  EXPECT_EQ(counted.captureEvery, 1);
  EXPECT_TRUE(counted.hud) << "the sample's hud shows by default";
  HostOptions plain;
  ASSERT_TRUE(parse({"--no-hud"}, plain, error)) << error;
  EXPECT_FALSE(plain.hud);
  // The previous parse left hud false in this object, so the true expected below can only come
  // from the --hud that follows --no-hud.
  ASSERT_TRUE(parse({"--no-hud", "--hud"}, plain, error)) << error;
  EXPECT_TRUE(plain.hud) << "the last one holds";
  EXPECT_FALSE(plain.vfxInline) << "effect batches run on the job queue by default";
  HostOptions inlined;
  ASSERT_TRUE(parse({"--vfx-inline"}, inlined, error)) << error;
  EXPECT_TRUE(inlined.vfxInline);
  HostOptions refused;
  EXPECT_FALSE(parse({"--vfx-inline=1"}, refused, error)) << "the option takes no value";
  EXPECT_NE(GameProgram::usageText("pyrewell").find("--vfx-inline"), std::string::npos);
}

TEST(HostOptions, DefaultsWithoutArguments) {
  HostOptions options;
  std::string error;
  // The list holds just the program name here, so the parser sees an argument count of 1.
  ASSERT_TRUE(parse({}, options, error));
  EXPECT_EQ(options.dataRoot, "data/");
  // This flag tells the default root apart from one the user named, which the path alone could not
  // do if the user typed the default.
  EXPECT_FALSE(options.dataRootGiven);
  EXPECT_FALSE(options.headless);
  // A count of 0 means --frames was not given. The option itself refuses 0, so the two cases
  // cannot be mixed up.
  EXPECT_EQ(options.frames, 0);
  EXPECT_DOUBLE_EQ(options.fixedStep, 1.0 / 30.0);
  EXPECT_EQ(options.gameArguments, std::vector<std::string>{"pyrewell"});
}

TEST(HostOptions, UnknownOptionsMissingAndBadValuesAreRefused) {
  struct Case {
    std::vector<const char*> arguments;
    const char* error;
  };
  // A missing value and an empty one are different faults: "--capture" at the end needs a value,
  // while "--capture=" has one that is not a folder. Numbers must be used up whole, so 12x fails.
  // The C number functions read nan as a number, which makes it a case of its own beside -1. The
  // window 0x480 has a width of 0, although it also looks like a hexadecimal number. For smoke
  // tests, commas and blanks alone count as an empty selection.
  const Case cases[] = {
      {{"--no-such-option"}, "unknown option \"--no-such-option\""},
      {{"level.kwz"}, "unknown option \"level.kwz\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"--frames"}, "--frames needs a value"},
      {{"--input"}, "--input needs a value"},
      {{"-st"}, "-st needs a value"},
      {{"--frames", "0"}, "--frames \"0\" is not a frame count"},
      {{"--frames", "12x"}, "--frames \"12x\" is not a frame count"},
      {{"--fixed-dt", "-1"}, "--fixed-dt \"-1\" is not"},
      {{"--fixed-dt", "nan"}, "--fixed-dt \"nan\" is not"},
      {{"--timeout", "0"}, "--timeout \"0\" is not a time in seconds"},
      {{"--window", "320"}, "--window \"320\" is not a size WxH"},
      {{"--window", "0x480"}, "--window \"0x480\" is not a size WxH"},
      {{"--lang", "fra"}, "--lang \"fra\" is not a two-letter language"},
      {{"--cpus", "-2"}, "--cpus \"-2\" is not a processor count"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--no-render=1"}, "--no-render takes no value"},
      {{"--capture"}, "--capture needs a value"},
      {{"--capture="}, "--capture \"\" is not a folder"},
      {{"--capture-every", "0"}, "--capture-every \"0\" is not a frame count"},
      {{"--data-root="}, "--data-root \"\" is not a folder"},
      {{"--online-settings"}, "--online-settings needs a value"},
      {{"--online-settings="}, "--online-settings \"\" is not a settings file"},
      // A selection that names no test is no normal run.
      {{"-st", ""}, "argument 2: -st \"\" names no smoke test"},
      {{"--headless", "-st", ","}, "argument 3: -st \",\" names no smoke test"},
      {{"--smokeTest= , "}, "argument 1: --smokeTest \" , \" names no smoke test"},
  };
  // Options and error are new for each case, so a message left by one refusal cannot satisfy the
  // next.
  for (const Case& c : cases) {
    HostOptions options;
    std::string error;
    EXPECT_FALSE(parse(c.arguments, options, error)) << c.arguments[0];
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A value longer than the game keeps is refused, numbered as the user
// wrote it (host options before it count too); 511 characters pass.
TEST(HostOptions, GameValuesOverFiveHundredElevenCharactersAreRefused) {
  const std::string longest(511, 'a');
  const std::string tooLong(512, 'a');
  HostOptions options;
  std::string error;
  EXPECT_TRUE(parse({"-l", longest.c_str()}, options, error)) << error;
  // Counting every word after the program name: --headless is 1, --frames 2, its value 5 is 3, -l
  // is 4, and the long value is argument 5.
  EXPECT_FALSE(parse({"--headless", "--frames", "5", "-l", tooLong.c_str()}, options, error));
  EXPECT_NE(error.find("argument 5 (the value of -l) is longer than 511 characters"), std::string::npos) << error;
  // With an equals sign, option and value share one argument, so the number reported is 2, and the
  // message names the option without its value. The joined text needs a variable of its own
  // because parse receives only a pointer to it.
  const std::string inlineValue = "--smokeTest=" + tooLong;
  EXPECT_FALSE(parse({"--headless", inlineValue.c_str()}, options, error));
  EXPECT_NE(error.find("argument 2 (the value of --smokeTest)"), std::string::npos) << error;
}

TEST(HostOptions, HelpAndTheUsageText) {
  HostOptions options;
  std::string error;
  // Asking for help is a successful parse, so a caller has to look at options.help itself before
  // going on to a normal run.
  ASSERT_TRUE(parse({"--help"}, options, error));
  EXPECT_TRUE(options.help);
  const std::string usage = GameProgram::usageText("pyrewell");
  for (const char* option :
       {"--smokeTest", "--no-level", "--data-root", "--timeout", "--allow-open-url", "--online", "--online-settings"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// --debug-link [HOST:]PORT: the script debugger's link, on the loopback
// address unless a host is given; named in the usage text.
TEST(HostOptions, TheDebugLinkOptionTakesAPortAndAnOptionalHost) {
  HostOptions options;
  std::string error;
  // The port is -1 when no link was asked for. 0 could not serve as that mark, since the option
  // accepts port 0 below.
  EXPECT_EQ(options.debugLinkPort, -1);
  ASSERT_TRUE(parse({"--debug-link", "7265"}, options, error)) << error;
  EXPECT_EQ(options.debugLinkHost, "127.0.0.1");
  EXPECT_EQ(options.debugLinkPort, 7265);
  // This parses into the same object, so both the host and the port of the first call have to be
  // replaced.
  ASSERT_TRUE(parse({"--debug-link=0.0.0.0:0"}, options, error)) << error;
  EXPECT_EQ(options.debugLinkHost, "0.0.0.0");
  EXPECT_EQ(options.debugLinkPort, 0);
  for (const char* bad : {"70000", "host:7265", "7265x", ":", "127.0.0.1:"}) {
    HostOptions refused;
    EXPECT_FALSE(parse({"--debug-link", bad}, refused, error)) << bad;
    EXPECT_NE(error.find("is not [HOST:]PORT"), std::string::npos) << error;
  }
  EXPECT_NE(GameProgram::usageText("pyrewell").find("--debug-link"), std::string::npos);
}

}  // namespace

// --online-settings FILE: the online run against the servers of a file.
TEST(HostOptions, OnlineSettingsNameTheirFileAndSwitchTheRunOn) {
  HostOptions options;
  std::string error;
  // --online is not on this command line, so the online flag checked below is switched on by
  // --online-settings alone.
  ASSERT_TRUE(parse({"--online-settings", "servers.txt", "-nl"}, options, error)) << error;
  EXPECT_TRUE(options.online);
  EXPECT_EQ(options.onlineSettings, "servers.txt");
}

// The settings file: every key read and checked, defaults where a key may
// be left out, each refusal naming its line.
TEST(OnlineSettings, AFileIsReadWholeAndEveryFaultNamesItsLine) {
  // The parser looks the bundle up on disk, so the value must name a regular file that is not
  // empty. Any such file will do: this source passes although it holds no certificates.
  const std::string bundle = std::string(KW_TEST_SOURCE_DIR) + "/host_options_test.cpp";  // a readable file
  GameProgram::OnlineSettings settings;
  std::string error;
  const std::string whole = "# servers\n\nservices = lobby.example.test:8443\n  auth-host = 10.0.0.2\n"
                            "lobby-host=lsg.example.test\nlobby-port = 3074\nca-bundle = " + bundle +
                            "\nanalytics-url = https://collector.example.test/1/\ntitle = fray_march\n";
  ASSERT_TRUE(GameProgram::parseOnlineSettings(whole, "f", settings, error)) << error;
  EXPECT_EQ(settings.services, "lobby.example.test:8443");
  EXPECT_EQ(settings.authHost, "10.0.0.2");
  EXPECT_EQ(settings.lobbyHost, "lsg.example.test");
  EXPECT_EQ(settings.lobbyPort, 3074u);
  EXPECT_EQ(settings.caBundle, bundle);
  // No emergency-url line was given, so the address is built from services, port included. The
  // ab-url key has no such derived default and stays empty.
  EXPECT_EQ(settings.emergencyUrl, "https://lobby.example.test:8443/emergency/message.php");
  EXPECT_EQ(settings.analyticsUrl, "https://collector.example.test/1/");
  EXPECT_EQ(settings.abUrl, "");
  EXPECT_EQ(settings.title, "fray_march");
  EXPECT_EQ(settings.appVersion, "1.00");
  // What the services write reads back as it was.
  GameProgram::OnlineSettings again;
  // Writing the settings out and parsing them again must give the same text. Comparing the texts
  // covers whatever formatOnlineSettings writes, so a key it writes but the parser rejects fails
  // here.
  ASSERT_TRUE(GameProgram::parseOnlineSettings(GameProgram::formatOnlineSettings(settings), "f", again, error))
      << error;
  EXPECT_EQ(GameProgram::formatOnlineSettings(again), GameProgram::formatOnlineSettings(settings));

  const std::string required = "auth-host = a\nlobby-host = b\nlobby-port = 1\nca-bundle = " + bundle + "\n";
  const std::string empty = std::filesystem::temp_directory_path() / ("empty_bundle_" + std::to_string(getpid()));
  // The unnamed stream creates the file and closes it within this statement, leaving it at zero
  // bytes. The process id in the name keeps test processes running side by side apart.
  std::ofstream{empty};
  // The text is a std::string rather than a pointer because one case carries a NUL in the middle
  // and others are joined from paths known only at run time.
  struct Case {
    std::string text;
    const char* error;
  };
  // Many texts lack required keys and still expect the fault of their own line, so line faults
  // have to be reported before missing keys. A missing key belongs to no line, hence "f: services
  // is missing" without a number. 65536 is one above the highest port. The title with a NUL passes
  // its length as sizeof minus 1, since building the string from the literal alone would stop at
  // the NUL.
  const Case cases[] = {
      {required, "f: services is missing"},
      {"services = s\n" + required + "lobby-port = 2\n", "f line 6: lobby-port is given twice"},
      {"services = s\n" + required + "colour = red\n", "line 6: unknown key \"colour\""},
      {"services = s:0\n" + required, "line 1: services \"s:0\" is not HOST[:PORT]"},
      {"services = s/x\n" + required, "is not HOST[:PORT]"},
      {"services = s\nauth-host = a b\n", "line 2: auth-host \"a b\" is not a host name or address"},
      {"lobby-port = 65536\n", "line 1: lobby-port \"65536\" is not a port"},
      {"ca-bundle = /no/such/bundle.pem\n", "line 1: the CA bundle \"/no/such/bundle.pem\" cannot be read"},
      {"emergency-url = http://s/e.php\n", "line 1: emergency-url \"http://s/e.php\" is not an https address"},
      {"ab-url = https://s\n", "is not an https address"},
      {"title = a;b\n", "line 1: title \"a;b\" may hold"},
      {"just words\n", "line 1: \"just words\" is not \"key = value\""},
      {"title = " + std::string(600, 'x') + "\n", "line 1: the value of title is longer than 511 characters"},
      // A CA bundle that is a folder, a device or empty cannot be one.
      {"ca-bundle = " + std::string(KW_TEST_SOURCE_DIR) + "\n", "line 1: the CA bundle \"" KW_TEST_SOURCE_DIR "\" is not a file"},
      {"ca-bundle = /dev/null\n", "line 1: the CA bundle \"/dev/null\" is not a file"},
      {"ca-bundle = " + empty + "\n", "\" is empty"},
      // Bytes that would not print are shown escaped: a NUL cuts nothing.
      {std::string("title = a\0b;\x1b[31m\n", sizeof("title = a\0b;\x1b[31m\n") - 1), "line 1: title \"a\\x00b;\\x1B[31m\" may hold"},
      {"services = [::1\n" + required, "line 1: services \"[::1\" is not HOST[:PORT]"},
      {"services = [fe80::zz]:443\n" + required, "is not HOST[:PORT]"},
      {"services = s\nauth-host = [::1]x\n", "line 2: auth-host \"[::1]x\" is not a host name or address"},
  };
  for (const Case& c : cases) {
    GameProgram::OnlineSettings refused;
    EXPECT_FALSE(GameProgram::parseOnlineSettings(c.text, "f", refused, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_FALSE(GameProgram::readOnlineSettings("/no/such/settings.txt", settings, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  // One case in the loop names this file, so it has to exist until here. Between its creation and
  // this line there are only EXPECT checks, which do not leave the test, so the file is removed
  // even when a case fails.
  std::filesystem::remove(empty);

  // A byte-order mark before the first key is no part of it; IPv6
  // literals in brackets: with the services' port, and as hosts (kept
  // without the brackets the sockets do not take).
  const std::string marked = "\xEF\xBB\xBFservices = [::1]:443\nauth-host = [::1]\nlobby-host = fe80::1\n"
                             "lobby-port = 1\nca-bundle = " + bundle + "\n";
  // The object still holds the values of the first file, so the emergency address has to be worked
  // out again from the new services line.
  ASSERT_TRUE(GameProgram::parseOnlineSettings(marked, "f", settings, error)) << error;
  // Here the brackets stay, because they separate the address from the port and the https address
  // built from it needs them as well.
  EXPECT_EQ(settings.services, "[::1]:443");
  EXPECT_EQ(settings.authHost, "::1");
  EXPECT_EQ(settings.lobbyHost, "fe80::1");
  EXPECT_EQ(settings.emergencyUrl, "https://[::1]:443/emergency/message.php");
}
