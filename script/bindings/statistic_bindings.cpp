/*
 * Binds four script methods to one native that reads the name argument, touches the statistics
 * context and returns void. The table pairs internal names with public names and argument lists,
 * and the class registration at the end attaches it.
 */
#include "script/bindings/statistic_bindings.h"

#include "core/runtime/platform/statistics.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

namespace {

// Each reads the statistic's name and makes sure the statistics context
// exists; nothing is recorded.
int touchContext(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  [[maybe_unused]] const char* name = stringArgument(call, 0);
  Core::kwStatisticContext::getInstance();
  return kDotNetExitReturnVoid;
}

// The float of add and set is declared for the script side, while the shared native reads argument
// 0 alone.
constexpr NativeEntry kStatisticEntries[] = {
    {"startTiming_Internal", &touchContext, "startTiming", "string"},
    {"endTiming_Internal", &touchContext, "endTiming", "string"},
    {"add_Internal", &touchContext, "add", "string,float"},
    {"set_Internal", &touchContext, "set", "string,float"},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kkwDotNetStatisticNatives, "kwDotNetStatistic", kStatisticEntries);

KW_REGISTER_CLASS(kwDotNetStatistic, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwDotNetStatisticNatives))

}  // namespace DotNet
