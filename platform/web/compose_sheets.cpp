#include "platform/web/compose_sheets.h"

namespace PlatformWeb {

ComposeSheets& ComposeSheets::shared() {
  static ComposeSheets sheets;
  return sheets;
}

bool MailComposeSheet::canSendMail() { return ComposeSheets::shared().canSendMail; }
bool MessageComposeSheet::canSendText() { return ComposeSheets::shared().canSendText; }

}  // namespace PlatformWeb
