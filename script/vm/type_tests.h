#pragma once

#include "script/vm/dotnet_type.h"

// Type tests of casts and overload resolution.

namespace DotNet {

class DotNetMethodSignature;

// Whether a value of type actual may stand where expected is asked for.
// With checkDerivation, two classes are compatible only when actual's class
// is expected's or derives from it; without it any two classes are.
bool isTypeCompatible(const DotNetType& actual, const DotNetType& expected, bool checkDerivation);
// The overload score of two signatures: 1 when either takes one Void
// parameter, -1 for different parameter counts, else 100 plus 10 per
// identical parameter and 1 per compatible one (`this` not scored for
// instance methods).
int matchSignatures(const DotNetMethodSignature* a, const DotNetMethodSignature* b);

}  // namespace DotNet
