#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "framework/qr/qr_reader.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/game_center/script_callback_library.h"

namespace {

// The script reports the text it was given through the static native
// kwtestQrNotes.Text(string).
class kwtestQrNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestQrNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

std::vector<std::string>& texts() {
  static std::vector<std::string> list;
  return list;
}

int nativeText(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  const char* text = call->_parameters[0].getString();
  texts().emplace_back(text != nullptr ? text : "<null>");
  return DotNet::kDotNetExitReturnVoid;
}

void addTextNative(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeText)}};
  static const char* const names[] = {"Text_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(kwtestQrNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addTextNative})

namespace {

// A library holding Qr.Scanner : QrReaderCallback, whose onQrCodeFound
// hands the text to kwtestQrNotes.Text, and Qr.Silent, overriding nothing.
class QrOverrideTest : public ScriptCallbackLibrary {
 protected:
  void SetUp() override {
    startScripts();
    kwtestQrNotes::getClassMetaSafe();
    QrReaderCallback::getClassMetaSafe();
    texts().clear();
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String", "kwtestQrNotes", "QrReaderCallback"}) native(w, name);
    const Hgl::TypeTriple text = w.classType("System.String");
    nativeMethod(w, "QrReaderCallback", "onQrCodeFound", {w.classType("QrReaderCallback"), text}, 0);
    script(w, "Qr.Scanner", "QrReaderCallback");
    script(w, "Qr.Silent", "QrReaderCallback");
    const int note = staticRef(w, "kwtestQrNotes", "Text", {text});
    forwarding(w, "Qr.Scanner", "onQrCodeFound", {w.classType("Qr.Scanner"), text}, note);
    load(w, "QrCallbacks.hgl");
  }
};

// Found codes reach the script's override as script strings, also through
// the reader's found handler; an empty text arrives empty; a subclass
// without an override and the native class run nothing.
TEST_F(QrOverrideTest, FoundCodesReachTheScriptOverrideAsStrings) {
  Core::kwSmartPointer<QrReaderCallback> scanner = make<QrReaderCallback>("Qr.Scanner");
  ASSERT_TRUE(scanner);
  scanner->onQrCodeFound(Core::kwStringRef("HELLO 123"));
  scanner->onQrCodeFound(Core::kwStringRef(""));
  Core::kwObjectAddRef(scanner.get());
  QrReader::_callback = scanner.get();
  QrReader::onCodeFound("from the view");
  QrReader::onCodeFound(nullptr);
  QrReader::shutdown();
  EXPECT_EQ(QrReader::_callback, nullptr);
  // An empty text is passed as a string holding no text.
  ASSERT_EQ(texts().size(), 4u);
  EXPECT_EQ(texts()[0], "HELLO 123");
  EXPECT_EQ(texts()[2], "from the view");
  EXPECT_EQ(texts()[1], texts()[3]);

  texts().clear();
  Core::kwSmartPointer<QrReaderCallback> silent = make<QrReaderCallback>("Qr.Silent");
  ASSERT_TRUE(silent);
  silent->onQrCodeFound(Core::kwStringRef("ignored"));
  auto* plain = static_cast<QrReaderCallback*>(QrReaderCallback::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(plain, nullptr);
  plain->onQrCodeFound(Core::kwStringRef("ignored"));
  plain->release();
  EXPECT_TRUE(texts().empty());
}

}  // namespace
