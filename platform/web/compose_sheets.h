#pragma once

#include <string>
#include <vector>

// The mail and text compose sheets, standing in for the platform's: a sheet
// keeps what it was given; presenting one records a copy in the sheet
// records, and finishing it tells its delegate. Whether the device can send
// mail or text is a switch (on by default). Main thread only.

namespace PlatformWeb {

class MailComposeSheet;
class MessageComposeSheet;

class ComposeSheetDelegate {
 public:
  virtual ~ComposeSheetDelegate() = default;
  virtual void mailSheetFinished(MailComposeSheet&, int result) = 0;
  virtual void messageSheetFinished(MessageComposeSheet&, int result) = 0;
};

class MailComposeSheet {
 public:
  static bool canSendMail();
  ComposeSheetDelegate* delegate = nullptr;
  std::string subject;
  std::string body;
  bool bodyIsHtml = false;
  std::vector<std::string> toRecipients;
  std::vector<std::string> ccRecipients;
  std::vector<std::string> bccRecipients;
};

class MessageComposeSheet {
 public:
  static bool canSendText();
  ComposeSheetDelegate* delegate = nullptr;
  std::string body;
  std::vector<std::string> recipients;
};

class ComposeSheets {
 public:
  static ComposeSheets& shared();
  bool canSendMail = true;
  bool canSendText = true;
  std::vector<MailComposeSheet> presentedMail;
  std::vector<MessageComposeSheet> presentedText;
  void reset() { *this = ComposeSheets(); }
};

}  // namespace PlatformWeb
