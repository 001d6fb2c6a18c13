#include "tools/kwtool/script_command.h"
#include "tools/kwtool/script_import_command.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/io/darwin/platform_paths.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/settings/registry.h"
#include "script/values/register_all_types.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "tools/kwtool/object_system_start.h"

namespace {

// How many times a suspended thread is resumed before the call is given up
// (nothing else runs the frame loop here).
constexpr int kMaxResumes = 1000000;
// The longest input line read; the rest of a longer one is dropped.
constexpr size_t kMaxLine = 64 * 1024;
// The step budget of one call (thread.h) when the settings give none.
constexpr int64_t kToolStepLimit = 1000000000;

std::string enginePath(const char* hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) == nullptr) return std::string();
    path = std::string(here) + "/" + path;
  }
  return "host:" + path;
}

// The words of a line.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// An integer argument: decimal (or 0x hexadecimal), -2147483648 to
// 4294967295, kept as its 32-bit word.
bool parseArgument(const std::string& text, uint32_t* word) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) return false;
  *word = static_cast<uint32_t>(value);
  return true;
}

// The static method of that class and name that takes count arguments.
DotNet::DotNetMethodDefinition* findStatic(const std::string& className, const std::string& methodName, int count) {
  DotNet::kwDotNetMetaObject* meta = DotNet::asScriptMeta(Core::kwFindMetaObject(className.c_str()));
  if (meta == nullptr) return nullptr;
  for (DotNet::DotNetMethodDefinition* method = DotNet::findMethod(meta, methodName.c_str(), nullptr);
       method != nullptr; method = method->_next) {
    if (method->isStatic() && method->getParameterCount() == count && method->_name.c_str() != nullptr &&
        methodName == method->_name.c_str()) {
      return method;
    }
  }
  return nullptr;
}

// Runs one line; false (with the reason) when it cannot run.
bool runLine(DotNet::DotNetRuntime* runtime, const std::string& line, std::string* out) {
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) {
    *out = "error: no method named";
    return false;
  }
  const std::string& qualified = words[0];
  const size_t dot = qualified.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == qualified.size()) {
    *out = "error: '" + qualified + "' is not Namespace.Type.Method";
    return false;
  }
  std::vector<uint32_t> arguments;
  for (size_t i = 1; i < words.size(); ++i) {
    uint32_t word = 0;
    if (!parseArgument(words[i], &word)) {
      *out = "error: '" + words[i] + "' is not a 32-bit integer";
      return false;
    }
    arguments.push_back(word);
  }
  const std::string className = qualified.substr(0, dot);
  const std::string methodName = qualified.substr(dot + 1);
  DotNet::DotNetMethodDefinition* method = findStatic(className, methodName, static_cast<int>(arguments.size()));
  if (method == nullptr) {
    *out = "error: no static method " + qualified + " taking " + std::to_string(arguments.size()) + " arguments";
    return false;
  }
  DotNet::DotNetThread* thread = runtime->createThread(method->_owner);
  if (thread == nullptr) {
    *out = "error: out of script memory";
    return false;
  }
  DotNet::DotNetMethodCall* frame = thread->pushCall(method, nullptr, nullptr);
  if (frame == nullptr) {
    runtime->destroyThread(thread);
    *out = "error: out of script memory";
    return false;
  }
  for (size_t i = 0; i < arguments.size(); ++i) frame->_parameters[i].setInt(static_cast<int32_t>(arguments[i]));
  DotNet::DotNetData result;
  int resumes = 0;
  while (DotNet::runThread(thread, &result) != 0 && ++resumes < kMaxResumes) {
  }
  const bool ended = thread->getFrameCount() == 0;
  const char* fault = thread->_fault;
  runtime->destroyThread(thread);
  if (!ended) {
    *out = "error: the script thread did not end";
    return false;
  }
  if (fault != nullptr) {
    *out = std::string("error: the script thread was ended: the method ") + fault;
    return false;
  }
  char text[32];
  if (result.getElementType() == DotNet::kElementTypeString) {
    // A text: "s:" and its bytes, those outside printable ASCII (and the
    // backslash) as \xNN; "null" for no text.
    std::snprintf(text, sizeof(text), "0x%08x ", result.getType()._flags);
    *out = text;
    const char* chars = result.getString();
    if (chars == nullptr) {
      *out += "null";
      return true;
    }
    *out += "s:";
    for (const char* c = chars; *c != '\0'; ++c) {
      const unsigned char byte = static_cast<unsigned char>(*c);
      if (byte < 0x20 || byte > 0x7e || byte == '\\') {
        std::snprintf(text, sizeof(text), "\\x%02x", byte);
        *out += text;
      } else {
        *out += static_cast<char>(byte);
      }
    }
    return true;
  }
  std::snprintf(text, sizeof(text), "0x%08x 0x%08x", result.getType()._flags, result.getWord());
  *out = text;
  return true;
}

int scriptCall(int argc, char** argv) {
  // --step-limit N: the step budget of each call (0: none).
  long long stepLimit = -1;
  if (argc >= 2 && std::strcmp(argv[0], "--step-limit") == 0) {
    char* end = nullptr;
    errno = 0;
    stepLimit = std::strtoll(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || stepLimit < 0) {
      std::fprintf(stderr, "kwtool: --step-limit \"%s\" is not a step count\n", argv[1]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 1) {
    std::fprintf(stderr, "usage: kwtool script call [--step-limit N] LIB.hgl [LIB2.hgl ...] < calls\n");
    return 2;
  }
  Core::kwSetProgramFolder("/");
  if (kwtool::startObjectSystem() != 0) return 1;
  int status = 0;
  {
    // Every script type: the runtime's, its base library and the engine
    // bindings, and the engine classes the game registers (the framework's
    // and its modules', the toy reader's), so that libraries naming engine
    // classes load and their natives run.
    if (kwtool::registerFrameworkClasses() != 0) {
      kwtool::stopObjectSystem();
      return 1;
    }
    if (DotNet::registerRuntimeTypes() == nullptr || DotNet::registerRuntimeEnums() == nullptr) {
      std::fprintf(stderr, "kwtool: the script runtime could not be registered\n");
      kwtool::stopObjectSystem();
      return 1;
    }
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    Core::kwSmartPointer<DotNet::DotNetRuntime> runtime(made);
    Core::kwObjectRelease(made);
    std::vector<Core::kwSmartPointer<DotNet::DotNetLibrary>> libraries;
    for (int i = 0; i < argc && status == 0; ++i) {
      Core::kwSmartPointer<DotNet::DotNetLibrary> library;
      if (runtime) DotNet::loadLibrary(library, enginePath(argv[i]).c_str(), runtime.get(), nullptr, nullptr);
      if (!library) {
        std::fprintf(stderr, "kwtool: the script library %s could not be loaded\n", argv[i]);
        status = 1;
      }
      libraries.push_back(library);
    }
    if (status == 0) {
      // An endless loop ends its call instead of the tool, unless the
      // settings give a budget of their own.
      int steps = 0;
      Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
      if (stepLimit >= 0) {
        DotNet::setStepLimit(stepLimit);
      } else if (registry == nullptr || registry->getInt("DotNet/@stepLimit", steps) != 0) {
        DotNet::setStepLimit(kToolStepLimit);
      }
      std::string line;
      bool tooLong = false;
      // Every input line (up to a line feed or the end of the input) gives
      // one output line, whatever bytes it holds.
      for (int c = std::getchar(); c != EOF;) {
        if (c != '\n') {
          if (line.size() < kMaxLine) {
            line.push_back(static_cast<char>(c));
          } else {
            tooLong = true;
          }
          c = std::getchar();
          if (c != EOF) continue;
        } else {
          c = std::getchar();
        }
        std::string out;
        if (tooLong) {
          out = "error: the line is longer than " + std::to_string(kMaxLine) + " bytes";
          status = 1;
        } else if (line.find('\0') != std::string::npos) {
          out = "error: the line holds a NUL byte";
          status = 1;
        } else if (!runLine(runtime.get(), line, &out)) {
          status = 1;
        }
        std::printf("%s\n", out.c_str());
        std::fflush(stdout);
        line.clear();
        tooLong = false;
      }
    }
    libraries.clear();
  }
  kwtool::stopObjectSystem();
  return status;
}

}  // namespace

int kwtoolScriptCommand(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "call") == 0) return scriptCall(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "import") == 0) return kwtoolScriptImport(argc - 1, argv + 1);
  std::fprintf(stderr,
               "usage: kwtool script call [--step-limit N] LIB.hgl [LIB2.hgl ...]\n"
               "                                                    run static methods named on standard input\n"
               "                                                    (each at most N steps, default 1000000000)\n"
               "       kwtool script import ASSEMBLY OUT.hgl        convert a compiled CLI assembly into a script library\n");
  return 2;
}
