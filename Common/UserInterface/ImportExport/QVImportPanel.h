// QVImportPanel: the modal options panel for sound files about to be added to
// an arrangement. It lists the files (by name, case-insensitively) with their
// detected tempo and lets the user choose whether tempos are detected and
// adapted and where the files go: at beat 1, at the cursor, at a reference
// file the arrangement already uses, or at the files' own time stamps. The
// caller runs it, then reads the choices; the panel itself adds nothing.
//
//     QVImportPanel* options = QVImportPanel::getImportPanel();
//     if (options->runModalWithFiles(files, document) == 0 && options->shouldUseInsertTime())
//         insertAt(options->getInsertTime());
//
// A sound file that cannot be opened counts as one without regions.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTAudioTimeStamp;
class KTControl;
class KTFilePath;
class KTList;
class KTScrollView;
class QVArrangementDocument;

class QVImportPanel : public KTViewController, public virtual KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(QVImportPanel)
public:
    // Where the files go.
    enum InsertMode : int32_t { kAtBeatOne = 0, kAtCursor = 1, kAtReferenceFile = 2, kAtTimeStamps = 3 };

    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // The one panel of the process, made on first use.
    static QVImportPanel* getImportPanel();

    // 0 when the user confirmed, 1 when the user cancelled.
    int runModalWithFiles(KTList* files, QVArrangementDocument* document);

    bool shouldDetectTempo() const { return _shouldDetectTempo; }
    bool shouldAdaptTempo() const { return _shouldAdaptTempo; }
    int getInsertMode() const { return _insertMode; }
    void setInsertMode(int mode) { _insertMode = mode; }
    void setShouldDetectTempo(bool flag) { _shouldDetectTempo = flag; }
    bool hasUndetectedFiles() const { return _hasUndetectedFiles; }
    bool hasTimeStamps() const { return _hasTimeStamps; }
    bool hasReferenceFiles() const { return _hasReferenceFiles; }
    KTFilePath* getReferenceFilePath() const { return _selectedReferencePath; }
    KTList* getFilePaths() const { return _filePaths; }
    KTList* getReferencePaths() const { return _referencePaths; }
    bool shouldUseStartTimeStamp() const { return _insertMode == kAtTimeStamps; }
    bool shouldUseInsertTime() const { return !shouldUseStartTimeStamp(); }
    // Beat 1, the cursor's song time, a stamp with nothing set (at the
    // reference file) or none (at the files' own time stamps); autoreleased.
    KTAudioTimeStamp* getInsertTime();

    // The tempo at beat 0 of the file's notes; 120 without notes.
    static double getTempoOfDetectedSoundFileAtPath(KTFilePath* path);
    static bool pathPointsToDetectedSoundFile(KTFilePath* path);
    // The file's region list is not empty.
    static bool pathPointsToAFileWithRegions(KTFilePath* path);

    void makeView() override;
    void handleAction(KTAction* action) override;
    // "tempo" of a file path: "%i bpm", or "Undetected" without analysis.
    KTObject* displayGroupWillGetValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key) override;

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    KTScrollView* getFilePathsScrollView() const { return _filePathsScrollView; }
    KTControl* getCursorPositionButton() const { return _cursorPositionButton; }
    float getNormalFileListHeight() const { return _normalHeight; }

private:
    bool _shouldDetectTempo = false;
    bool _shouldAdaptTempo = false;
    bool _hasUndetectedFiles = false;
    bool _hasTimeStamps = false;
    bool _hasReferenceFiles = false;
    int32_t _insertMode = kAtBeatOne;
    KTDisplayGroup* _displayGroup = nullptr;
    KTScrollView* _filePathsScrollView = nullptr;
    KTControl* _cursorPositionButton = nullptr;
    KTFilePath* _selectedReferencePath = nullptr;
    KTList* _filePaths = nullptr;
    KTList* _referencePaths = nullptr;
    float _normalHeight = 0;
    float _largeHeight = 0;
};

KTObject* _KTNew_QVImportPanel();
