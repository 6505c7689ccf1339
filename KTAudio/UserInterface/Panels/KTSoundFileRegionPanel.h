// KTSoundFileRegionPanel: the modal panel that asks, for a sound file that
// carries regions, whether to open the whole file or one region of it, and
// reports the choice as time stamps. In copy mode it writes the chosen region
// into a new file beside the source instead (or leaves the source to be
// edited in place).
//
//     KTRef<KTSoundFileRegionPanel> panel = KTRef<KTSoundFileRegionPanel>::adopt(
//         KTSoundFileRegionPanel::getSoundFileRegionPanel());
//     if (panel->runModalForFile(file) == 0 && panel->getRegionStartTime())
//         start = panel->getRegionStartTime()->getSampleIndex();
//
// A region is a dictionary of the file's user info ("chunks", "regionList",
// "regions") with the optional keys "startFrame", "stopFrame",
// "userTimeStamp" and "name". They come from the file: a copy's name is one
// path component in the source's folder, and its frames stay within the file.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

#include <cstdint>

class KTAudioTimeStamp;
class KTControl;
class KTDictionary;
class KTFilePath;
class KTSoundFile;

class KTSoundFileRegionPanel : public KTWindowController {
    KT_DECLARE_CLASS(KTSoundFileRegionPanel)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // A new panel; the caller owns it.
    static KTSoundFileRegionPanel* getSoundFileRegionPanel();

    // Also makes the window ("_window") and retitles the two choices.
    void setCreatesCopyOfSelectedRegion(bool flag);
    bool createsCopyOfSelectedRegion() const { return _createsCopy; }

    // -1 when the file offers nothing to choose (no regions, or only one at
    // frame 0 with user time 0), else 0 for OK and 1 for Cancel.
    int runModalForFile(KTSoundFile* file);

    // The results of the last run; nil or 0 when not set.
    KTAudioTimeStamp* getStartTime() const { return _startTime; }
    KTAudioTimeStamp* getRegionStartTime() const { return _regionStartTime; }
    KTAudioTimeStamp* getRegionEndTime() const { return _regionEndTime; }
    double getDuration() const { return _duration; }
    KTFilePath* getNewFilePath() const { return _newFilePath; }
    KTFilePath* getNewComplementaryFilePath() const { return _newComplementaryFilePath; }
    bool createdCopy() const { return _createdCopy; }
    // Lets go of the panel's reading of the file.
    void releaseSoundFile();

    // Loads "OpenSoundFileRegionPanel" with a region chosen.
    void makeWindow() override;
    // "KTSoundFileChooseRegionAction", "performOK", "performCancel".
    void handleAction(KTAction* action) override;
    // Shows the chosen region's start, end and user time (or the whole file's).
    void updateSelectedRegion();

    // "copy" until set; retained.
    static void setAlternateNameExtension(KTString* extension);
    static KTString* getAlternateNameExtension();
    // A free path beside path named after name and the extension.
    static KTFilePath* getAlternateFilePathForFilePath(KTFilePath* path, KTString* name);
    // The sample index at the file's rate as "minutes:seconds" ("%i:%02f").
    KTString* getTimeStringForSampleIndex(int64_t sampleIndex);
    // The region's name as one file name: "/" and NUL replaced, an empty,
    // "." or ".." name is "Region <position>".
    static KTString* getFileNameForRegionName(KTString* name, int position);

    KTList* getRegions() const { return _regions; }
    KTSoundFile* getSoundFile() const { return _soundFile; }

private:
    void forgetResults();
    void performChooseRegion();
    void performCreateNewFile();
    KTDictionary* getSelectedRegion();
    int getSelectedRegionIndex();
    KTAudioTimeStamp* timeStampForSampleIndex(int64_t index);

    // Outlets of the definition.
    KTControl* _openMatrix = nullptr;
    KTControl* _rangePullDownButton = nullptr;
    KTControl* _rangeStartField = nullptr;
    KTControl* _rangeEndField = nullptr;
    KTControl* _userTimeField = nullptr;

    KTList* _regions = nullptr;
    KTSoundFile* _soundFile = nullptr;
    KTAudioTimeStamp* _startTime = nullptr;
    KTAudioTimeStamp* _regionStartTime = nullptr;
    KTAudioTimeStamp* _regionEndTime = nullptr;
    double _duration = 0;
    KTFilePath* _newFilePath = nullptr;
    KTFilePath* _newComplementaryFilePath = nullptr;
    bool _createdCopy = false;
    bool _createsCopy = false;
};

KTObject* _KTNew_KTSoundFileRegionPanel();
