#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/report_context.h"

// Registration of the text services: the log channels, the report-context
// stack and compiled regular expressions.

namespace Core {

KW_REGISTER_CLASS(kwLogHandler, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMemoStack, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRegularExpression, KW_NO_FIELDS)

}  // namespace Core
