#include "game/program/host_options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace GameProgram {

namespace {

// The game's options: the short and long name and whether a value follows.
struct GameOption {
  const char* shortName;
  const char* longName;
  bool takesValue;
};
constexpr GameOption kGameOptions[] = {
    {"-d", "--device", true}, {"-st", "--smokeTest", true}, {"-l", "--level", true},
    {"-r", "--run", false},   {"-nl", "--no-level", false},
};

const GameOption* findGameOption(const std::string& name) {
  for (const GameOption& option : kGameOptions) {
    if (name == option.shortName || name == option.longName) return &option;
  }
  return nullptr;
}

bool readInteger(const std::string& text, long long minimum, long long maximum, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long read = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || read < minimum || read > maximum) return false;
  value = read;
  return true;
}

bool readSeconds(const std::string& text, double maximum, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(read) || read <= 0.0 || read > maximum) {
    return false;
  }
  value = read;
  return true;
}

bool readWindow(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long long w = 0;
  long long h = 0;
  if (!readInteger(text.substr(0, x), 1, 16384, w) || !readInteger(text.substr(x + 1), 1, 16384, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// The most characters the game keeps of an option's value.
constexpr size_t kLongestGameValue = 511;

// Whether a comma-separated selection holds a name that is not blank.
bool namesATest(const std::string& text) {
  for (char c : text) {
    if (c != ',' && std::isspace(static_cast<unsigned char>(c)) == 0) return true;
  }
  return false;
}

bool isLanguage(const std::string& text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
         std::isalpha(static_cast<unsigned char>(text[1])) != 0;
}

// [HOST:]PORT: an IPv4 address (default the loopback address) and a port.
bool readDebugLink(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  const std::string address = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  long long number = 0;
  in_addr parsed{};
  if (!readInteger(colon == std::string::npos ? text : text.substr(colon + 1), 0, 65535, number) ||
      ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
    return false;
  }
  host = address;
  port = static_cast<int>(number);
  return true;
}

}  // namespace

bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error) {
  options.gameArguments.clear();
  options.gameArguments.emplace_back(argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "pyrewell");
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] != nullptr ? argv[i] : "";
    std::string name = argument;
    std::string inlineValue;
    bool hasInlineValue = false;
    if (argument.rfind("--", 0) == 0) {
      const size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
        hasInlineValue = true;
      }
    }
    // The option's value: after '=', else the next argument.
    auto value = [&](std::string& out) {
      if (hasInlineValue) {
        out = inlineValue;
        return true;
      }
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        error = name + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto bad = [&](const std::string& text, const char* expected) {
      error = name + " \"" + text + "\" is not " + expected;
      return false;
    };
    auto noValue = [&]() {
      if (!hasInlineValue) return true;
      error = name + " takes no value";
      return false;
    };
    std::string text;
    if (const GameOption* game = findGameOption(name)) {
      if (!game->takesValue) {
        if (!noValue()) return false;
        options.gameArguments.push_back(name);
        continue;
      }
      if (!value(text)) return false;
      // The game keeps at most 511 characters of a value; a longer one is
      // refused here, counted as the user wrote it (the value's own place
      // among the arguments).
      if (text.size() > kLongestGameValue) {
        error = "argument " + std::to_string(i) + " (the value of " + name + ") is longer than " +
                std::to_string(kLongestGameValue) + " characters";
        return false;
      }
      if ((name == "-st" || name == "--smokeTest") && !namesATest(text)) {
        error = "argument " + std::to_string(i) + ": " + name + " \"" + text + "\" names no smoke test";
        return false;
      }
      options.gameArguments.push_back(name);
      options.gameArguments.push_back(text);
    } else if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--headless") {
      if (!noValue()) return false;
      options.headless = true;
    } else if (name == "--no-render") {
      if (!noValue()) return false;
      options.noRender = true;
    } else if (name == "--hud") {
      if (!noValue()) return false;
      options.hud = true;
    } else if (name == "--no-hud") {
      if (!noValue()) return false;
      options.hud = false;
    } else if (name == "--passes") {
      if (!noValue()) return false;
      options.passes = true;
    } else if (name == "--classes") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a file");
      options.classesFile = text;
    } else if (name == "--capture") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a folder");
      options.captureFolder = text;
    } else if (name == "--capture-every") {
      if (!value(text)) return false;
      if (!readInteger(text, 1, 1000000000LL, options.captureEvery)) return bad(text, "a frame count");
    } else if (name == "--online") {
      if (!noValue()) return false;
      options.online = true;
    } else if (name == "--online-settings") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a settings file");
      options.online = true;
      options.onlineSettings = text;
    } else if (name == "--allow-open-url") {
      if (!noValue()) return false;
      options.allowOpenUrl = true;
    } else if (name == "--verify-light-maps") {
      if (!noValue()) return false;
      options.verifyLightMaps = true;
    } else if (name == "--data-root") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a folder");
      options.dataRoot = text.back() == '/' ? text : text + "/";
      options.dataRootGiven = true;
    } else if (name == "--documents") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a folder");
      options.documents = text;
    } else if (name == "--window") {
      if (!value(text)) return false;
      if (!readWindow(text, options.windowWidth, options.windowHeight)) return bad(text, "a size WxH");
    } else if (name == "--input") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a file");
      options.inputFile = text;
    } else if (name == "--toys") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a file");
      options.toysFile = text;
    } else if (name == "--audio-out") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a file");
      options.audioOut = text;
    } else if (name == "--bodies-out") {
      if (!value(text)) return false;
      if (text.empty()) return bad(text, "a file");
      options.bodiesOut = text;
    } else if (name == "--frames") {
      if (!value(text)) return false;
      if (!readInteger(text, 1, 1000000000LL, options.frames)) return bad(text, "a frame count");
    } else if (name == "--menu-click" || name == "--menu-open") {
      if (!value(text)) return false;
      const size_t colon = text.find(':');
      long long frame = 0;
      if (colon == std::string::npos || colon + 1 >= text.size() || text.size() > 300 ||
          !readInteger(text.substr(0, colon), 1, 1000000000LL, frame)) {
        return bad(text, name == "--menu-click" ? "FRAME:PATH of a debug menu option" : "FRAME:PATH of debug menus");
      }
      (name == "--menu-click" ? options.menuClicks : options.menuOpens).push_back({frame, text.substr(colon + 1)});
    } else if (name == "--print-screen") {
      if (!value(text)) return false;
      if (!readInteger(text, 1, 1000000000LL, options.printScreenFrame)) return bad(text, "a frame number");
    } else if (name == "--fixed-dt") {
      if (!value(text)) return false;
      if (!readSeconds(text, 10.0, options.fixedStep)) return bad(text, "a step in seconds (above 0, at most 10)");
    } else if (name == "--timeout") {
      if (!value(text)) return false;
      if (!readSeconds(text, 86400.0, options.timeout)) return bad(text, "a time in seconds");
    } else if (name == "--hw-model") {
      if (!value(text)) return false;
      if (text.empty() || text.size() > 255) return bad(text, "a model name");
      options.hardwareModel = text;
    } else if (name == "--lang") {
      if (!value(text)) return false;
      if (!isLanguage(text)) return bad(text, "a two-letter language");
      options.language = text;
    } else if (name == "--cpus") {
      if (!value(text)) return false;
      long long count = 0;
      if (!readInteger(text, 1, 4096, count)) return bad(text, "a processor count");
      options.processors = static_cast<int>(count);
    } else if (name == "--debug-link") {
      if (!value(text)) return false;
      if (!readDebugLink(text, options.debugLinkHost, options.debugLinkPort)) return bad(text, "[HOST:]PORT (an IPv4 address, a port 0-65535)");
    } else {
      error = "unknown option \"" + argument + "\"";
      return false;
    }
  }
  return true;
}

std::string usageText(const char* programName) {
  std::string text = "usage: ";
  text += programName != nullptr ? programName : "pyrewell";
  text +=
      " [options]\n"
      "Game options:\n"
      "  -d, --device KIND       force the KW_CORE_DEVICE kind (a name or number)\n"
      "  -st, --smokeTest NAMES  run the smoke tests of these names (comma-separated)\n"
      "  -l, --level PATH        the level to load\n"
      "  -r, --run               start in run mode\n"
      "  -nl, --no-level         load no level even if the settings name one\n"
      "Host options:\n"
      "  --data-root DIR         the data root (default data/)\n"
      "  --documents DIR         the documents folder\n"
      "  --headless              draw off screen\n"
      "  --no-render             open no window and draw nothing (frames are counted)\n"
      "  --capture DIR           write presented frames as DIR/frame-NNNNN.png\n"
      "  --capture-every N       with --capture: every Nth presented frame (default 1)\n"
      "  --no-hud                hide the sample's hud (--hud shows it)\n"
      "  --passes                print each render pass's draw calls in the last frame drawn\n"
      "  --classes FILE          write the registered classes there at the end (as kwtool classes lists them)\n"
      "  --window WxH            the screen size (default 1024x768)\n"
      "  --frames N              quit after N frames\n"
      "  --print-screen N        press \"Print Screen\" in frame N (a screenshot)\n"
      "  --menu-open N:PATH      open the debug menu columns along PATH in frame N (repeatable)\n"
      "  --menu-click N:PATH     open them and choose the debug menu option PATH in frame N (repeatable)\n"
      "  --input FILE            touches to play: lines \"FRAME began|moved|ended ID X Y\"\n"
      "  --fixed-dt S            seconds of virtual time per frame (default 1/30)\n"
      "  --timeout S             stop with 124 after S seconds (the summary line printed)\n"
      "  --hw-model NAME         the hardware model name\n"
      "  --lang xx               the preferred language\n"
      "  --cpus N                the processor count\n"
      "  --allow-open-url        allow opening web addresses\n"
      "  --verify-light-maps     show light-mapped scenery only while its level's static entities match its hash\n"
      "  --debug-link [HOST:]PORT  listen for the script debugger there (host default 127.0.0.1)\n"
      "  --online                log on over loopback stand-ins (real time, until logged on)\n"
      "  --online-settings FILE  log on to the servers the file names (hosts, ports, CA bundle, title)\n"
      "  --toys FILE             a simulated toy reader: lines \"FRAME place SLOT TAG.bin\" and \"FRAME remove SLOT\"\n"
      "  --audio-out FILE.wav    write the mixed sound there (16-bit stereo PCM, the run's virtual time)\n"
      "  --bodies-out FILE       at the end, one line per rigid body: \"ENTITY X Y Z asleep|awake TYPE\"\n"
      "  --help                  this text\n";
  return text;
}

}  // namespace GameProgram
