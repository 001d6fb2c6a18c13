#pragma once

namespace Core {
class kwMetaEnum;
}  // namespace Core

namespace DotNet {

// Registers the runtime's thirteen enums in order, each once (a second call
// finds them registered); returns the last, `DataRepresentation`.
Core::kwMetaEnum* registerRuntimeEnums();
// The registered enums that meta fields and type names use.
Core::kwMetaEnum* getElementTypeEnum();
Core::kwMetaEnum* getWatchTypeEnum();
Core::kwMetaEnum* getDebuggerBreakReasonEnum();

}  // namespace DotNet
