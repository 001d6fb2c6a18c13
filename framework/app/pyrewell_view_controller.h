#pragma once

#include <atomic>
#include <memory>

#include "framework/app/pyrewell_text_field.h"
#include "framework/game_center/game_center_manager.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/application.h"
#include "platform/qr/qr_view.h"
#include "platform/eagl/eagl_input_view.h"

// The root view controller: it owns the OpenGL ES view (the drawable layer
// and the touch slots), the hidden text field, the rotation rules and the
// result of the last polled alert.
//
// It also holds the game service's manager (made when it loads its view,
// only when the service is available then) and the QR reader's camera view
// while the reader is open.
class PyrewellViewController : public PlatformShell::AlertViewDelegate {
 public:
  PyrewellViewController() = default;
  // Lets go of the engine's hook into the view.
  ~PyrewellViewController() override;

  // Makes the view with the screen's bounds (zero without a screen) and
  // content scale (1 without one), and the hidden text field.
  void loadView(const PlatformShell::Screen* screen);
  // The view takes its touches into the touch device's block.
  void viewDidLoad();

  PlatformView::EaglInputView* eaglInputView() const { return _view.get(); }
  const PlatformShell::Rect& viewFrame() const { return _frame; }
  void setViewFrame(PlatformShell::Rect frame) { _frame = frame; }
  PyrewellUITextField* keyboardInterfaceView() const { return _textField.get(); }

  // Interface orientations 1..4 (portrait, upside down, landscape right,
  // landscape left).
  int interfaceOrientation() const { return _orientation; }
  void setInterfaceOrientation(int orientation) { _orientation = orientation; }
  bool shouldAutorotateToInterfaceOrientation(int orientation) const;
  int supportedInterfaceOrientations() const;
  bool shouldAutorotate() const { return true; }
  // Resizes the back buffers and the render window to the view's frame in
  // pixels for the new orientation (only while the Core and a render
  // context with a window are up).
  void didRotateFromInterfaceOrientation(int fromOrientation);

  // The game service's manager, or null.
  GameCenterManager* gameCenterManager() const { return _gameCenterManager.get(); }
  // Presents the platform's achievements view (dismissed when the player
  // closes it).
  void showAchievements();

  // The QR reader's camera view: made in the rectangle (points) and added
  // to the view, its capture set up for the current orientation and its
  // live decoding started; an open view is kept. Removing it stops the
  // capture first.
  void initializeQrView(const PlatformQr::QrRect& rect);
  void deinitializeQrView();
  PlatformQr::QrView* qrView() const { return _qrView.get(); }

  void alertViewClickedButtonAtIndex(int index) override { _alertResult.store(index); }
  int alertResult() const { return _alertResult.load(); }
  void setAlertResult(int result) { _alertResult.store(result); }

 private:
  std::unique_ptr<PlatformView::EaglInputView> _view;
  std::unique_ptr<PyrewellUITextField> _textField;
  PyrewellUITextFieldDelegate _textFieldDelegate;
  std::shared_ptr<GameCenterManager> _gameCenterManager;
  std::unique_ptr<PlatformQr::QrView> _qrView;
  PlatformShell::Rect _frame;
  int _orientation = 3;
  std::atomic<int> _alertResult{0};
};
