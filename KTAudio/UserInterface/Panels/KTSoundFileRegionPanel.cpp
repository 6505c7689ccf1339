/*
 * Runs the choice between a whole sound file and one of its regions. runModalForFile opens its own
 * reading of the file, fills the pull-down from the region dictionaries and waits in the modal
 * loop. Meanwhile handleAction refreshes the time fields and, on OK, calls performChooseRegion or
 * performCreateNewFile before it stops the loop, so the results are in place when the run returns.
 * Both work from _regions, _soundFile and the controls' current state. The panel owns the result
 * objects and drops them when the next run starts.
 */
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <vector>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTSoundFileRegionPanel, KTWindowController, KTSoundFileRegionPanel::setUpClassDescription)

namespace {

// Shared by all panels of the process; null stands for "copy", which getAlternateNameExtension
// supplies.
KTString* gAlternateNameExtension = nullptr;

// Both the length of each channel buffer and the most frames one pass of the copy loop may ask
// for.
constexpr int kCopyBlockFrames = 1024;

// Null for a null region, a missing key or a value that is no number, so callers need one test and
// pick their own fallback: empty text in the fields, 0 or the file's length in a copy.
KTNumber* numberFor(KTDictionary* region, const char* key)
{
    return region ? KTCast<KTNumber>(region->getObjectForKey(KTString::createWithCString(key))) : nullptr;
}

// The file's region list: user info, "chunks", "regionList", "regions"; nil
// when a level is missing.
KTList* regionsOf(KTSoundFile* file)
{
    // Each level is cast as well as looked up, because the content comes from the file and may
    // have another type. The list is not retained here; runModalForFile does that.
    KTDictionary* info = file->getUserInfo();
    auto* chunks = info ? KTCast<KTDictionary>(info->getObjectForKey(KTSTR("chunks"))) : nullptr;
    auto* holder = chunks ? KTCast<KTDictionary>(chunks->getObjectForKey(KTSTR("regionList"))) : nullptr;
    return holder ? KTCast<KTList>(holder->getObjectForKey(KTSTR("regions"))) : nullptr;
}

// Positions count from 1: callers pass the list index plus one, so index 0 is "Region 1".
KTString* regionTitle(int position) { return KTString::createWithFormat("Region %i", position); }

// Null text empties the field, so that no time of the previously shown region stays behind.
void setTextOf(KTControl* field, KTString* text)
{
    if (field)
        field->setStringValue(text ? text : KTString::getEmptyString());
}

} // namespace

void KTSoundFileRegionPanel::setUpClassDescription(KTClassDescription* d)
{
    // The outlets are declared as plain KTControl, which is why the code that needs the
    // pull-down's items casts it to KTPopUpButton first.
    KT_RELATIONSHIP_MEMBER(d, KTSoundFileRegionPanel, _openMatrix, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTSoundFileRegionPanel, _rangePullDownButton, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTSoundFileRegionPanel, _rangeStartField, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTSoundFileRegionPanel, _rangeEndField, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTSoundFileRegionPanel, _userTimeField, "KTControl", false)->setSourceOwnsDestination(false);
}

void KTSoundFileRegionPanel::releaseObjects()
{
    // The result objects are released through forgetResults; a new result member belongs there, so
    // that it is also cleared between runs.
    forgetResults();
    KTReleaseAndClear(_regions);
    KTReleaseAndClear(_soundFile);
    KTReleaseAndClear(_openMatrix);
    KTReleaseAndClear(_rangePullDownButton);
    KTReleaseAndClear(_rangeStartField);
    KTReleaseAndClear(_rangeEndField);
    KTReleaseAndClear(_userTimeField);
    KTWindowController::releaseObjects();
}

KTSoundFileRegionPanel* KTSoundFileRegionPanel::getSoundFileRegionPanel() { return KTNewObject<KTSoundFileRegionPanel>(); }

//==============================================================================
// Names and times

void KTSoundFileRegionPanel::setAlternateNameExtension(KTString* extension) { KTAssign(gAlternateNameExtension, extension); }

KTString* KTSoundFileRegionPanel::getAlternateNameExtension()
{
    return gAlternateNameExtension ? gAlternateNameExtension : KTSTR("copy");
}

// The name is passed on as it stands. performCreateNewFile runs it through
// getFileNameForRegionName first, so a slash in a region's name cannot lead to another folder.
KTFilePath* KTSoundFileRegionPanel::getAlternateFilePathForFilePath(KTFilePath* path, KTString* name)
{
    return KTSoundFile::createAlternameFilePath(path, name, getAlternateNameExtension(), 4, true);
}

KTString* KTSoundFileRegionPanel::getTimeStringForSampleIndex(int64_t sampleIndex)
{
    // Without a file or a positive rate each index reads as time 0, which avoids a division by
    // zero.
    const double rate = _soundFile ? _soundFile->getSampleRate() : 0.0;
    const double seconds = rate > 0 ? double(sampleIndex) / rate : 0.0;
    // Whole minutes are cut off and the rest stays in seconds: 3969000 samples at 44100 are 90
    // seconds, so 1 minute and 30 seconds.
    const int minutes = int(seconds / 60.0);
    return KTString::createWithFormat("%i:%02f", minutes, seconds - minutes * 60.0);
}

KTString* KTSoundFileRegionPanel::getFileNameForRegionName(KTString* name, int position)
{
    const int length = name ? name->getLength() : 0;
    std::vector<unsigned short> characters;
    characters.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        const unsigned short c = name->getCharacterAtIndex(i);
        // Replacing keeps the length: "Drums/Loop" becomes "Drums_Loop".
        characters.push_back(c == '/' || c == 0 ? '_' : c);
    }
    KTString* safe = KTString::createWithCharacters(characters.data(), int(characters.size()));
    // Tested after the replacement, on the name that would really be used. A null name has length
    // 0 and ends here too.
    if (!safe || safe->getLength() == 0 || safe->isEqualToCString(".") || safe->isEqualToCString(".."))
        return regionTitle(position);
    return safe;
}

//==============================================================================
// The window

void KTSoundFileRegionPanel::makeWindow()
{
    loadWindowWithName(KTSTR("OpenSoundFileRegionPanel"));
    // 1 selects the region choice; 0 stands for the whole file wherever the matrix is read.
    if (_openMatrix)
        _openMatrix->setIntValue(1);
}

void KTSoundFileRegionPanel::setCreatesCopyOfSelectedRegion(bool flag)
{
    _createsCopy = flag;
    // The titles live in the window, so it has to exist before they can be changed.
    if (!getWindow())
        makeWindow();
    if (!getWindow())
        _KTRaiseAssertion(__LINE__, __FILE__, "_window");
    KTList* choices = _openMatrix ? _openMatrix->getSubviews() : nullptr;
    if (!choices || choices->getCount() < 2)
        return;
    const char* whole = flag ? "Open original file (edit destructively)" : "Open entire file";
    const char* region = flag ? "Create new file by copy:" : "Open region:";
    // The order of the matrix's subviews matters: the first must be the whole-file choice and the
    // second the region choice, both controls, as the casts are unchecked.
    static_cast<KTControl*>(choices->getObjectAtIndex(0))->setTitle(KTLocale::getUserLocalizedCString(whole, "OpenRegion"));
    static_cast<KTControl*>(choices->getObjectAtIndex(1))->setTitle(KTLocale::getUserLocalizedCString(region, "OpenRegion"));
}

void KTSoundFileRegionPanel::releaseSoundFile() { KTReleaseAndClear(_soundFile); }

// Has to run before new results are stored: performChooseRegion assigns new time stamps without
// releasing the old ones. The file and its regions are kept.
void KTSoundFileRegionPanel::forgetResults()
{
    KTReleaseAndClear(_startTime);
    KTReleaseAndClear(_regionStartTime);
    KTReleaseAndClear(_regionEndTime);
    KTReleaseAndClear(_newFilePath);
    KTReleaseAndClear(_newComplementaryFilePath);
    _duration = 0;
    _createdCopy = false;
}

int KTSoundFileRegionPanel::runModalForFile(KTSoundFile* file)
{
    forgetResults();
    if (!getWindow())
        makeWindow();
    if (!getWindow())
        _KTRaiseAssertion(__LINE__, __FILE__, "_window");
    KTAssert(file);
    // The panel works on its own object, made from the path of the one passed in. A file without a
    // path, or one that gives no reading, ends in -1 like a file without regions.
    KTSoundFile* reading = file->getFilePath() ? KTSoundFile::createWithContentsOfFile(file->getFilePath()) : nullptr;
    if (!reading)
        return -1;
    // Set before the regions are looked at, so getDuration gives the whole file's length even when
    // a lack of regions returns -1.
    _duration = reading->getDuration();
    KTList* regions = regionsOf(reading);
    if (!regions || regions->getCount() == 0)
        return -1;
    KTAssign(_regions, regions);
    KTAssign(_soundFile, reading);

    if (auto* popUp = KTCast<KTPopUpButton>(_rangePullDownButton)) {
        popUp->removeAllItems();
        for (int i = 0; i < regions->getCount(); ++i) {
            auto* region = KTCast<KTDictionary>(regions->getObjectAtIndex(i));
            auto* name = region ? KTCast<KTString>(region->getObjectForKey(KTSTR("name"))) : nullptr;
            // A region without a usable name still gets an item, because the selected item's index
            // is later used to look the region up in _regions.
            popUp->addItemWithTitle(name ? name : regionTitle(i + 1));
        }
        popUp->setSelectedIndex(0);
    }
    // Fills the time fields for the first region before the window is shown.
    updateSelectedRegion();

    if (regions->getCount() == 1) {
        auto* only = KTCast<KTDictionary>(regions->getObjectAtIndex(0));
        KTNumber* start = numberFor(only, "startFrame");
        KTNumber* stamp = numberFor(only, "userTimeStamp");
        // A single region at frame 0 with user time 0 counts as the whole file; its stopFrame is
        // not compared. Both numbers must be present, so a region lacking either still brings up
        // the panel.
        if (start && start->getInt64Value() == 0 && stamp && stamp->getInt64Value() == 0)
            return -1;
    }

    KTWindow* window = getWindow();
    window->orderFront();
    KTApplication* application = KTApplication::getApplication();
    // Without an application there is no modal loop, and the run counts as cancelled.
    const int result = application ? application->runModalForWindow(window) : 1;
    closeWindow();
    return result;
}

int KTSoundFileRegionPanel::getSelectedRegionIndex()
{
    auto* popUp = KTCast<KTPopUpButton>(_rangePullDownButton);
    // Without a pull-down the first region is the selected one.
    return popUp ? popUp->getSelectedIndex() : 0;
}

KTDictionary* KTSoundFileRegionPanel::getSelectedRegion()
{
    const int index = getSelectedRegionIndex();
    return _regions ? KTCast<KTDictionary>(_regions->tryToGetObjectAtIndex(index)) : nullptr;
}

void KTSoundFileRegionPanel::updateSelectedRegion()
{
    // A missing matrix counts as the region choice, here as in performChooseRegion and
    // performCreateNewFile.
    const bool region = _openMatrix ? _openMatrix->getIntValue() != 0 : true;
    if (_rangePullDownButton)
        _rangePullDownButton->setEnabled(region);
    if (!region) {
        setTextOf(_rangeStartField, getTimeStringForSampleIndex(0));
        setTextOf(_rangeEndField, getTimeStringForSampleIndex(_soundFile ? _soundFile->getSampleCount() : 0));
        setTextOf(_userTimeField, getTimeStringForSampleIndex(0));
        return;
    }
    KTDictionary* selected = getSelectedRegion();
    auto show = [&](KTControl* field, const char* key) {
        KTNumber* value = numberFor(selected, key);
        // A missing key leaves the field empty instead of showing time 0, which would look like a
        // real position.
        setTextOf(field, value ? getTimeStringForSampleIndex(value->getInt64Value()) : nullptr);
    };
    show(_rangeStartField, "startFrame");
    show(_rangeEndField, "stopFrame");
    show(_userTimeField, "userTimeStamp");
}

//==============================================================================
// Choosing and copying

KTAudioTimeStamp* KTSoundFileRegionPanel::timeStampForSampleIndex(int64_t index)
{
    const double rate = _soundFile ? _soundFile->getSampleRate() : 0.0;
    KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
    // The sample index is unsigned, so a negative frame from the file would otherwise wrap to a
    // huge one.
    stamp->setSampleIndex(uint64_t(std::max<int64_t>(index, 0)));
    stamp->setSongTime(rate > 0 ? double(index) / rate : 0.0);
    return stamp;
}

void KTSoundFileRegionPanel::performChooseRegion()
{
    // Choosing the whole file stores no stamps: after OK, a null getRegionStartTime tells the
    // caller so, and the duration stays the whole file's.
    if (_openMatrix && _openMatrix->getIntValue() == 0)
        return;
    KTDictionary* region = getSelectedRegion();
    if (KTNumber* stamp = numberFor(region, "userTimeStamp"))
        _startTime = timeStampForSampleIndex(stamp->getInt64Value());
    if (KTNumber* start = numberFor(region, "startFrame"))
        _regionStartTime = timeStampForSampleIndex(start->getInt64Value());
    if (KTNumber* stop = numberFor(region, "stopFrame"))
        _regionEndTime = timeStampForSampleIndex(stop->getInt64Value());
}

void KTSoundFileRegionPanel::performCreateNewFile()
{
    // For the whole-file choice nothing is written and createdCopy stays false; the source is then
    // the file to edit.
    if ((_openMatrix && _openMatrix->getIntValue() == 0) || !_soundFile)
        return;
    KTDictionary* region = getSelectedRegion();
    auto* name = region ? KTCast<KTString>(region->getObjectForKey(KTSTR("name"))) : nullptr;
    const int position = getSelectedRegionIndex() + 1;
    KTFilePath* path = getAlternateFilePathForFilePath(_soundFile->getFilePath(), getFileNameForRegionName(name, position));
    if (!path) {
        KTReleaseAndClear(_newComplementaryFilePath);
        return;
    }
    // The frames come from the file: they are kept within it.
    const int64_t count = _soundFile->getSampleCount();
    KTNumber* startNumber = numberFor(region, "startFrame");
    KTNumber* stopNumber = numberFor(region, "stopFrame");
    // A missing start means 0 and a missing stop the file's end. With 1000 frames, a region from
    // 900 to 5000 is copied as 900 to 1000.
    const int64_t start = std::clamp<int64_t>(startNumber ? startNumber->getInt64Value() : 0, 0, count);
    const int64_t stop = std::clamp<int64_t>(stopNumber ? stopNumber->getInt64Value() : count, 0, count);
    // An empty or reversed range stops here, before a file object or any result path is made.
    if (start >= stop)
        return;

    // adopt takes over the new object's reference, so the copy is released on each way out.
    KTRef<KTSoundFile> copy = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    copy->initForWritingAtPathWithFormat(path, _soundFile->getFileFormat(), _soundFile->getChannelFormat(),
        _soundFile->getSampleRate(), _soundFile->getSampleFormat(), _soundFile->getFileLayout(), nullptr);
    // A split layout keeps channels in separate files, so both paths are reported; otherwise the
    // one path is the whole result.
    if (copy->getFileLayout() == KTSoundFileLayoutSplit) {
        KTAssign(_newFilePath, copy->getFilePathOfChannel(0));
        KTAssign(_newComplementaryFilePath, copy->getFilePathOfChannel(1));
    } else {
        KTAssign(_newFilePath, path);
        KTReleaseAndClear(_newComplementaryFilePath);
    }
    // At least one channel keeps the buffer list from being empty. The pointers below stay valid
    // because blocks is not resized after they are taken.
    const int channels = std::max(_soundFile->getChannelCount(), 1);
    std::vector<std::vector<float>> blocks(static_cast<size_t>(channels), std::vector<float>(kCopyBlockFrames, 0.0f));
    std::vector<float*> buffers;
    for (auto& block : blocks)
        buffers.push_back(block.data());
    for (int64_t at = start; at < stop; at += kCopyBlockFrames) {
        // The last pass takes only the remainder: 2500 frames go as 1024, 1024 and 452.
        const int frames = int(std::min<int64_t>(kCopyBlockFrames, stop - at));
        _soundFile->getSamplesForRange(buffers.data(), at, frames);
        copy->appendSamples(buffers.data(), frames);
    }
    const double rate = _soundFile->getSampleRate();
    // Replaces the whole file's duration with that of the copied part: 22050 frames at 44100 give
    // 0.5.
    _duration = rate > 0 ? double(stop - start) / rate : 0.0;
    copy->close();
    if (KTNumber* stamp = numberFor(region, "userTimeStamp"))
        _startTime = timeStampForSampleIndex(stamp->getInt64Value());
    // Set last, once the copy is closed; a result path alone does not show that the frames were
    // written.
    _createdCopy = true;
}

void KTSoundFileRegionPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTApplication* application = KTApplication::getApplication();
    if (isNamed(name, "KTSoundFileChooseRegionAction")) {
        updateSelectedRegion();
    } else if (isNamed(name, "performOK")) {
        // The work comes before the loop is stopped, since runModalForFile returns right after.
        // The result is 0 even when no copy was made; createdCopy tells the difference.
        if (_createsCopy)
            performCreateNewFile();
        else
            performChooseRegion();
        if (application)
            application->stopModalWithResult(0);
    } else if (isNamed(name, "performCancel")) {
        if (application)
            application->stopModalWithResult(1);
    } else {
        KTWindowController::handleAction(action);
    }
}
