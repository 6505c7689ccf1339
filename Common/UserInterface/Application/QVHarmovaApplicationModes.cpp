// How MIDI input edits notes (the MIDI-in and channel modes, poly-track
// editing), the SMPTE type and time display mode the displays follow, the
// bracket around long operations that must not run while audio plays, and the
// whole-arrangement tools of the menus.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace {


// An index at or past the item count is skipped, so callers may pass fixed positions to a shorter
// menu. A negative index is not caught here and must not be passed.
void checkItem(KTMenu* menu, int index, bool flag)
{
    if (KTMenuItem* item = menu && index < menu->getItemCount() ? menu->getItemAtIndex(index) : nullptr)
        item->setChecked(flag);
}

} // namespace

//==============================================================================
// MIDI-in modes

void QVHarmovaApplication::setMidiMode(int mode)
{
    // Stored before the menu test, so the mode takes effect even while no menu exists.
    _midiMode = mode;
    if (_midiMenu) {
        // Items 0 to 4 behave as a radio group: the one equal to the mode is checked and the other
        // four are cleared. A mode outside that range clears all five.
        for (int i = 0; i <= 4; ++i)
            checkItem(_midiMenu, i, i == mode);
        const bool channelled = mode == 1 || mode == 4;
        // Items 6 and 7 show the channel mode, which counts only in modes 1 and 4. Mode 4 with
        // channel mode 1 clears item 6 and checks item 7. Mode 2 checks item 6 whatever the
        // channel mode is, and modes 0 and 3 clear both.
        checkItem(_midiMenu, 6, (channelled && _midiChannelMode == 0) || mode == 2);
        checkItem(_midiMenu, 7, channelled && _midiChannelMode == 1);
    }
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithIntValue(mode), KTSTR("QVMidiInMode"));
}

void QVHarmovaApplication::setMidiChannelMode(int mode)
{
    // Must be set first: the call below passes the unchanged MIDI mode only to redraw the check
    // marks, and it reads this field for items 6 and 7.
    _midiChannelMode = mode;
    setMidiMode(_midiMode);
}

void QVHarmovaApplication::toggleMidiEditsPolyTracks()
{
    _midiEditsPolyTracks = !_midiEditsPolyTracks;
    if (_polyTracksMenuItem)
        _polyTracksMenuItem->setChecked(_midiEditsPolyTracks);
}

void QVHarmovaApplication::updateDefaultMidiInQueue()
{
    if (!_defaultMidiInQueue)
        return;
    KTList* sources = KTMidiPort::getDefaultSources();
    const int count = sources ? sources->getCount() : 0;
    // Leaving before the disconnect means that an empty source list keeps the connections the
    // queue already has.
    if (count == 0)
        return;
    // Runs again whenever the default port configuration changes, so the old connections are
    // dropped before the current sources are joined.
    _defaultMidiInQueue->disconnect();
    for (int i = 0; i < count; ++i)
        KTMidiConnection::connect(static_cast<KTMidiComponent*>(sources->getObjectAtIndex(i)), _defaultMidiInQueue);
}

//==============================================================================
// Display options

int QVHarmovaApplication::getTimeDisplayMode()
{
    // The mode belongs to the view, so the answer changes with the current view and is 0 when
    // there is none.
    QVHrmvView* view = getCurrentHrmvView();
    return view ? view->getTimeDisplayMode() : 0;
}

int QVHarmovaApplication::getSmpteType()
{
    // Once the SMPTE menu exists, the field alone decides. Before that the stored preference wins,
    // and the field answers only if the preference is missing or is not a number.
    if (_smpteMenu)
        return _smpteType;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (auto* stored = preferences ? KTCast<KTNumber>(preferences->getObjectForKey(KTSTR("QVSmpteType"))) : nullptr)
        return stored->getIntValue();
    return _smpteType;
}


void QVHarmovaApplication::performEnableTempoEditingByMovingBackground(bool flag)
{
    QVHrmvView* view = getCurrentHrmvView();
    // Both are needed: without the menu item the view is left unchanged too.
    if (!view || !_tempoEditingMenuItem)
        return;
    view->setTempoEditingByMovingBackgroundEnabled(flag);
    // The check mark is read back from the view, not taken from the argument, so the menu shows
    // the state the view really has.
    _tempoEditingMenuItem->setChecked(view->isTempoEditingByMovingBackgroundEnabled());
    view->setNeedsDisplay();
}

//==============================================================================
// Long operations

bool QVHarmovaApplication::tryToEnterLongTermProcessing()
{
    // Returns true when the caller may go on and should later call exitLongTermProcessing. On
    // false neither the transport nor the device has been touched, and the operation must be
    // skipped.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager->isPlaying()) {
        if (!manager->applicationCanStop()) {
            runAlertPanel(QVHarmovaApplication::getLocalizedText("Open"),
                QVHarmovaApplication::getLocalizedText("This operation cannot be performed while playing back. Please stop playing and try again."),
                nullptr, nullptr, nullptr);
            return false;
        }
        manager->stop();
    }
    // Tested apart from the transport, because the device can be running while nothing plays.
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    if (device && device->isRunning())
        device->stop();
    return true;
}

void QVHarmovaApplication::exitLongTermProcessing()
{
    // Starts an idle device without knowing whether it ran before the operation. Playback that was
    // stopped on entry is not resumed.
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    if (device && !device->isRunning())
        device->run();
}

//==============================================================================
// Whole-arrangement tools

void QVHarmovaApplication::takeMelodyDetectSoundfileParametersFromSourceWaves()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTList* melodies = arrangement ? arrangement->getMelodies() : nullptr;
    // A missing list starts the index at -1, so the loop body never runs.
    for (int i = melodies ? melodies->getCount() - 1 : -1; i >= 0; --i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->takeDetectSoundfileParametersFromBaseSourceWave();
}

void QVHarmovaApplication::toggleSixTracksRecordingState()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTList* tracks = arrangement ? arrangement->getTracks() : nullptr;
    if (!tracks || tracks->getCount() == 0)
        return;
    // The first track decides for the whole group. With states on, off, off all three go off; with
    // off, on, on all three go on, so a mixed group becomes uniform after one call.
    const bool state = !static_cast<QVTrack*>(tracks->getObjectAtIndex(0))->isInRecordingState();
    // With eight tracks the last two keep their state; with three, only those three are set.
    const int count = std::min(6, tracks->getCount());
    for (int i = 0; i < count; ++i)
        static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->setRecordingState(state);
    if (isRecordingEnabled())
        setIsRecording(state);
    // A bar in use shows the new states; none is made only to take them.
    KTList* windows = _hasTransportBar ? KTWindow::getOpenWindows() : nullptr;
    for (int i = 0; windows && i < windows->getCount(); ++i)
        if (auto* bar = dynamic_cast<QVTransportBarController*>(static_cast<KTWindow*>(windows->getObjectAtIndex(i))->getWindowController()))
            bar->takeParametersFromArrangement();
    if (KTUndoManager* undo = arrangement->getUndoManager())
        undo->registerActionName(QVHarmovaApplication::getLocalizedText("Activate Recording"));
}

void QVHarmovaApplication::emptyAllTracks()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTList* melodies = arrangement ? arrangement->getMelodies() : nullptr;
    if (!melodies || melodies->getCount() == 0)
        return;
    // Answer 0 is the first button, "Yes". Any other answer leaves before a note is touched.
    if (runAlertPanel(QVHarmovaApplication::getLocalizedText("Empty Tracks"), QVHarmovaApplication::getLocalizedText("Do you really want to empty all Tracks?"),
            QVHarmovaApplication::getLocalizedText("Yes"), QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer)
        != 0)
        return;
    for (int i = melodies->getCount() - 1; i >= 0; --i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->deleteAllNotes();
    // The notes are deleted even without a current view; the refresh and the action name need one.
    // The name comes after the deletions it describes.
    if (QVHrmvView* view = getCurrentHrmvView()) {
        view->updateInspectors(true);
        view->setActionNameAndFreezeInvocations(QVHarmovaApplication::getLocalizedText("Cutting Notes"), false);
    }
}

void QVHarmovaApplication::duplicateAllMelodiesWithOctaving(int octaving)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    if (runAlertPanel(QVHarmovaApplication::getLocalizedText("Duplicate Tracks"), QVHarmovaApplication::getLocalizedText("Do you really want to duplicate all Tracks?"),
            QVHarmovaApplication::getLocalizedText("Yes"), QVHarmovaApplication::getLocalizedText("Cancel"), nullptr, KTAlertAlternateAnswer)
        != 0)
        return;
    // Only the octaving comes from the caller; the other arguments are the same for every
    // duplication.
    arrangement->duplicateAllMelodies(-0.01, 5, 300, 0.2, octaving, 1200);
    if (QVHrmvView* view = getCurrentHrmvView())
        view->updateInspectors(true);
}
