#include "script/vm/interpreter.h"

namespace DotNet {

int runInterpreter(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

}  // namespace DotNet
