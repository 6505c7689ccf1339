// QVArrangementDocument: the family editor's document, one QVArrangement
// with its window controllers. It makes the arrangement (with its undo
// manager and the new document's empty tracks) when it is made, keeps the
// switch that lets notes follow tempo edits in the editors, and passes on
// that the arrangement's time map changed.
//
//     KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
//     document->getArrangement()->getTrackAtIndex(0);       // one of 8 empty tracks
//     document->setNoteAdaptionToTempoActive(true);         // "Autostretch"
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Documents/KTDocument.h"

class KTFilePath;
class KTFileType;
class KTList;
class KTModelObject;
class KTModelObjectChangeKind;
class KTNotification;
class KTUnarchiver;
class QVArrangement;
class QVArrangementController;
class QVEditorController;
class QVMelody;

class QVArrangementDocument : public KTDocument {
    KT_DECLARE_CLASS(QVArrangementDocument)
public:
    // The empty tracks of a new arrangement when no family application says otherwise.
    static constexpr int kDefaultNumberOfTracks = 8;

    void initObject() override;
    void releaseObjects() override;
    // Disposes the tracks' melodies and the undo manager: the arrangement's
    // undo steps hold its notes.
    void willRemoveFromApplication() override;
    // The arrangement's; none without one.
    KTUndoManager* getUndoManager() override;
    // The arrangement's change reports; every other notification climbs on.
    void handleNotification(KTNotification* notification) override;
    // Play range and position changes go on to the application's transport.
    virtual void modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind);

    //==============================================================================
    // The arrangement document file: "KTOA", chunk "VRSN" (the writing
    // application's version), chunk "DATA" (the arrangement's archive); older
    // files are one bare archive.

    // Saves changed analysis files and copies recorded takes first; nothing
    // is written when either refuses. An existing file is replaced only by a
    // completely written one.
    bool writeToFile(KTFilePath* path) override;
    // Keeps the current arrangement unless a new one was read completely;
    // a failure is told in an "Open Failed" alert, a user cancel silently.
    bool loadContentsOfFile(KTFilePath* path) override;
    // The arrangement file type, the only one written.
    KTFileType* getDefaultFileType() override;
    KTList* getWritableFileTypes() override;
    // Obsolete: logs and writes nothing.
    virtual void recordToFile(KTFilePath* path);
    // While a host drives the tempo: offers to stretch the arrangement to it.
    virtual void askUserToTakeArangementTempoFromReWireHost();
    // Each wave that needs it is offered for saving ("Save" or "Skip"); false
    // when a save fails.
    virtual bool saveSourceWavesIfNeeded(KTList* sourceWaves);
    // Takes recorded into the temporary pool are copied into the target's
    // audio folder ("<file name> Audio" beside it); false when the folder is
    // blocked, cannot be made or a copy fails, so that the file never points
    // into the temporary pool.
    virtual bool moveSoundFilesIfNeeded(KTList* sourceWaves, KTFilePath* targetArrangmentFilePath);
    // Every track, last first, puts its melody's wave segments into its play chain.
    virtual void addAllWaveSegmentsOfArrangement();

    // The version written into "VRSN" and compared when reading.
    static int32_t getVersionNumber();
    // "Harmova Arrangement", extension "hva", HFS type "HVAR".
    static KTFileType* getArrangementFileType();
    // The folder "<file name> Audio" beside the arrangement file.
    static KTFilePath* getAudioDirectoryForArrangmentFilePath(KTFilePath* path);

    //==============================================================================
    // Melodies, play state and closing

    // Into the first empty track, else after the last track with notes while
    // there is room; the first sound of the arrangement fits the play range
    // to the bars around it.
    virtual void addMelodyToArrangement(QVMelody* melody);
    // Every track (last first), then the time track's click.
    virtual void resetRunningState();
    virtual void checkPlaySegmentsForLoopMode();
    // Nil asks for the whole document: with several window controllers the
    // user confirms once ("Close arrangement and all editors?"), and all but
    // the first are closed before the inherited question about changes.
    bool shouldCloseWindowController(KTViewController* controller) override;

    virtual QVArrangement* getArrangement();
    // The arrangement is told with state 1 while a mouse drag or a timer
    // event is being handled (a change in progress), else 0.
    virtual void arrangementTimeScaleChanged();
    virtual bool isNoteAdaptionToTempoActive();

    // Posts "QVNoteAdaptionToTempoActiveChangedNotification" every time.
    void setNoteAdaptionToTempoActive(bool flag);
    void setIsStartupDocument(bool flag) { _isStartupDocument = flag; }
    bool isStartupDocument() const { return _isStartupDocument; }

private:
    // Decodes the file; nil on failure, with cancelled set when the user cancelled.
    QVArrangement* decodeArrangementFile(KTUnarchiver* unarchiver, KTFilePath* path, bool& cancelled);
    void installArrangement(QVArrangement* arrangement, KTUnarchiver* unarchiver, KTFilePath* path);

    QVArrangement* _arrangement = nullptr;
    bool _isStartupDocument = false;
    bool _noteAdaptionToTempoActive = false;

    // Changes made outside the undo steps
public:
    // The file no longer says what the document holds (its sound files were
    // moved under it), with no undo step to show it: the document counts as
    // changed until it is saved.
    void setHasChangesOutsideUndo(bool flag);
    bool hasChangesOutsideUndo() const { return _hasChangesOutsideUndo; }
    bool hasChanges() override;
    // A save that wrote the file (also the one of "Save As") clears it.
    void save() override;

private:
    bool _hasChangesOutsideUndo = false;

    // Sound files turned into melodies
public:
    // The open panel for readable sound files; the chosen ones are added
    // and remembered as recently opened.
    virtual void addMelodies();
    // In file-name order (case ignored), all analysed on the arrangement's
    // time track.
    virtual void addContentsOfFilesToArrangement(KTList* paths);
    // Analyses one sound file (or reads its analysis) into a melody of a new
    // track; false when the file is no sound file, cannot be analysed, the
    // user cancelled or the application is busy playing for a host.
    virtual bool addContentsOfFileToArrangement(KTFilePath* path);
    // Files with regions are offered in the region panel first.
    virtual bool addContentsOfFileChecksForSoundFileRegions();

    // Window controllers and the document's menu actions
public:
    // A single unsaved sound opens in the note editor (so does the
    // application's one-shot start-up request); otherwise the arrangement window.
    void makeWindowControllers() override;
    virtual QVEditorController* getEditorController();
    virtual QVArrangementController* getArrangementController();
    // A new note editor of the document showing the melodies (none: empty).
    virtual QVEditorController* openMelodyEditorForMelodies(KTList* melodies);
    virtual QVArrangementController* openArrangementController();
    // Opens the arrangement window when there is none, selecting there the
    // melody of the current note editor, and brings it to the front.
    virtual void performShowArrangementWindow();
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // The tone scale is offered to the tone-scale panel first (a clashing
    // name is replaced by the panel's), and a playing transport stops.
    void saveAs() override;
    bool hasExportedOnce() const { return _exportedOnce; }

private:
    void prepareSave();
    void removeCurrentTrack();
    bool _exportedOnce = false;
    bool _isSavingAs = false;
};

KTObject* _KTNew_QVArrangementDocument();
