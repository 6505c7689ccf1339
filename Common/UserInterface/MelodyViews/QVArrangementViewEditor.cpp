// QVArrangementView: opening a track in the note editor.
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Application/KTApplication.h"

void QVArrangementView::openEditorOrDetect(QVMelody* melody, QVMelodyNote* note)
{
    // A melody with notes that were never detected still waits for its analysis.
    if (!melody || (!melody->hasDetectedNotes() && !melody->isEmpty()))
        return;
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    auto* track = KTCast<QVTrack>(melody->getTrack());
    // An editor already showing the melody is preferred, then one of the current arrangement, and
    // only then a new one.
    QVHrmvViewController* editor = application ? application->getEditorControllerContainingMelody(melody) : nullptr;
    if (!editor && application) {
        editor = application->getAnyEditorControllerOfCurrentArrangement();
        // An editor in simple melody definition mode is left alone: the call ends without opening
        // or raising a window.
        if (editor && editor->getHrmvView() && editor->getHrmvView()->isInSimpleMelodyDefinitionMode())
            return;
    }
    if (editor) {
        editor->orderWindowFront();
        // A reused editor may be showing another track, so it is switched by track number; a
        // melody without a track leaves its selection as it is.
        if (auto* editorView = dynamic_cast<QVEditorView*>(editor->getHrmvView()); editorView && track)
            editorView->selectMelodyWithTrackIndex(track->getTrackNumber());
    } else {
        auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
        editor = document ? document->openMelodyEditorForMelodies(KTList::createWithObjects(melody, nullptr)) : nullptr;
        if (!editor)
            return;
        // A new editor starts with this view's quantize setting, while a reused one keeps its own.
        if (QVHrmvView* editorView = editor->getHrmvView())
            editorView->setQuantizeQuanta(getQuantizeQuanta());
    }
    // Scrolling comes last, once the editor has been switched to the melody or opened with it.
    if (note && editor->getHrmvView())
        editor->getHrmvView()->scrollNoteToCenter(note);
    editor->orderWindowFront();
}
