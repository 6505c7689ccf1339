// The definition document: its editor, its saving, its actions and the
// output routing it takes over from the source track.
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <unordered_set>

// Registered with its C++ superclass, as the arrangement document is with
// its own: KTDisplayGroup::handleNotification hands a document's revert
// notifications on only when KTCast finds the sender to be a KTDocument, and
// without a superclass name a definition document is none. The application
// still tells definition documents by their class name (arrangementDocumentOf).
KT_IMPLEMENT_CLASS(QVDefArrangementDocument, QVArrangementDocument)

namespace {

// Handled and done nothing with; disabled in menus.
const char* const kDefinitionSwallowedActions[] = {"QVAddMelodyAction", "QVAddTrackAction", "QVRemoveTrackAction",
    "QVShowArrangementWindowAction", "QVShowEditorWindowAction"};

// The list is built on the first call and kept for the life of the program. It is wider than the
// swallowed names: KTSaveDocumentAs, for one, is only refused by validateActionName, and
// handleAction would still pass it to the base.
KTList* definitionDisabledActionNames()
{
    static KTList* const names = [] {
        KTList* list = KTNewObject<KTList>();
        for (const char* name : {"QVAddMelodyAction", "KTSaveDocumentAs", "QVExportDocumentAction", "QVAddTrackAction", "QVRemoveTrackAction",
                 "QVShowArrangementWindowAction", "QVShowEditorWindowAction", "QVEditAdvancedMelodyDefinitionAction",
                 "QVToggleCorrectDefinitionToolAction"})
            list->addObject(KTString::createWithCString(name));
        return list;
    }();
    return names;
}

} // namespace

void QVDefArrangementDocument::releaseObjects()
{
    // KTAssign took a reference of the document's own, so it is given back here, before the base
    // lets go of its objects.
    KTReleaseAndClear(_definitionEditor);
    QVArrangementDocument::releaseObjects();
}

void QVDefArrangementDocument::makeWindowControllers()
{
    KTRef<QVDefEditorController> editor = KTRef<QVDefEditorController>::adopt(KTNewObject<QVDefEditorController>());
    // The adopted reference ends with this method. The one KTAssign takes keeps the editor
    // reachable for save and openMelodyDefineEditor until releaseObjects.
    KTAssign(_definitionEditor, editor.get());
    addWindowController(editor.get());
}

QVMelody* QVDefArrangementDocument::getFirstNonEmptyMelody()
{
    QVArrangement* arrangement = getArrangement();
    // A missing arrangement, a missing list and an empty list all give null, so callers must be
    // ready for a document without a melody.
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    return melodies && melodies->getCount() > 0 ? static_cast<QVMelody*>(melodies->getObjectAtIndex(0)) : nullptr;
}

void QVDefArrangementDocument::openMelodyDefineEditor(QVMelody* melody)
{
    // The editor exists only after makeWindowControllers. Before that the call does nothing.
    if (!_definitionEditor)
        return;
    // The melody put up for editing is this document's own, not the one passed in, which belongs
    // to the caller.
    _definitionEditor->setEditedMelody(getFirstNonEmptyMelody(), melody);
    _definitionEditor->orderWindowFront();
}

void QVDefArrangementDocument::takeIOConfigurationFromTrack(QVTrack* track)
{
    // A null track, or one without a mixer track, leaves the present routing as it is.
    if (KTAudioMixerTrack* mixerTrack = track ? track->getMixerTrack() : nullptr)
        takeIOConfigurationFromMixerTrack(mixerTrack);
}

void QVDefArrangementDocument::takeIOConfigurationFromMixerTrack(KTAudioMixerTrack* source)
{
    // A cycle of group routings would otherwise be followed for ever.
    std::unordered_set<KTAudioMixerTrack*> visited;
    // Insert reports false for a track already seen, which ends the loop. With A routed to B and B
    // back to A, both are visited once and the target's own output is left unchanged.
    while (source && visited.insert(source).second) {
        // Only the source moves along the chain; the target is the track of this document's melody
        // in every pass. Without one the method returns before anything is copied.
        QVMelody* melody = getFirstNonEmptyMelody();
        auto* track = melody ? dynamic_cast<QVTrack*>(melody->getTrack()) : nullptr;
        KTAudioMixerTrack* target = track ? track->getMixerTrack() : nullptr;
        if (!target)
            return;
        KTAudioMixer* sourceMixer = source->getMixer();
        KTAudioMixer* mixer = getArrangement() ? getArrangement()->getMixer() : nullptr;
        // Routing to main out does not say which channels main out uses, so that setting is copied
        // from the source's mixer as well. It happens before the routing is looked at because the
        // next test may return.
        if (mixer && sourceMixer)
            mixer->setMainOutChannelStringValue(sourceMixer->getMainOutChannelStringValue());
        if (source->isRoutedToMainOut()) {
            target->setIsRoutedToMainOut(true);
            return;
        }
        KTAudioMixerTrack* group = source->getOutGroupTrack();
        if (!group) {
            // A source with neither main out nor a group plays straight to channels, so its first
            // index and count are taken over unchanged and the search ends.
            target->setOutChannel(source->getOutChannelFirstIndex(), source->getOutChannelCount());
            return;
        }
        // The group is not rebuilt in this document; the melody gets the output the group ends in.
        // For a track routed to group G, with G on first index 4 and count 2, the second pass sets
        // the target to 4 and 2.
        source = group;
    }
}

void QVDefArrangementDocument::save()
{
    if (!_definitionEditor)
        return;
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    // Playback is stopped before the editor writes. Without an editor the method has already
    // returned, and playback goes on.
    if (timeManager && timeManager->isPlaying())
        timeManager->stop();
    _definitionEditor->saveQVD();
}

void QVDefArrangementDocument::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    for (const char* swallowed : kDefinitionSwallowedActions)
        if (isNamed(name, swallowed))
            return;
    QVArrangementDocument::handleAction(action);
}

bool QVDefArrangementDocument::validateActionName(KTString* name)
{
    // Saving is answered before the base is asked, so it stays enabled whatever the base
    // document's own rule says.
    if (isNamed(name, "KTSaveDocument"))
        return true;
    if (name && definitionDisabledActionNames()->containsObject(name))
        return false;
    return QVArrangementDocument::validateActionName(name);
}

// From here on, empty bodies and fixed answers replace the base's behaviour, and none of them
// calls the base.
void QVDefArrangementDocument::askUserToTakeArangementTempoFromReWireHost() {}
bool QVDefArrangementDocument::shouldCloseWindowController(KTViewController*) { return true; }
bool QVDefArrangementDocument::isNoteAdaptionToTempoActive() { return false; }
void QVDefArrangementDocument::takeWindowTitleFromFilePath() {}
void QVDefArrangementDocument::performShowArrangementWindow() {}
bool QVDefArrangementDocument::addContentsOfFileChecksForSoundFileRegions() { return false; }
