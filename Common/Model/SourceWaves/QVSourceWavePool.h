// QVSourceWavePool: the process-wide registry of source waves. A sound file
// is analysed and held once however many melodies, documents, sound banks or
// pasteboard copies refer to it: every lookup of a sound file goes through
// the pool first. Sound banks (single-file archives) are registered under
// their identifiers, so that sound files inside them are named portably;
// waves whose notes lie on the pasteboard are kept alive; a wave nobody uses
// any more is dropped.
//
//     QVSourceWavePool* pool = QVSourceWavePool::si();
//     pool->registerFileArchiveWithIdentifier(bank, KTSTR("com.example.bank"));
//     QVSourceWave* wave = pool->sourceWaveFromFileIfPresentInPool(path);   // none when not pooled
//
// Waves are kept by sound-file path in one dictionary per registered archive
// and one for plain paths; a path is looked up in the dictionary of the
// archive that contains it. An archive registered under two identifiers is
// anonymous: lookups of its identifier answer none.
//
// Threads: main thread only; the pool has no lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTCoder;
class KTData;
class KTDictionary;
class KTFileArchive;
class KTFilePath;
class KTList;
class KTNumber;
class KTString;
class QVDetectSoundfileParameters;
class QVSourceWave;
class QVWaveSegment;

class QVSourceWavePool : public KTObject {
    KT_DECLARE_CLASS(QVSourceWavePool)
public:
    void initObject() override;
    void releaseObjects() override;

    // The shared pool, made on first use and never released.
    static QVSourceWavePool* si();
    static KTString* didChangeNotificationName();

    //==============================================================================
    // Registry

    // Appends the wave unless present and posts "QVSourceWavePoolDidChangeNotification".
    void addSourceWave(QVSourceWave* wave);
    // Maps the path to the wave in the path's dictionary, replacing an earlier wave.
    void registerPathForSourceWave(KTFilePath* path, QVSourceWave* wave);
    QVSourceWave* sourceWaveFromFileIfPresentInPool(KTFilePath* path);
    // Closes the wave's sound file, forgets every path of it and posts the change.
    void removeSourceWave(QVSourceWave* wave);
    // Unless a wave segment uses it or the pasteboard holds it.
    void removeSourceWaveIfUnused(QVSourceWave* wave);
    bool renameSourceWaveSoundfile(QVSourceWave* wave, KTString* name);
    void closeAllSoundFiles();
    KTList* getSourceWaves() const { return _sourceWaves; }
    void cleanupDroppedFileNames();
    KTList* getDroppedFileNames() const { return _droppedFileNames; }
    KTList* getDroppedArchiveIdentifiers() const { return _droppedArchiveIdentifiers; }

    // Takes the missing file's last path component, answers candidate files.
    // No part of the program sets one (the user is asked instead): tests
    // answer through it, and _resetForTesting clears it.
    using MissingSoundfileCallback = KTList* (*)(KTString* lastPathComponent);
    static void setMissingSoundfileCallback(MissingSoundfileCallback callback);
    static MissingSoundfileCallback getMissingSoundfileCallback();

    // Whether the pool may show alerts and open panels; off, every question
    // takes its non-interactive answer.
    bool autorunsPanels() const { return _autorunsPanels; }
    void setAutorunsPanels(bool flag) { _autorunsPanels = flag; }
    // Whether a recording of a sound bank that is not registered or does not
    // hold it drops the notes that play it (their segment plays nothing, as
    // when the user answers "Drop notes") without asking, instead of
    // cancelling the read: for an instrument without a window, which names
    // the phrases that cannot play afterwards. Off by default.
    bool dropsMissingRecordings() const { return _dropsMissingRecordings; }
    void setDropsMissingRecordings(bool flag) { _dropsMissingRecordings = flag; }
    // While missing recordings are dropped, the recordings that wave segments
    // read since the list was last taken could not find: each a dictionary of "path", "identifier" (the sound
    // bank's; absent outside a bank) and "melody" (the melody whose notes the
    // recording should play, retained; absent when unknown). Taking the list
    // empties it.
    void recordMissingRecording(KTString* posixPath, KTString* identifier, KTObject* melody);
    KTList* takeMissingRecordings();
    // Whether the recordings that cannot be found are listed while the user
    // is asked about them (the window's read, which tells which keys the
    // dropped ones leave silent); dropping them lists them in any case.
    bool listsMissingRecordings() const { return _listsMissingRecordings; }
    void setListsMissingRecordings(bool flag) { _listsMissingRecordings = flag; }
    // Set while notes are copied to the pasteboard; the pool itself does not read it.
    bool isEncodingSourceWavesByReference() const { return _encodingByReference; }
    void setIsEncodingSourceWavesByReference(bool flag) { _encodingByReference = flag; }

    //==============================================================================
    // File archives

    // Gives the archive a new, empty path dictionary.
    void registerFileArchiveWithIdentifier(KTFileArchive* archive, KTString* identifier);
    // The archive under the identifier; else the first registered one whose
    // identifier has the same last path component (logged as a relocation;
    // one with the same whole identifier is never passed over).
    KTFileArchive* getFileArchiveForIdentifier(KTString* identifier);
    // The archive registered under exactly this identifier, or none: no
    // relocation, for registries that must not bind another bank's archive.
    KTFileArchive* getFileArchiveRegisteredUnderIdentifier(KTString* identifier);
    // The archive under the identifier; else, for "X.demo", the one under "X".
    KTFileArchive* findAlternateFileArchiveForIdentifier(KTString* identifier);
    KTFileArchive* getFileArchiveForFilePath(KTFilePath* path);
    KTString* getIdentifierForFileArchive(KTFileArchive* archive);
    KTString* getFileArchiveIdentifierForFilePath(KTFilePath* path);
    bool isFilePathRelatingToFileArchive(KTFilePath* path);
    KTList* getRegisteredFileArchives();

    //==============================================================================
    // Pasteboard. The pasteboard itself lies above this layer: it is handed
    // in as a dictionary from pasteboard type to object.

    void addFilePathToPasteboard(KTFilePath* path, KTDictionary* pasteboard);
    KTFilePath* getFilePathFromPasteboard(KTDictionary* pasteboard);
    // The distinct source waves of the segments become the pasteboard waves.
    void waveSegmentsPutOnPasteboard(KTList* segments);
    KTList* getPasteboardSourceWaves() const { return _pasteboardWaves; }

    // The sound file beside a definition file: same name without the
    // definition's extension, of a readable sound-file type; none otherwise.
    KTFilePath* soundFilePathForSourceWaveFilePath(KTFilePath* definitionPath);

    //==============================================================================
    // Melody-definition files: the sound file's full name with ".qvd" appended,
    // beside it (or beside it inside its registered archive).

    KTFilePath* sourceWaveFilePathForSoundFilePath(KTString* identifier, KTFilePath* soundPath);
    KTFilePath* sourceWaveFilePathForSoundFilePath(KTFilePath* soundPath);
    // The old-form name (the directory's entry for the name plus ".qvd") when
    // that file exists under another name than the sound file's own.
    KTFilePath* sourceWaveFilePathForSoundFilePath_oldFashion(KTFilePath* soundPath);
    KTFilePath* getExistingSourceWaveFilePathForSoundFilePath(KTFilePath* soundPath);
    KTFilePath* getExisting_OldFashion_SourceWaveFilePathForSoundFilePath(KTFilePath* soundPath);
    bool isAllowedToWriteSourceWaveToPath(KTFilePath* path);
    bool isAllowedToWriteSourceWave(QVSourceWave* wave);

    // The melody-definition version this system writes into "VRSN" ("2613").
    static constexpr int32_t kQVDVersionNumber = 842412339;
    static KTNumber* getQVDVersionNumber();

    // The decoded wave, or none. A file written by a newer version asks the
    // user first and raises "QVUserCancelException" when they decline; a
    // damaged file gives none.
    QVSourceWave* readSourceWaveFromFile(KTString* identifier, KTFilePath* definitionPath, KTFilePath* soundPath);
    // VRSN, INFO, the raw chunks when "QVWritePeriodsToQVD" is on, MIDI and
    // MITO when the wave yields MIDI tracks, DATA; true when written.
    bool writeSourceWaveToFile(QVSourceWave* wave);
    // 0 when a state was found, 1 when the sound file is missing or yields no
    // wave. Answers from the INFO chunk without decoding when it can; never
    // starts a detection.
    int getDetectionStateForSoundFilePath(KTString* identifier, KTFilePath* soundPath, bool* hasDetectedNotes,
        bool* needsChecking, QVDetectSoundfileParameters* parameters);
    int getDetectionStateForSoundFilePath(KTString* identifier, KTFilePath* soundPath, bool* hasDetectedNotes,
        bool* needsChecking);
    // Detects the sound unless its definition file already reports detected notes.
    void detectSourceWaveFromFile(KTFilePath* soundPath, QVDetectSoundfileParameters* parameters);
    // Rewrites the definition file in the tagged form, removing an old-form file.
    void updateQVDToCurrentFormat(KTFilePath* soundPath);
    // The wave of the sound file: pooled, read from its definition file, or detected.
    QVSourceWave* sourceWaveFromFile(KTString* identifier, KTFilePath* soundPath, QVDetectSoundfileParameters* parameters);
    QVSourceWave* sourceWaveFromFile(KTFilePath* soundPath);

    // The sound's notes as a Standard MIDI File (autoreleased): the wave is
    // obtained as by sourceWaveFromFile (read, or detected when it has no
    // definition file) and dropped again unless something uses it; none
    // without a wave or notes. offset receives the song time of the notes'
    // origin; groupAsOne makes each note group one note.
    KTData* getMidiDataFromSoundFilePath(KTString* identifier, KTFilePath* soundPath, double* offset, bool groupAsOne);

    // Shows what is being read; the application installs it at its start and
    // shows the text while its progress panel is visible.
    using ProgressTextFunction = void (*)(KTString* text);
    static void setProgressTextFunction(ProgressTextFunction function);

    //==============================================================================
    // References to source waves inside archives: the sound file's posix path
    // and the identifier of the bank that holds it, never the wave itself.
    // Reading a reference finds the pooled wave, reads its definition file or
    // relocates a sound file that moved.

    void encodeSourceWave(KTCoder* coder, QVSourceWave* wave);
    // The wave; none when the read was cancelled (the coder holds the reason);
    // or getDroppedSourceWaveMarker() when the user dropped the notes of a
    // missing sound file.
    KTObject* decodeSourceWave(KTCoder* coder);
    // The two halves of decodeSourceWave, for readers whose archive fills
    // the objects it hands out only later in the pass: the reference's values
    // as read from the coder (autoreleased), and, once they are filled (on
    // awakening), the wave, none or the dropped marker as above.
    KTDictionary* readSourceWaveReference(KTCoder* coder);
    KTObject* resolveSourceWaveReference(KTCoder* coder, KTDictionary* reference);
    static KTObject* getDroppedSourceWaveMarker();
    // The path moved along with the arrangement that refers to it (the
    // arrangement's stored and current paths, QVArrangement's class-wide
    // ones), when a file exists there; else the path itself. A path below
    // the stored arrangement's folder moves with it; so does one beside it
    // below a folder the two share (not the root alone), by the same way up
    // from the arrangement's current folder.
    KTString* findPosixPathRelativeToCurrentArrangement(KTString* posixPath);
    // A file found for a missing sound file (below "/Volumes", in the
    // arrangement's audio folder, next to the file being read, below the
    // substituted root or below a folder of the same name higher up), or none.
    KTFilePath* findSoundFileForPosixPath(KTString* posixPath);
    static void setupSoundFileRootDirectoryWithOldAndNewPath(KTString* oldPath, KTString* newPath);
    // Forgets found files and the root substitution (between tests).
    static void _resetRelocationState();

    // While a document that refers to sound files is read or written (an
    // arrangement, a program, a key mapping): the document's file is the file
    // being read (QVSourceWave's current main file path) and the current
    // arrangement path, so that sound files that moved along with it are
    // found beside it and the arrangements it writes record where it lies.
    // Both paths, and the stored arrangement path that reading sets, are put
    // back however the scope ends, so that reads nest.
    class DocumentScope {
    public:
        explicit DocumentScope(KTFilePath* documentPath);
        ~DocumentScope();
        DocumentScope(const DocumentScope&) = delete;
        DocumentScope& operator=(const DocumentScope&) = delete;

    private:
        KTFilePath* _previousMainFilePath;
        KTString* _previousCurrentPath;
        KTString* _previousStoredPath;
    };

    // What the application answers while references are read, installed at
    // its start: the audio folder that belongs to an arrangement file, and the
    // files the user chooses in an open panel for the given file types. None
    // each by default (no audio folder is searched, no panel is shown).
    using AudioDirectoryFunction = KTFilePath* (*)(KTFilePath* arrangementFile);
    using OpenPanelFunction = KTList* (*)(KTList* fileTypes);
    static void setAudioDirectoryFunction(AudioDirectoryFunction function);
    static void setOpenPanelFunction(OpenPanelFunction function);
    // Who decides whether to read a definition file of a newer version than
    // this code writes (0: read it); without one the pool asks itself.
    using FutureDefinitionFileFunction = int (*)(KTFilePath* definitionPath);
    static void setFutureDefinitionFileFunction(FutureDefinitionFileFunction function);

    // Forgets every wave, archive and dropped name (between tests).
    void _resetForTesting();

private:
    KTDictionary* pathDictionaryForPath(KTFilePath* path);
    QVSourceWave* sourceWaveFromFile(KTString* identifier, KTFilePath* soundPath, QVDetectSoundfileParameters* parameters,
        bool mayDetect);
    QVSourceWave* decodeDefinitionFile(KTFilePath* definitionPath);
    QVDetectSoundfileParameters* confirmCustomParameters(QVDetectSoundfileParameters* parameters);
    KTObject* decodeArchivedReference(KTCoder* coder, KTString* posixPath, KTString* identifier);
    KTObject* readRelocatedFile(KTCoder* coder, KTFilePath* file, KTString* missingPath);
    int askUser(KTString* title, KTString* text, KTString* defaultButton, KTString* alternateButton, KTString* otherButton,
        int harmlessAnswer);
    void removeKeysOfWave(KTDictionary* dictionary, QVSourceWave* wave);

    KTList* _sourceWaves = nullptr;
    KTList* _pasteboardWaves = nullptr;
    bool _encodingByReference = false;
    KTDictionary* _plainPaths = nullptr;
    KTDictionary* _registeredArchives = nullptr;
    KTDictionary* _archivePaths = nullptr;
    bool _autorunsPanels = true;
    bool _dropsMissingRecordings = false;
    bool _listsMissingRecordings = false;
    KTList* _droppedFileNames = nullptr;
    KTList* _droppedArchiveIdentifiers = nullptr;
};

KTObject* _KTNew_QVSourceWavePool();
