#include "components/media/media_components.h"

#include "framework/registration/framework_classes.h"

KW_REGISTER_CLASS(MovieCompleteMessage, KW_NO_FIELDS)
// Movie file names and the model class are never translated.
KW_REGISTER_CLASS(MovieComponent, KW_FIELDS_MovieComponent,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(SoundBankList, KW_NO_FIELDS, Core::kwHolds<CAudioArchive>{})
KW_REGISTER_CLASS(SoundBankComponent, KW_FIELDS_SoundBankComponent)
KW_REGISTER_CLASS(SoundListenerComponent, KW_NO_FIELDS)
KW_REGISTER_CLASS(SoundSourceComponent, KW_FIELDS_SoundSourceComponent)

void registerMediaComponentClasses() {
  installFrameworkClass("SoundSourceComponent", &SoundSourceComponent::getClassMetaSafe);
  installFrameworkClass("SoundListenerComponent", &SoundListenerComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankComponent", &SoundBankComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankList", &SoundBankList::getClassMetaSafe);
  installFrameworkClass("MovieComponent", &MovieComponent::getClassMetaSafe);
  installFrameworkClass("MovieCompleteMessage", &MovieCompleteMessage::getClassMetaSafe);
}
