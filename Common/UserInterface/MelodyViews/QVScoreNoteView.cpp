#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Representations/QVScoreMelodyRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

KT_IMPLEMENT_CLASS(QVScoreNoteView, TZRepresentationView)

void QVScoreNoteView::setMelody(QVMelody* melody)
{
    if (TZDisplayRep* current = getSelectedRepresentation())
        current->disposeRepresentation();
    if (!melody) {
        setSelectedRepresentation(nullptr);
        return;
    }
    KTRef<QVScoreMelodyRep> rep = KTRef<QVScoreMelodyRep>::adopt(KTNewObject<QVScoreMelodyRep>());
    melody->addRepresentation(rep.get());
    addRepresentation(rep.get());
    rep->addSubRepresentationsOfType(TZRepresentationTypes::si()->representationTypeFor(QVScoreNoteRepType));
    setSelectedRepresentation(rep.get());
    rep->invalidate(TZInvalidAll, TZInvalidateRegister | TZInvalidateRecurse);
}

QVArrangement* QVScoreNoteView::getArrangement() { return _hrmvView ? _hrmvView->getArrangement() : nullptr; }

float QVScoreNoteView::getPixPerSecond() { return _hrmvView ? _hrmvView->getPixPerSecond() : 0; }

_KTPoint QVScoreNoteView::getContentAnchor()
{
    if (!_hrmvView)
        return KTMakePoint(0, 0);
    return KTMakePoint(_hrmvView->getContentAnchor().x, getBounds().height / 2);
}

bool QVScoreNoteView::notesHaveTonalMeaning()
{
    TZDisplayRep* rep = getSelectedRepresentation();
    auto* melody = rep ? dynamic_cast<QVMelody*>(rep->getDisplayedItem()) : nullptr;
    return melody && melody->notesHaveTonalMeaning();
}

bool QVScoreNoteView::shouldSelectNoteGroups() { return _hrmvView && _hrmvView->shouldSelectNoteGroups(); }
