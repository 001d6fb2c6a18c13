#pragma once

namespace Core {
class kwStringRef;
}  // namespace Core

// The texts the runtime keeps alive for the rest of the run: texts stored
// into string fields that do not count their string, and texts handed out by
// a read through a field reference that nothing else holds. One reference
// per distinct text, dropped at Core shut-down.

namespace DotNet {

void keepText(const Core::kwStringRef& text);

}  // namespace DotNet
