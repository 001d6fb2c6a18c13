#pragma once

#include <string>

// A text field, standing in for the platform's: a model of its text and
// input traits. Typing (or pasting) a text over a range of the text asks the
// field's delegate first and changes the text only when it agrees. Becoming
// first responder stands for bringing up the on-screen keyboard. Ranges are
// byte offsets into the UTF-8 text. Main thread only.

namespace PlatformShell {

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // Whether the characters [start, start + length) may be replaced by the
  // replacement (empty: a deletion).
  virtual bool shouldChangeCharacters(TextField& field, size_t start, size_t length, const std::string& replacement) = 0;
  // Whether the return key inserts a line break (true) or not.
  virtual bool shouldReturn(TextField& field) = 0;
};

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class TextField {
 public:
  explicit TextField(Rect frame = {}) : _frame(frame) {}
  virtual ~TextField() = default;
  TextField(const TextField&) = delete;
  TextField& operator=(const TextField&) = delete;

  const std::string& text() const { return _text; }
  void setText(std::string text) { _text = std::move(text); }
  const Rect& frame() const { return _frame; }
  void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
  TextFieldDelegate* delegate() const { return _delegate; }
  bool isHidden() const { return _hidden; }
  void setHidden(bool hidden) { _hidden = hidden; }
  int autocorrectionType() const { return _autocorrection; }
  void setAutocorrectionType(int type) { _autocorrection = type; }
  int autocapitalizationType() const { return _autocapitalization; }
  void setAutocapitalizationType(int type) { _autocapitalization = type; }
  int keyboardType() const { return _keyboardType; }
  void setKeyboardType(int type) { _keyboardType = type; }
  int returnKeyType() const { return _returnKeyType; }
  void setReturnKeyType(int type) { _returnKeyType = type; }

  bool isFirstResponder() const { return _firstResponder; }
  bool becomeFirstResponder() {
    _firstResponder = true;
    return true;
  }
  bool resignFirstResponder() {
    _firstResponder = false;
    return true;
  }

  // The user's edits. replace clamps the range to the text; true when the
  // text changed. type appends at the end; pressReturn asks the delegate.
  bool replace(size_t start, size_t length, const std::string& replacement);
  bool type(const std::string& characters) { return replace(_text.size(), 0, characters); }
  bool pressReturn();

 private:
  std::string _text;
  Rect _frame;
  TextFieldDelegate* _delegate = nullptr;
  bool _hidden = false;
  bool _firstResponder = false;
  int _autocorrection = 0;
  int _autocapitalization = 0;
  int _keyboardType = 0;
  int _returnKeyType = 0;
};

}  // namespace PlatformShell
