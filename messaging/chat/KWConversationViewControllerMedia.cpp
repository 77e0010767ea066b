// The chat screen's voice and location actions: recording from the hold-to-talk
// button (start, slide out and back, release, the time limit), the location picker
// and the location view.
#include <cmath>

#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWLocationViewController.h"
#include "messaging/client/KWVoiceMessage.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/media/AmrConverter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// The voice is sent as AMR: a recording the encoder refuses is reported and not
// sent, so it never shows as a sent message.
bool encodable(const std::string& recording) {
    // The encoded result is only tested and then dropped: both callers give the original recording
    // to the message.
    auto amr = media::AmrConverter::encodeToAmr(recording, 1, 16);
    if (!amr) LOG_WARN("voice message not sent: " << amr.error().message);
    return static_cast<bool>(amr);
}

}  // namespace

// One press runs from touch down, which makes the control and starts recording, to a release.
// Sliding out and back in shows and hides the cancel view in between. A release inside ends the
// recording and may send it, while a release outside cancels it.
void KWConversationViewController::didTouchRecordButon(ui::Button&, unsigned event) {
    switch (event) {
        case ui::ControlEventTouchDown:
            onBeginRecordEvent();
            break;
        case ui::ControlEventTouchDragEnter:
            dragEnterRecordEvent();
            break;
        case ui::ControlEventTouchDragExit:
            dragExitRecordEvent();
            break;
        case ui::ControlEventTouchUpInside: {
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            // Recording goes on for 0.4 seconds after the finger lifts. The screen may close in
            // that time, so the task holds it weakly and does nothing if it is gone.
            base::RunLoop::main().postAfter(0.4, [weak] {
                if (auto s = lockScreen(weak)) s->onEndRecordEvent();
            });
            break;
        }
        case ui::ControlEventTouchUpOutside:
            onCancelRecordEvent();
            break;
        default:
            break;
    }
}

void KWConversationViewController::onBeginRecordEvent() {
    const gfx::Rect screen = ui::Screen::main().bounds();
    // Each press gets a control of its own; the delayed removal in onEndRecordEvent relies on this
    // to tell an old recording from a new one.
    voiceCaptureControl = std::make_shared<KWVoiceCaptureControl>(gfx::Rect{0, 20, screen.width(), screen.height()});
    // The delegate is set before recording starts, as the time limit is reported through it.
    voiceCaptureControl->setDelegate(std::static_pointer_cast<KWVoiceCaptureControlDelegate>(self()));
    voiceCaptureControl->startRecord();
}

void KWConversationViewController::onEndRecordEvent() {
    auto control = voiceCaptureControl;
    if (!control) return;
    auto data = control->stopRecord();
    // The order matters: encodable needs data to be present, and a short recording is turned away
    // before any encoding. Exactly 1.0 second still counts as too short.
    if (data && control->duration() > 1.0 && encodable(*data)) {
        destoryVoiceCaptureControl();
        // The message carries whole seconds, cut and not rounded: 2.9 becomes 2.
        sendMessage(KWVoiceMessage::messageWithAudio(std::move(data), static_cast<int64_t>(control->duration())),
                    std::nullopt);
        return;
    }
    if (isAudioRecoderTimeOut) return;
    // A missing recording, one that is too short and one the encoder refuses end in the same
    // notice, which stays for a second.
    control->showMsgShortView();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The task shares ownership of the control, so its view can still be taken down if the screen
    // has gone or has moved on to another control.
    base::RunLoop::main().postAfter(1.0, [weak, control] {
        auto s = lockScreen(weak);
        // A new recording may have started meanwhile: only this one goes.
        if (s && s->voiceCaptureControl == control) {
            s->destoryVoiceCaptureControl();
        } else {
            control->removeFromSuperview();
        }
    });
}

void KWConversationViewController::dragExitRecordEvent() {
    if (voiceCaptureControl) voiceCaptureControl->showCancelView();
}

void KWConversationViewController::dragEnterRecordEvent() {
    if (voiceCaptureControl) voiceCaptureControl->hideCancelView();
}

void KWConversationViewController::onCancelRecordEvent() {
    if (voiceCaptureControl) voiceCaptureControl->cancelRecord();
}

void KWConversationViewController::destoryVoiceCaptureControl() {
    if (voiceCaptureControl) voiceCaptureControl->removeFromSuperview();
    isAudioRecoderTimeOut = false;
}

void KWConversationViewController::KWVoiceCaptureControlTimeout(bool, double duration,
                                                                const std::optional<std::string>& wavData) {
    isAudioRecoderTimeOut = true;
    // The recording view goes first, so it also disappears when there is no data or the encoder
    // refuses it and nothing is sent.
    destoryVoiceCaptureControl();
    if (!wavData || !encodable(*wavData)) return;
    sendMessage(KWVoiceMessage::messageWithAudio(wavData, static_cast<int64_t>(duration)), std::nullopt);
}

// The picker is pushed, so without a navigation controller nothing opens. Its choice comes back
// through locationPickerDidSelectLocation.
void KWConversationViewController::openLocationPicker() {
    auto nav = navigationController();
    if (!nav) return;
    auto picker = KWLocationPickerViewController::create();
    picker->setDelegate(std::static_pointer_cast<KWLocationPickerViewControllerDelegate>(self()));
    nav->pushViewController(picker, true);
}

void KWConversationViewController::locationPickerDidSelectLocation(KWLocationPickerViewController&,
                                                                   device::LocationCoordinate2D location,
                                                                   const std::string& locationName,
                                                                   const std::shared_ptr<gfx::Image>& mapScreenShot) {
    KWLocation where;
    where.latitude = location.latitude;
    where.longitude = location.longitude;
    sendMessage(KWLocationMessage::messageWithLocationImage(mapScreenShot, where, locationName), std::nullopt);
    // The message is already handed over by now; without a navigation controller only the return
    // to the chat is left out.
    if (auto nav = navigationController()) nav->popViewController(true);
}

// The location view gets a navigation controller of its own and is presented, so unlike the picker
// it does not depend on the chat having one. A message without a name shows an empty one.
void KWConversationViewController::presentLocationViewController(const std::shared_ptr<KWLocationMessage>& content) {
    auto screen = std::make_shared<KWLocationViewController>();
    screen->location = {content->location.latitude, content->location.longitude};
    screen->locationName = content->locationName.value_or("");
    auto nav = std::make_shared<ui::NavigationController>(screen);
    presentViewController(nav, true);
}
