/*
 * Builds the OpenGL ES view and the hidden text field, joins the view's touches to the engine, and
 * follows rotations with the render window and the QR camera view. loadView must run before
 * viewDidLoad, which installs a hook pointing into the view; the destructor takes that hook out
 * again.
 */
#include "framework/app/pyrewell_view_controller.h"

#include "core/runtime/memory/core_startup.h"
#include "framework/app/device_system.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/framework_engine_services.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"

void PyrewellViewController::loadView(const PlatformShell::Screen* screen) {
  _frame = screen != nullptr ? screen->bounds : PlatformShell::Rect{};
  const float scale = screen != nullptr ? screen->scale : 1.0f;
  _view = std::make_unique<PlatformView::EaglInputView>(PlatformView::EaglInputView::kMaxTouches, scale);
  // The layer is sized in pixels: 320 x 480 points at scale 2 give 640 x 960.
  _view->layer()->setBounds(static_cast<int>(_frame.width * scale), static_cast<int>(_frame.height * scale));
  _textField = std::make_unique<PyrewellUITextField>(PlatformShell::Rect{-20.0f, -20.0f, -21.0f, -21.0f});
  _textField->setDelegate(&_textFieldDelegate);
  _textField->setHidden(true);
  _textField->setAutocorrectionType(1);
  _textField->setAutocapitalizationType(3);
  _gameCenterManager =
      GameCenterManager::isGameCenterAvailable() ? std::make_shared<GameCenterManager>() : nullptr;
}

void PyrewellViewController::showAchievements() {
  PlatformGameKit::GameKitService::shared().presentAchievementsView();
}

void PyrewellViewController::viewDidLoad() {
  if (_view == nullptr) return;
  _view->setSignalSource([] { return FrameworkEngineServices::shared().touchSignals(); });
  // A tap that begins and ends within one frame is seen down for a frame.
  _view->holdUnreadEnds(true);
  // The hook keeps a plain pointer to the view, so it must not outlive it.
  PlatformView::EaglInputView* view = _view.get();
  FrameworkEngineServices::shared().setTouchesReadHook([view] { view->signalsRead(); });
}

PyrewellViewController::~PyrewellViewController() {
  // Runs before the members are destroyed; otherwise the engine could call into a deleted view.
  if (_view != nullptr) FrameworkEngineServices::shared().setTouchesReadHook(nullptr);
}

bool PyrewellViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
  if (orientation < 1 || orientation > 4) return false;
  // Bit 0 stands for orientation 1. A mask of 0xC has bits 2 and 3 set and so allows orientations
  // 3 and 4. The range check above keeps the shift from going negative.
  return (DeviceSystem::getOrientationMask() >> (orientation - 1) & 1) != 0;
}

int PyrewellViewController::supportedInterfaceOrientations() const {
  // Here bit n stands for orientation n, hence the shift by one: 0xC becomes 0x18. The 0x1E keeps
  // bits 1 to 4.
  return (DeviceSystem::getOrientationMask() << 1) & 0x1E;
}

void PyrewellViewController::initializeQrView(const PlatformQr::QrRect& rect) {
  if (_qrView != nullptr) return;
  _qrView = std::make_unique<PlatformQr::QrView>(rect);
  _qrView->initCapture(_orientation, PlatformBridge::getHardwareModel().c_str());
  _qrView->startLiveDecoding();
}

void PyrewellViewController::deinitializeQrView() {
  if (_qrView == nullptr) return;
  _qrView->stopCapture();
  _qrView.reset();
}

// The argument is ignored and _orientation is used, so setInterfaceOrientation must have been
// called first. The QR view is told even when there is nothing to resize.
void PyrewellViewController::didRotateFromInterfaceOrientation(int) {
  if (_qrView != nullptr) _qrView->setOrientation(_orientation);
  if (Core::kwGetCoreStartCount() <= 0 || _view == nullptr) return;
  RenderLayer& render = getRenderLayer();
  if (!render.hasRenderContext()) return;
  const PlatformShell::Rect frame = _frame;
  acquireRenderContext();
  const int scale = static_cast<int>(_view->contentScaleFactor());
  // The two sides are swapped for landscape: a 320 x 480 frame at scale 2 in orientation 3 resizes
  // to 960 x 640.
  const bool portrait = _orientation == 1 || _orientation == 2;
  const float width = portrait ? frame.width : frame.height;
  const float height = portrait ? frame.height : frame.width;
  render.resize(static_cast<int>(width * static_cast<float>(scale)), static_cast<int>(height * static_cast<float>(scale)));
  releaseRenderContext();
}
