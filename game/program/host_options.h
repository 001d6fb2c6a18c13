#pragma once

#include <string>
#include <utility>
#include <vector>

// The options of the program on this host, read before the game's own
// options: where the data and the documents are, whether a window is drawn,
// how many frames run and how long one virtual frame lasts, the watchdog,
// and the device facts a test may set.
//
//   --data-root DIR     the data root (default "data/" beside the program;
//                       a given folder is taken from the working folder)
//   --documents DIR     the documents folder (default: beside the program)
//   --headless          frames are drawn off screen (surfaceless EGL) and
//                       not read back
//   --no-render         no window is opened and nothing is drawn (the
//                       frames still run and are counted)
//   --capture DIR       every presented frame (see --capture-every) is
//                       read back and written as DIR/frame-NNNNN.png, NNNNN
//                       the present's number from 1
//   --capture-every N   with --capture: presents N, 2N, 3N ...
//   --no-hud            hide the sample's hud (a sprite, a text and a
//                       debug line, shown on every drawn run); --hud
//                       shows it again
//   --passes            print the draw calls of each render pass in the
//                       last frame drawn, once, before the summary line
//   --classes FILE      write every class registered by the end of the run
//                       to FILE as "kwtool classes" lists them ("Name
//                       Parent", one a line, sorted by name)
//   --window WxH        the screen's size in points (default 1024x768)
//   --frames N          quit after N frames (exit 0)
//   --menu-open N:PATH  the debug menu columns along PATH open in frame N,
//                       as taps would (they stay open until a tap
//                       elsewhere or a choice closes them; repeatable)
//   --menu-click N:PATH the same columns open in frame N and the entry
//                       PATH is chosen, as a tap does (repeatable)
//   --print-screen N    the "Print Screen" input is pressed in frame N (a
//                       screenshot lands in the documents folder)
//   --input FILE        play the touch sequence of the file (see
//                       input_sequence.h); a refused file exits with 2
//   --fixed-dt S        seconds of virtual time per frame (default 1/30)
//   --timeout S         a watchdog: after S seconds of real time the run
//                       stops at its next frame (its summary line printed)
//                       with exit status 124
//   --hw-model NAME     the hardware model name the device kind comes from
//   --lang xx           the preferred language (two letters)
//   --cpus N            the processor count
//   --allow-open-url    opening web addresses is allowed
//   --verify-light-maps a level's light-mapped scenery shows only while the
//                       hash of its static entities matches the stored one
//   --debug-link [HOST:]PORT  the script debugger's link listens there
//                       (HOST an IPv4 address, default the loopback one)
//   --online            log on over loopback: the lobby, authentication
//                       and HTTPS stand-ins run in the program, frames run
//                       in real time until player 0 is logged on
//                       anonymously (status 3), --frames or --timeout
//   --online-settings FILE  as --online, against the servers the file names
//                       (online_settings.h); no stand-in is started
//   --toys FILE         a simulated toy reader plugged in, its toys placed
//                       and removed as the file says (plinth/sim/toy_script.h);
//                       a refused file exits with 255
//   --bodies-out FILE   when the run ends, one line per rigid body:
//                       "ENTITY X Y Z asleep|awake dynamic|static|kinematic"
//                       (the entity's world position); a file that cannot
//                       be written exits with 255 before the first frame
//
// The game's options pass through unchanged: -d/--device, -st/--smokeTest
// and -l/--level with a value, -r/--run and -nl/--no-level. Anything else
// is an unknown option. Each option may also be written "--name=value".

namespace GameProgram {

struct HostOptions {
  std::string dataRoot = "data/";  // the default is beside the program
  bool dataRootGiven = false;
  std::string documents;
  bool headless = false;
  bool noRender = false;
  std::string captureFolder;  // empty: no capture
  long long captureEvery = 1;
  bool hud = true;  // the sample's hud on drawn runs
  bool passes = false;  // print each pass's draw calls at the end
  std::string classesFile;  // empty: the classes are not written
  int windowWidth = 1024;
  int windowHeight = 768;
  long long frames = 0;  // 0: no limit
  long long printScreenFrame = 0;  // 0: never
  // Debug menu paths opened and entries chosen: (frame, path), in the
  // order given.
  std::vector<std::pair<long long, std::string>> menuOpens;
  std::vector<std::pair<long long, std::string>> menuClicks;
  std::string inputFile;  // a touch sequence to play; empty: none
  double fixedStep = 1.0 / 30.0;
  double timeout = 0.0;  // 0: no watchdog
  std::string hardwareModel;
  std::string language;
  int processors = 0;  // 0: the host's
  bool allowOpenUrl = false;
  bool verifyLightMaps = false;
  std::string debugLinkHost;  // with debugLinkPort: the script debugger's link
  int debugLinkPort = -1;     // -1: no link asked for
  bool online = false;
  std::string onlineSettings;  // with online: the servers' settings file; empty: the stand-ins
  std::string toysFile;  // a toy script for a simulated reader; empty: none
  std::string audioOut;  // the mixed sound as a WAV file; empty: none
  std::string bodiesOut;  // the rigid bodies' places at the end; empty: none
  bool help = false;
  // The program name and the game's options, in order.
  std::vector<std::string> gameArguments;
};

// Reads the arguments; false with a message in `error` for an unknown
// option, a missing value or a value that does not read.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

// The usage text (options of both kinds).
std::string usageText(const char* programName);

}  // namespace GameProgram
