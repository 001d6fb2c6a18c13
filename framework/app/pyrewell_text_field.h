#pragma once

#include <atomic>
#include <string>

#include "platform/shell/text_field.h"

// The hidden text field that carries typed text, and its delegate's filter.
//
// The filter: a replacement holding anything but letters and digits (ASCII)
// is refused. A change at any position other than 5 is accepted while the
// position is below maxTextLength (compared unsigned); a change at position
// 5 that types something first appends "-" to the text, so entries read
// five characters, a dash, further characters; a deletion at 5 is accepted.
// A replacement of more than one character (a paste) must also leave the
// text (with that dash) no longer than maxTextLength.
//
// The return key: with the return key type 9 (Done) the field resigns first
// responder and answers false; any other type answers true.

class PyrewellUITextField : public PlatformShell::TextField {
 public:
  using PlatformShell::TextField::TextField;

  int maxTextLength() const { return _maxTextLength.load(); }
  void setMaxTextLength(int length) { _maxTextLength.store(length); }

 private:
  std::atomic<int> _maxTextLength{0};
};

class PyrewellUITextFieldDelegate : public PlatformShell::TextFieldDelegate {
 public:
  static constexpr int kReturnKeyDone = 9;

  bool shouldChangeCharacters(PlatformShell::TextField& field, size_t start, size_t length,
                              const std::string& replacement) override;
  bool shouldReturn(PlatformShell::TextField& field) override;
};
