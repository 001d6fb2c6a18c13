// pyrewell-online-services: the program's loopback online services as a
// process of their own, for runs of pyrewell --online-settings FILE.
//
//   pyrewell-online-services --data-root DIR --settings FILE
//
// Serves the online folder of the data root (DIR/online/: the title
// configuration, client parameters, emergency message, user resources and
// content, as --online serves them), writes the settings that point the
// online layer at the services to FILE (whole, under its name only once it
// is complete) and runs until SIGTERM or SIGINT; it then prints the names
// of the analytics events its collector received ("online analytics
// received \"NAME\"") and exits 0. A file that cannot be read, a service
// that cannot listen or a settings file that cannot be written exits 1;
// wrong arguments exit 2.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "game/program/online_services.h"
#include "game/program/online_settings.h"
#include "online/sdk/nhCore/nh_core.h"

namespace {

volatile sig_atomic_t gStop = 0;
void onStop(int) { gStop = 1; }

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s --data-root DIR --settings FILE\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataRoot, settingsPath;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if ((name == "--data-root" || name == "--settings") && i + 1 < argc) {
      (name == "--data-root" ? dataRoot : settingsPath) = argv[++i];
    } else if (name == "--help" || name == "-h") {
      usage(argv[0]);
      return 0;
    } else {
      return usage(argv[0]);
    }
  }
  if (dataRoot.empty() || settingsPath.empty()) return usage(argv[0]);
  if (dataRoot.back() != '/') dataRoot += '/';

  struct sigaction action {};
  action.sa_handler = &onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  nhCore::init(true);
  GameProgram::OnlineServices services;
  std::string error;
  if (!services.start(dataRoot + "online/", error)) {
    std::fprintf(stderr, "pyrewell-online-services: %s\n", error.c_str());
    return 1;
  }
  const std::string partial = settingsPath + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << GameProgram::formatOnlineSettings(services.settings());
    if (!file.flush()) {
      std::fprintf(stderr, "pyrewell-online-services: the settings file \"%s\" cannot be written\n",
                   settingsPath.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), settingsPath.c_str()) != 0) {
    std::fprintf(stderr, "pyrewell-online-services: the settings file \"%s\" cannot be written\n",
                 settingsPath.c_str());
    return 1;
  }
  std::printf("pyrewell-online-services: serving; the settings are in %s\n", settingsPath.c_str());
  std::fflush(stdout);
  while (!gStop) {
    services.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const std::string& name : services.analyticsEventNames()) {
    std::printf("online analytics received \"%s\"\n", name.c_str());
  }
  std::printf("pyrewell-online-services: stopped\n");
  return 0;
}
