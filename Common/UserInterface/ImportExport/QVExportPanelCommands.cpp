// "Save As ..." of the export panel: the checks of the chosen options, the
// save dialog, the target folder and the file names, one render per file or
// the MIDI files; and auto export, the target and formats taken from an
// arrangement's single sound file or preset by scripted processing.
#include "Common/UserInterface/ImportExport/QVExportPanel.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The English text is itself the lookup key in the "Export" table, so rewording an alert also
// changes the key it is looked up by.
KTString* localizedCommandText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Export"); }

// File names are worked on as the system's UTF-8, which keeps every letter.
KTString* commandString(const std::string& text) { return KTStringForSystemText(text); }

// A null string becomes an empty one, so callers can join names without testing each part first.
std::string textOf(KTString* string) { return string ? KTSystemTextForString(string) : ""; }

// The auto-export suffix placed before a processed copy's extension.
constexpr const char* kAutoExportSuffix = ".hrmv";

// The length is compared first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap to a huge offset and compare would throw.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path with its last component's extension (after the last dot) removed.
KTFilePath* withoutExtension(KTFilePath* path)
{
    // When the directory or the stem is missing, the path comes back unchanged rather than null,
    // so callers can go on using the result.
    KTFilePath* directory = path->getDirectory();
    KTString* stem = path->getLastPathComponentWithoutExtension();
    return directory && stem ? directory->getSubpath(stem) : path;
}

bool typeHasExtension(KTFileType* type, KTString* extension)
{
    // A null type has no extensions and answers false. Any extension in the type's list counts,
    // not just the preferred one that getExtension gives.
    KTList* extensions = type ? type->getExtensions() : nullptr;
    for (int i = 0; extensions && i < extensions->getCount(); ++i) {
        auto* each = KTCast<KTString>(extensions->getObjectAtIndex(i));
        if (each && extension && each->isEqualToCString(extension->getCString()))
            return true;
    }
    return false;
}

} // namespace

// The result is false in every case, shown or not. Without an application object the alert is
// skipped silently.
bool QVExportPanel::showExportAlert(const char* text)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(localizedCommandText("Export"), localizedCommandText(text), nullptr, nullptr, nullptr);
    return false;
}

void QVExportPanel::performExport()
{
    // The chosen list is tested only for being empty here; the audio and MIDI branches fetch their
    // own.
    KTRef<KTList> chosen = KTRef<KTList>::retain(getChosenTracks());
    if (chosen->getCount() == 0)
        return;
    // A stop request left from an earlier run must be cleared before rendering, or the marker and
    // note loops would end before their first piece.
    _stopRequested = false;
    // Kind 1 is MIDI; every other value takes the audio branch.
    if (_kind == 1)
        performMidiExport();
    else
        performAudioExport();
}

// Made new for a folder export: an existing file or folder is never
// written into. Nil after the alert.
KTFilePath* QVExportPanel::createExportFolder(KTFilePath* chosen)
{
    // Both tests come before createDirectory so that each case gets its own message. Callers only
    // need to test the result for null, since the alert has already been shown.
    if (chosen->isFile()) {
        showExportAlert("Cannot overwrite file.");
        return nullptr;
    }
    if (chosen->isDirectory()) {
        showExportAlert("Cannot overwrite directory.");
        return nullptr;
    }
    if (!chosen->createDirectory()) {
        showExportAlert("Cannot create directory.");
        return nullptr;
    }
    return chosen;
}

bool QVExportPanel::renderPieceOfTrack(KTList* tracks, KTFilePath* path, double start, double end)
{
    // Each piece brings its own start and end, so mix and individualTimes are passed as false, as
    // are the time stamp region and the spot option. The format choices are read again on every
    // call.
    return writeSoundfilesWithParameters(tracks, path, getSoundFileFormat(), getAudioSampleFormat(), getSoundFileLayout(),
        getSampleRate(), start, end, false, false, _writeAnalysisFiles, false, false);
}

// Every check runs before the save dialog opens and leaves by a plain return, so a refused choice
// creates nothing on disk and the window stays up for a correction. Only a successful export
// reaches endModalRun.
void QVExportPanel::performAudioExport()
{
    KTRef<KTList> chosen = KTRef<KTList>::retain(getChosenTracks());
    const bool stereoMix = isExportingStereoMix();
    if (shouldUseIndividualTrackTime()) {
        if (stereoMix) {
            showExportAlert("Cannot use 'Individual Range for each Track' Option when Exporting Stereo Mix.");
            return;
        }
        // One group or ReWire track among the chosen ones is enough to refuse the whole export.
        for (int i = 0; i < chosen->getCount(); ++i)
            if (static_cast<KTAudioMixerTrack*>(chosen->getObjectAtIndex(i))->getType() != KTAudioMixerAudioTrack) {
                showExportAlert("Cannot use 'Individual Range for each Track' Option when Exporting Group or ReWire tracks.");
                return;
            }
    }
    // Both flags come from the same _timeRange, 5 for markers and 6 for notes, so at most one of
    // them is true.
    const bool markers = shouldWriteIndividualFileForEachMarker();
    const bool notes = shouldWriteIndividualFileForEachBlob();
    QVTrack* pieceTrack = nullptr;
    if (markers || notes) {
        if (!_arrangement)
            return;
        if (stereoMix) {
            showExportAlert(markers ? "Cannot use 'Individual File for each Marker Region' Option when Exporting Stereo Mix."
                                    : "Cannot use 'Individual File for each Note' Option when Exporting Stereo Mix.");
            return;
        }
        // Piece names are built from the folder name plus a marker title or a number, with nothing
        // to tell tracks apart, hence the limit to one track. The test also makes the access to
        // index 0 below valid.
        if (chosen->getCount() != 1) {
            showExportAlert(markers ? "You can only use 'Individual File for each Marker Region' Option for a Single Track."
                                    : "You can only use 'Individual File for each Note' Option for a Single Track.");
            return;
        }
        auto* only = static_cast<KTAudioMixerTrack*>(chosen->getObjectAtIndex(0));
        if (only->getType() != KTAudioMixerAudioTrack) {
            showExportAlert(markers
                    ? "Cannot use 'Individual File for each Marker Region' Option when Exporting Group or ReWire tracks."
                    : "Cannot use 'Individual File for each Note' Option when Exporting Group or ReWire tracks.");
            return;
        }
        // A missing time track is treated like an empty marker list. This check is what lets the
        // marker branch further down use getTimeTrack without testing it again.
        KTList* timeMarkers = _arrangement->getTimeTrack() ? _arrangement->getTimeTrack()->getTimeMarkers() : nullptr;
        if (markers && (!timeMarkers || timeMarkers->getCount() == 0)) {
            showExportAlert("There are no Markers defined to use 'Individual File for each Marker Region' Option.");
            return;
        }
        // The mixer track is mapped back to the arrangement's track, whose melody holds the notes.
        // A failed lookup counts as "no notes"; marker export does not use pieceTrack and goes on
        // without it.
        pieceTrack = _arrangement->getTrackForMixerTrack(only);
        QVMelody* melody = pieceTrack ? pieceTrack->getMelody() : nullptr;
        if (notes && (!melody || !melody->melodyNotes() || melody->melodyNotes()->getCount() == 0)) {
            showExportAlert("There are no Notes on the selected Track to use 'Individual File for each Note' Option.");
            return;
        }
    }

    // The proposal: one file of the chosen type, or a folder.
    const bool folderExport = markers || notes || (!stereoMix && chosen->getCount() > 1);
    KTFileType* type = KTSoundFile::getFileTypeForFormat(getSoundFileFormat());
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    KTFilePath* chosenPath = nullptr;
    if (!folderExport) {
        // The old target is proposed again with its extension swapped if it does not fit the
        // chosen type: "Song.wav" becomes "Song.aiff" when the type's extension is "aiff". An
        // extension the type already lists is left as it is.
        if (_targetPath && type && !typeHasExtension(type, _targetPath->getFileExtension())) {
            KTFilePath* stem = withoutExtension(_targetPath);
            KTString* extension = type->getExtension();
            setFilePath(extension ? stem->getDirectory()->getSubpath(commandString(
                                        textOf(stem->getLastPathComponent()) + "." + textOf(extension)))
                                  : stem);
        }
        chosenPath = application->runSavePanel(_targetPath, type ? KTList::createWithObjects(type, nullptr) : nullptr);
    } else {
        // A folder needs a bare name, so the extension goes first and then the auto-export suffix:
        // "Song.hrmv.wav" gives "Song.hrmv" and then "Song".
        if (_targetPath && _targetPath->getFileExtension() && _targetPath->getFileExtension()->getLength() > 0) {
            KTFilePath* stem = withoutExtension(_targetPath);
            const std::string name = textOf(stem->getLastPathComponent());
            if (endsWith(name, kAutoExportSuffix))
                stem = stem->getDirectory()->getSubpath(commandString(name.substr(0, name.size() - std::string(kAutoExportSuffix).size())));
            setFilePath(stem);
        }
        chosenPath = application->runSavePanel(_targetPath, nullptr);
    }
    // Cancelling ends the export but not the modal run. The adapted proposal has already been
    // passed to setFilePath by then.
    if (!chosenPath)
        return;
    // The local reference keeps the target alive through all the renders, independently of what
    // _targetPath holds meanwhile.
    KTRef<KTFilePath> target = KTRef<KTFilePath>::retain(KTFilePath::createWithPosixPath(chosenPath->getPosixPath()));
    setFilePath(target.get());
    // The folder must exist before the first piece is rendered into it. A single-file target skips
    // this step and its overwrite checks.
    if (folderExport && !createExportFolder(target.get()))
        return;

    bool succeeded = false;
    if (markers) {
        KTAssert(type);
        KTList* timeMarkers = _arrangement->getTimeTrack()->getTimeMarkers();
        KTString* extension = type->getExtension();
        // All names are settled before the first render, so equal marker titles are told apart
        // within one pass. The extension serves both as part of the name and as the type for the
        // lookup on disk.
        KTRef<KTList> names = KTRef<KTList>::retain(getRecordingFilePathsForMarkers(timeMarkers, target.get(), extension, extension));
        // Names are matched to markers by index, so the two counts must agree.
        if (names->getCount() != timeMarkers->getCount())
            return;
        succeeded = true;
        // Unlike the note loop below, this one stops at the first piece that fails.
        for (int i = 0; i < timeMarkers->getCount() && succeeded && !_stopRequested; ++i) {
            auto* marker = static_cast<QVTimeMarker*>(timeMarkers->getObjectAtIndex(i));
            KTFilePath* path = target->getSubpath(static_cast<KTString*>(names->getObjectAtIndex(i)));
            succeeded = renderPieceOfTrack(chosen.get(), path, marker->getStartTime(), marker->getEndTime());
        }
    } else if (notes) {
        QVMelody* melody = pieceTrack->getMelody();
        // The earlier check guarantees at least one note. From here on the walk follows
        // nextNoteInMelody instead of list indexes.
        auto* note = static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(0));
        // Leading silence or noise belongs to no preceding note, so it is skipped and the first
        // file starts at a sounding note.
        while (note && note->isSilenceOrNoise() && note->nextNoteInMelody())
            note = note->nextNoteInMelody();
        const std::string base = textOf(target->getLastPathComponentWithoutExtension());
        KTString* extension = type ? type->getExtension() : nullptr;
        succeeded = true;
        // Each file covers one note and the silence or noise after it. For note A, a breath and
        // note B, the first file runs from A's start to the breath's end and the second covers B.
        // The render call stands to the left of "&& succeeded", so an earlier failure does not
        // keep later groups from being rendered.
        for (int counter = 1; note && !_stopRequested; ++counter) {
            QVMelodyNote* last = note;
            while (last->nextNoteInMelody() && last->nextNoteInMelody()->isSilenceOrNoise())
                last = last->nextNoteInMelody();
            char number[16];
            // Three digits are a minimum, not a limit: a folder "Take" gives "Take001.wav", and
            // the thousandth group gets "1000". Sixteen bytes hold any int.
            std::snprintf(number, sizeof(number), "%03d", counter);
            KTString* name = commandString(extension ? base + number + "." + textOf(extension) : base + number);
            // Every group counts: one failed file fails the export.
            succeeded = renderPieceOfTrack(chosen.get(), target->getSubpathWithType(name, type), note->externalTimeStart(),
                            last->externalTimeEnd())
                && succeeded;
            // The inner loop stopped because the next note is sounding or absent, so the next
            // group starts on a real note or the loop ends.
            note = last->nextNoteInMelody();
        }
    } else {
        // The spot switch may not exist, which counts as off. Only this branch passes the choice
        // on; marker and note pieces never do.
        const bool spot = getSpotSwitch() && getSpotSwitch()->getIntValue() != 0;
        succeeded = writeSoundfilesWithParameters(chosen.get(), target.get(), getSoundFileFormat(), getAudioSampleFormat(),
            getSoundFileLayout(), getSampleRate(), getStartTime(), getEndTime(), stereoMix, shouldUseIndividualTrackTime(),
            _writeAnalysisFiles, false, spot);
    }
    // On failure the modal run goes on, so the user can change the options and try again.
    if (succeeded)
        endModalRun();
    else
        showExportAlert("Export failed.");
}

KTList* QVExportPanel::getRecordingFilePathsForMarkers(KTList* markers, KTFilePath* folder, KTString* extension,
    KTString* typeExtension)
{
    // The null only ends the argument list, so this starts as an empty list.
    KTList* names = KTList::createWithObjects(nullptr);
    const std::string base = textOf(folder ? folder->getLastPathComponentWithoutExtension() : nullptr);
    const std::string ext = textOf(extension);
    // Names handed out in this call are remembered because their files are not on disk yet, and
    // the disk test alone would miss two markers with the same title.
    std::vector<std::string> given;
    for (int i = 0; markers && i < markers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(i));
        const std::string title = textOf(marker->getTitle());
        // Folder "Song", title "Verse" and extension "wav" give "SongVerse.wav" before
        // getFilenameForString turns it into a usable file name.
        const std::string first = textOf(KTFilePath::getFilenameForString(
            commandString(ext.empty() ? base + title : base + title + "." + ext)));
        // The stem and extension of the safe name, for the numbered ones.
        const size_t dot = ext.empty() ? std::string::npos : first.rfind('.');
        // Splitting at the last dot keeps dots in a title within the stem: "SongA.B.wav" gives
        // "SongA.B" and "wav". Without an extension nothing is split, so a dot in the title is not
        // mistaken for one.
        const std::string stem = dot == std::string::npos ? first : first.substr(0, dot);
        const std::string firstExtension = dot == std::string::npos ? "" : first.substr(dot + 1);
        std::string name = first;
        // A candidate is taken if it was given to an earlier marker or is already a file in the
        // folder. Without a folder only the first test applies.
        auto exists = [&](const std::string& candidate) {
            if (std::find(given.begin(), given.end(), candidate) != given.end())
                return true;
            KTFilePath* path = folder ? folder->getPathToFileWithNameAndType(commandString(candidate), typeExtension) : nullptr;
            return path && path->isFile();
        };
        // Each try starts again from the stem, so numbers do not pile up: three markers titled
        // "Verse" become "SongVerse.wav", "SongVerse_1.wav" and "SongVerse_2.wav".
        for (int counter = 1; exists(name); ++counter)
            name = dot == std::string::npos ? stem + "_" + std::to_string(counter)
                                            : stem + "_" + std::to_string(counter) + "." + firstExtension;
        // Exactly one name is added per marker, in marker order, which the caller relies on when
        // it pairs them by index.
        given.push_back(name);
        names->addObject(commandString(name));
    }
    return names;
}

void QVExportPanel::performMidiExport()
{
    if (shouldUseIndividualTrackTime()) {
        showExportAlert("Cannot use 'Individual Range for each Track' Option for MIDI Export.");
        return;
    }
    KTApplication* application = KTApplication::getApplication();
    if (!application || !_arrangement)
        return;
    // For MIDI the stereo mix choice decides between one file for all chosen tracks and a new
    // folder, so the dialog gets the MIDI file type only in the first case.
    const bool all = isExportingStereoMix();
    KTHFSFilePath* chosenPath =
        application->runSavePanel(nullptr, all ? KTList::createWithObjects(KTMidiFile::getMidiFileType(), nullptr) : nullptr);
    if (!chosenPath)
        return;
    KTRef<KTFilePath> target = KTRef<KTFilePath>::retain(KTFilePath::createWithPosixPath(chosenPath->getPosixPath()));
    if (!all && !createExportFolder(target.get()))
        return;
    KTRef<KTList> chosen = KTRef<KTList>::retain(getChosenTracks());
    // The arrangement writes all the chosen tracks in this single call, so _stopRequested is not
    // consulted here.
    if (!_arrangement->writeMIDITracks(chosen.get(), all, getStartTime(), getEndTime(), getWantsQuantizedPosition(), target.get())) {
        showExportAlert("Export failed.");
        return;
    }
    endModalRun();
}

//==============================================================================
// Auto export

void QVExportPanel::setAutoExportParameters(KTFilePath* path, KTSoundFileFormat format, KTAudioSampleFormat sampleFormat,
    double sampleRate)
{
    // A null path keeps the target set before.
    if (path)
        setFilePath(path);
    // This resets the range to the entire arrangement. A caller that wants another range must set
    // it after this call, as updateFormat does.
    _timeRange = 0;
    _stereoMix = false;
    // The radio buttons are optional, so _stereoMix is set regardless and the buttons are only
    // brought in line with it.
    if (_singleFilesRadio && _stereoMixRadio) {
        _singleFilesRadio->setIntValue(1);
        _stereoMixRadio->setIntValue(0);
    }
    // The three format values go into the default preferences, not into fields of the panel, so
    // they replace whatever export choices were stored under these keys.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    preferences->setObjectForKey(KTNumber::createWithIntValue(format), KTSTR("QVExportFileFormat"));
    preferences->setObjectForKey(KTNumber::createWithIntValue(sampleFormat), KTSTR("QVExportSampleFormat"));
    preferences->setObjectForKey(KTNumber::createWithDoubleValue(sampleRate), KTSTR("QVExportSampleRate"));
}

void QVExportPanel::updateFormat()
{
    // Formats are taken over only when the source is unambiguous: audio export, one used track
    // and, below, exactly one source wave. Otherwise the target, range and formats stay as they
    // are.
    if (_autotakeFormat && _arrangement && _kind == 0 && _arrangement->getNumberOfUsedTracks() == 1) {
        KTList* waves = _arrangement->getAllSourceWaves();
        auto* wave = waves && waves->getCount() == 1 ? static_cast<QVSourceWave*>(waves->getObjectAtIndex(0)) : nullptr;
        KTSoundFile* file = wave ? wave->getSoundFile() : nullptr;
        if (file && file->getFilePath()) {
            KTFilePath* target =
                KTSoundFile::createAlternameFilePath(file->getFilePath(), nullptr, KTSTR(kAutoExportSuffix), 4, true);
            // The source file's own format, native sample format and rate are passed on, so the
            // processed copy is set up to match its source.
            setAutoExportParameters(target, file->getFileFormat(), file->getNativeSampleFormat(), file->getSampleRate());
            // This must follow setAutoExportParameters, which has just set the range to 0. The
            // value 2 is AsReferenceTrack.
            _timeRange = 2;
        }
    }
    // The button is updated in either case, whether or not formats were taken over.
    updateSpotToProToolsButton();
}
