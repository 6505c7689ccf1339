// KTAudioEqualizerGraphCtrl: the one window that shows the equaliser graph of
// the track whose equalisers the mixer selected last. It follows the mixer
// through "KTAudioMixerSelectedEqualizerNotification", whose user info names
// the equalisers ("processors"), the track ("title") and the one being edited
// ("currentProcessor"). The mixer's EQ sections make it as they load, so a
// graph opened later shows what was selected before.
//
//     KTAudioEqualizerGraphCtrl::getEqualizerGraphCtrl()->showWindow();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAudioEqualizerGraphView;

class KTAudioEqualizerGraphCtrl : public KTWindowController {
    KT_DECLARE_CLASS(KTAudioEqualizerGraphCtrl)
public:
    // The shared controller, made on first use.
    static KTAudioEqualizerGraphCtrl* getEqualizerGraphCtrl();
    // Closes and forgets the shared controller, for tests.
    static void _resetEqualizerGraphCtrl();

    void initObject() override;
    void releaseObjects() override;
    // Style 5, 300 x 200, sizable both ways, the graph filling it, titled
    // after the track selected last.
    void makeWindow() override;
    // Makes the window when there is none, then brings it front.
    void showWindow();
    KTAudioEqualizerGraphView* getGraphView() const { return _graphView; }
    // The selection notification replaces the graph's equalisers, titles the
    // window "EQ: %@" and sets the current equaliser.
    void handleNotification(KTNotification* notification) override;

private:
    void applyTitle();

    KTAudioEqualizerGraphView* _graphView = nullptr;
    // The title of the track selected last, for a window made later.
    KTString* _trackTitle = nullptr;
};

KTObject* _KTNew_KTAudioEqualizerGraphCtrl();
