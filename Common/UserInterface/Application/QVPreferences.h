// QVPreferences: the product family's one object over the preferences store
// (the instrument installs its OVPreferences). It writes the family's
// defaults, keeps the three switches that the audio thread and the note
// editor read often in cached members, turns every preference change into
// its effect (caches, MIDI ports, views, appearance, locale), resolves the
// MIDI port choices, looks after the folder for recordings of unsaved
// arrangements and the detection parameter sets. It also builds the user
// actions (setupUserActions) and the preference panes
// (installPreferenceControllers) at start-up.
//
//     QVPreferences::setSI(preferences)->setupDefaults();   // the family application
//     QVPreferences::si()->setupUserActions();
//     QVPreferences::si()->installPreferenceControllers();
//     if (QVPreferences::si()->alwaysUseBestQuality()) ...   // from any thread
//
// Every title and message is looked up in the locale table "Preferences".
//
// Threads: main thread; the three switches are single-byte atomics written on
// the main thread and read from any thread without a lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include <atomic>

class KTDictionary;
class KTFilePath;
class KTList;
class KTPopUpPrefCtrl;
class KTPreferences;
class KTPreferencesPanel;
class QVDetectSoundfileParameters;

class QVPreferences : public KTObject, public virtual KTRunLoopObserverDelegate {
    KT_DECLARE_CLASS(QVPreferences)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    // The installed preferences; without one, a plain QVPreferences is made
    // and installed. Kept for the life of the program.
    static QVPreferences* si();
    // Installs the object (retained) only when none is installed yet: the
    // first installed wins. Answers the one in force.
    static QVPreferences* setSI(QVPreferences* preferences);
    // Tests: releases the installed preferences (which stop observing the
    // store), so that the next si() or setSI installs afresh.
    static void _resetInstalledPreferences();
    // Decimal places of the tempo fields (1 unless the user chose otherwise).
    static int getTempoFieldPrecision();

    //==============================================================================
    // Start-up steps, in the application's order

    // The family application's five defaults, each only where its key is
    // missing; the instrument never calls it.
    virtual void setupDefaults();
    // The default detection parameter sets when none are stored.
    virtual void setupDefaultsForVersion();
    // The preference panes with the defaults of the keys they edit.
    virtual void installPreferenceControllers();
    // Sound-file caches and play-segment preloading from "QVAudioCacheDuration".
    virtual void updateCacheDuration();
    virtual void updateEnableToStartPlaybackInRenderThread();
    virtual void updateHostLatencyOption();
    // The catalogue of the family's user actions in the shared action pool,
    // their default shortcuts handed to the default shortcut handler.
    virtual void setupUserActions();

    //==============================================================================
    // Cached switches: constant time, no store access

    bool alwaysUseBestQuality() const noexcept { return _alwaysUseBestQuality.load(std::memory_order_relaxed); }
    void setAlwaysUseBestQuality(bool flag) noexcept { _alwaysUseBestQuality.store(flag, std::memory_order_relaxed); }
    bool processStereoChannelsSeparately() const noexcept { return _processStereoChannelsSeparately.load(std::memory_order_relaxed); }
    void setProcessStereoChannelsSeparately(bool flag) noexcept
    {
        _processStereoChannelsSeparately.store(flag, std::memory_order_relaxed);
    }
    bool shouldConsiderOriginalScaleNotesOnScaleSnap() const noexcept
    {
        return _considerOriginalScaleNotesOnScaleSnap.load(std::memory_order_relaxed);
    }
    void setConsiderOriginalScaleNotesOnScaleSnap(bool flag) noexcept
    {
        _considerOriginalScaleNotesOnScaleSnap.store(flag, std::memory_order_relaxed);
    }

    //==============================================================================
    // MIDI ports: the localised "None" gives nothing, "All" every port, any
    // other text the one port of that description (an empty list for none)

    KTList* _getSourcePortsForString(KTString* key);
    KTList* _getDestinationPortsForString(KTString* key);
    KTList* getMidiClockMasterPorts();
    KTList* getMidiClockSlavePorts();
    KTList* getMidiTimeCodeMasterPorts();
    KTList* getMidiTimeCodeSlavePorts();
    void updateDefaultMidiIn();
    void updateDefaultMidiOut();

    //==============================================================================
    // Recording of unsaved arrangements

    // The folder under "QVDefaultRecordingDirectory": a file path, as the
    // "Recording" pane and the folder choice store it, or POSIX text, as
    // earlier preferences files hold it; none without one.
    KTFilePath* getDefaultRecordingPath();
    // "QVDefaultRecordingDirectory" names an existing folder.
    bool isDefaultRecordingPathAvailable();
    // Asks the user for a folder and stores it as a file path, so that the
    // "Recording" pane shows it; false for every refusal.
    bool chooseDefaultRecordingPath();
    // The sample formats of the default file format up to the application's
    // bit resolution, given to the "Resolution:" row.
    void updateRecordingResolution();

    //==============================================================================
    // Detection parameter sets ("QVDetectSoundFileParameterSets"), the selected
    // one stored by title

    KTList* getDetectSoundFileParameterSets();
    void setDetectSoundFileParameterSets(KTList* sets);
    QVDetectSoundfileParameters* getSelectedDetectSoundFileParameterSet();
    // Also stores NO under "QVAskIfCustomDetectionParametersAreActive".
    void setSelectedDetectSoundFileParameterSet(QVDetectSoundfileParameters* set);

    //==============================================================================
    // Panes

    // The "Host latency:" row (0 to 2000 ms) in the named group.
    void installHostLatencyCtrl(KTPreferences* preferences, KTPreferencesPanel* panel, KTString* groupTitle);
    KTPopUpPrefCtrl* getResolutionPreferenceController() const;
    // Once per run, and only while the preferences window is visible, asks
    // the user to restart for a changed advanced setting.
    void advancedSettingDidChange();
    // Forgets that the restart alert was shown, for tests.
    static void _resetAdvancedSettingAlert();

private:
    void reloadCachedSwitches();
    void handlePanelChange(KTString* key);
    void handleStoreChange(KTString* key);

    // Held: a change may arrive after the window let go of its rows.
    KTRef<KTObject> _resolutionRow;
    std::atomic<bool> _alwaysUseBestQuality{false};
    std::atomic<bool> _processStereoChannelsSeparately{false};
    std::atomic<bool> _considerOriginalScaleNotesOnScaleSnap{false};
};

// A new dictionary with dictionary's entries and "minValue" and "maxValue"
// as float numbers; dictionary itself is left as it is.
KTDictionary* DictWithMinAndMaxValue(KTDictionary* dictionary, float minValue, float maxValue);

KTObject* _KTNew_QVPreferences();
