// QVExportPanel: the one modal "Save Audio" / "Save MIDI" window of the
// family editor, and the render that turns an arrangement into sound files.
// The user picks the kind, format, rate, sample format, range and tracks;
// "Save As ..." checks the choices, asks for the target and renders each file
// by pulling the arrangement's mixer through a null device on the main thread
// (or on the hardware device when instrument, ReWire or MIDI-sending tracks
// demand real time). Scripted processing uses the same instance without the
// window.
//
//     QVExportPanel* panel = QVExportPanel::exportPanel();
//     panel->runAudioExportWithArrangement(arrangement);       // modal
//     panel->writeSoundfilesWithParameters(tracks, path, ...); // no window
//
// Threads: main thread only, except isExporting, which the audio side reads
// once per buffer (an atomic flag set and cleared on the main thread). The
// instance is made on the main thread; the audio side never makes it.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

#include <atomic>

class KTAudioMixerTrack;
class KTAudioNullDevice;
class KTButton;
class KTFilePath;
class KTFileType;
class KTLabel;
class KTList;
class KTPopUpButton;
class KTProgressBar;
class KTRadioButton;
class KTScrollView;
class KTSoundFileInstrumentChunk;
class KTString;
class KTSwitchButton;
class QVArrangement;
class QVTrack;

// "%0.3f kHz" of the rate in kilohertz: 44100 gives "44.100 kHz".
KTString* KTTitleOfSampleRate(float sampleRate);

class QVExportPanel : public KTWindowController, public KTAudioMixerDelegate {
    KT_DECLARE_CLASS(QVExportPanel)
public:
    // The export ranges: the range pop-up's item indexes, and 7, reached
    // only through a stored "QVExportTimeRange".
    enum TimeRange : int {
        EntireArrangement = 0,
        BetweenLocators = 1,
        AsReferenceTrack = 2,
        FromReferenceTrackToEnd = 3,
        IndividualRangeForEachTrack = 4,
        IndividualFileForEachMarker = 5,
        IndividualFileForEachNote = 6,
        IndividualSourceRangeForEachTrack = 7,
    };

    // The panel, made on first use and kept for the life of the program.
    static QVExportPanel* exportPanel();
    // For tests: closes and lets go of the panel, so that the next use makes
    // one with none of the choices an earlier export left.
    static void _resetExportPanel();

    void initObject() override;
    void releaseObjects() override;
    void makeWindow() override;
    // Closes the window for good: the next run makes a new one.
    void close() override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    static constexpr float getPopUpWidth() { return 120; }
    static constexpr float getLabelWidth() { return 70; }
    static constexpr float getButtonWidth() { return 100; }

    //==============================================================================
    // Running the panel; each answers the modal loop's result

    int runAudioExportWithArrangement(QVArrangement* arrangement);
    int runMidiExportWithArrangement(QVArrangement* arrangement);
    int runWithArrangement(QVArrangement* arrangement);
    // kind 0 audio, 1 MIDI, -1 the user chooses.
    int _runWithArrangement(QVArrangement* arrangement, int kind);

    void setArrangement(QVArrangement* arrangement);
    QVArrangement* getArrangement() const { return _arrangement; }
    void setAutotakeFormatEnabled(bool flag) { _autotakeFormat = flag; }
    bool isAutotakeFormatEnabled() const { return _autotakeFormat; }
    void setFilePath(KTFilePath* path);
    KTFilePath* getFilePath() const { return _targetPath; }
    void setKind(int kind);
    int getKind() const { return _kind; }
    void setTimeRange(int range);
    int getTimeRange() const { return _timeRange; }

    //==============================================================================
    // The choices

    // The arrangement mixer's visible tracks; a new empty list without one.
    KTList* getAvailableTracks();
    // A new list of the available tracks whose switch is on, in track order.
    KTList* getChosenTracks();
    QVTrack* getReferenceTrack();
    double getStartTime();
    double getEndTime();
    KTSoundFileFormat getSoundFileFormat();
    KTSoundFileFormat getSelectedSoundFileFormat() { return getSoundFileFormat(); }
    double getSampleRate();
    KTAudioSampleFormat getAudioSampleFormat();
    KTSoundFileLayout getSoundFileLayout();
    bool isExportingStereoMix();
    bool isExportingSingleFiles();
    bool getWantsQuantizedPosition();
    bool usesRealtimeDevice() const { return _usesRealtimeDevice; }
    bool isRateLimitedByPlugIns() const { return _rateLimitedByPlugIns; }
    bool isWritingAnalysisFiles() const { return _writeAnalysisFiles; }
    bool shouldUseIndividualTrackTime() const { return _timeRange == 4 || _timeRange == 7; }
    bool shouldWriteIndividualFileForEachMarker() const { return _timeRange == 5; }
    bool shouldWriteIndividualFileForEachBlob() const { return _timeRange == 6; }
    bool shouldWriteIndividualFileForEachMarkerOrBlob() const { return _timeRange == 5 || _timeRange == 6; }

    //==============================================================================
    // Building and updating the window's parts

    void createAudioControls();
    void removeAudioControls();
    void soundFileFormatWasSet();
    void autoenableFileFormatsAndSampleRates();
    void updateUsesRealtimeDevice();
    void createTrackSwitches();
    void removeTrackSwitches();
    void tracksWereSelected();
    void resetFramesAndResizeWindow();
    void updateSpotToProToolsButton();
    float getProgressBarTop() const { return _progressBarTop; }

    // The window's parts, for the tests and the smoke test.
    KTPopUpButton* getKindPopUp() const { return _kindPopUp; }
    KTPopUpButton* getFileFormatPopUp() const { return _fileFormatPopUp; }
    KTPopUpButton* getSampleRatePopUp() const { return _sampleRatePopUp; }
    KTPopUpButton* getSampleFormatPopUp() const { return _sampleFormatPopUp; }
    KTPopUpButton* getFileLayoutPopUp() const { return _fileLayoutPopUp; }
    KTPopUpButton* getRangePopUp() const { return _rangePopUp; }
    KTPopUpButton* getReferenceTrackPopUp() const { return _referenceTrackPopUp; }
    KTPopUpButton* getMidiPositionPopUp() const { return _midiPositionPopUp; }
    KTRadioButton* getStereoMixRadio() const { return _stereoMixRadio; }
    KTRadioButton* getSingleFilesRadio() const { return _singleFilesRadio; }
    KTSwitchButton* getAnalysisSwitch() const { return _analysisSwitch; }
    KTSwitchButton* getSpotSwitch() const { return _spotSwitch; }
    KTList* getTrackSwitches() const { return _trackSwitches; }
    KTScrollView* getTrackScrollView() const { return _trackScrollView; }
    KTProgressBar* getProgressBar() const { return _progressBar; }
    KTLabel* getStatusLabel() const { return _statusLabel; }
    KTButton* getSaveButton() const { return _saveButton; }
    KTButton* getCancelButton() const { return _cancelButton; }

    //==============================================================================
    // The render

    // Renders tracks (a list of KTAudioMixerTrack) of the arrangement into
    // sound files; path is the file with one track or the mix, else the
    // folder. True when every file was written.
    bool writeSoundfilesWithParameters(KTList* tracks, KTFilePath* path, KTSoundFileFormat format,
        KTAudioSampleFormat sampleFormat, KTSoundFileLayout layout, double sampleRate, double start, double end,
        bool mix, bool individualTimes, bool writeAnalysisFiles, bool writeTimeStampRegion, bool spot);
    bool isExporting() const noexcept { return _isExporting.load(std::memory_order_acquire); }
    void setExporting(bool flag) noexcept { _isExporting.store(flag, std::memory_order_release); }
    void setProgress(float progress);
    bool shouldStop() const { return _stopRequested; }
    void requestStop() { _stopRequested = true; }
    double getRenderStart() const { return _renderStart; }
    double getRenderEnd() const { return _renderEnd; }
    KTList* setRecordingFilePathsOfTracks(KTList* tracks, KTFilePath* folder, KTFileType* type);
    void audioMixerWillCloseRecordedFile(KTAudioMixer* mixer, KTAudioMixerTrack* track, KTSoundFile* soundFile) override;
    KTSoundFileInstrumentChunk* createInstrumentChunk(QVTrack* track);

    //==============================================================================
    // "Save As ..." and auto export

    void performExport();
    void performAudioExport();
    void performMidiExport();
    KTList* getRecordingFilePathsForMarkers(KTList* markers, KTFilePath* folder, KTString* extension, KTString* typeExtension);
    void setAutoExportParameters(KTFilePath* path, KTSoundFileFormat format, KTAudioSampleFormat sampleFormat, double sampleRate);
    void updateFormat();

private:
    void forgetControls();
    KTPopUpButton* makePopUp(_KTRect frame, const char* action);
    void placeControl(KTView* control, _KTRect frame, const char* action, KTView* superview = nullptr);
    void removeControl(KTView* control);
    void removeReferenceTrackControls();
    void createReferenceTrackControls();
    void createMidiPositionPopUp();
    void removeMidiPositionPopUp();
    void createAnalysisSwitch();
    void setRadiosFromStereoMix();
    void selectAllTracks();
    void endModalRun();
    void startRenderRange(double start, double end, double sampleRate);
    bool renderOnePass(KTList* tracks, double start, double end, double sampleRate, bool mix, bool writeAnalysisFiles,
        bool spot, KTSoundFileLayout layout, bool* clipped, bool* trackClipped);
    bool renderPerTrackPasses(KTList* tracks, double start, double end, double sampleRate, bool writeAnalysisFiles,
        bool* clipped, bool* trackClipped);
    bool runRenderLoop();
    void startAnalysisTarget(KTAudioMixerTrack* track, double duration);
    void finishAnalysisFile(KTAudioMixerTrack* track, KTSoundFile* file, double start, double end);
    void askAboutClipping(bool mix, bool clipped, bool trackClipped, KTAudioSampleFormat sampleFormat);
    bool renderPieceOfTrack(KTList* tracks, KTFilePath* path, double start, double end);
    KTFilePath* createExportFolder(KTFilePath* chosen);
    bool showExportAlert(const char* text);

    KTPopUpButton* _kindPopUp = nullptr;
    KTPopUpButton* _fileFormatPopUp = nullptr;
    KTPopUpButton* _sampleRatePopUp = nullptr;
    KTPopUpButton* _sampleFormatPopUp = nullptr;
    KTRadioButton* _singleFilesRadio = nullptr;
    KTRadioButton* _stereoMixRadio = nullptr;
    KTPopUpButton* _fileLayoutPopUp = nullptr;
    KTPopUpButton* _rangePopUp = nullptr;
    KTPopUpButton* _referenceTrackPopUp = nullptr;
    KTLabel* _referenceTrackLabel = nullptr;
    KTLabel* _statusLabel = nullptr;
    KTSwitchButton* _analysisSwitch = nullptr;
    KTSwitchButton* _spotSwitch = nullptr;
    KTList* _trackSwitches = nullptr;
    KTScrollView* _trackScrollView = nullptr;
    KTProgressBar* _progressBar = nullptr;
    float _lastProgress = 0;
    KTButton* _saveButton = nullptr;
    KTButton* _cancelButton = nullptr;
    KTPopUpButton* _midiPositionPopUp = nullptr;
    QVArrangement* _arrangement = nullptr;
    bool _showsKindChoice = true;
    int _kind = 0;
    int _timeRange = 0;
    float _progressBarTop = 0;
    KTFilePath* _targetPath = nullptr;
    bool _stopRequested = false;
    // Read by the audio side once per buffer while a render runs.
    std::atomic<bool> _isExporting{false};
    bool _stereoMix = true;
    bool _usesRealtimeDevice = false;
    bool _rateLimitedByPlugIns = false;
    bool _writeAnalysisFiles = false;
    bool _writeTimeStampRegion = false;
    bool _autotakeFormat = false;
    double _renderStart = 0;
    double _renderEnd = 0;
    KTList* _controls = nullptr;
    KTAudioNullDevice* _offlineDevice = nullptr;
};

KTObject* _KTNew_QVExportPanel();
