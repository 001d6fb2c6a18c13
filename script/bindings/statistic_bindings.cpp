#include "script/bindings/statistic_bindings.h"

#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kkwDotNetStatisticNatives, "kwDotNetStatistic");

KW_REGISTER_CLASS(kwDotNetStatistic, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kkwDotNetStatisticNatives))

}  // namespace DotNet
