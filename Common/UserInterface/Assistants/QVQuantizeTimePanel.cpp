// The quantise-time assistant: its grid table, the reference-track pop-up
// and its edit.
#include "Common/UserInterface/Assistants/QVQuantizeTimePanel.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <iterator>

KT_IMPLEMENT_CLASS_WITH_SETUP(QVQuantizeTimePanel, QVEditAssistantPanel, QVQuantizeTimePanel::setUpClassDescription)

namespace {

// Steps per whole note, by matrix cell: quarter, quarter triplet, eighth,
// eighth triplet, sixteenth, sixteenth triplet, thirty-second,
// thirty-second triplet, no grid. A grid of n steps is 12288 / n quanta.
constexpr int kQuantizeGridSteps[] = {4, 6, 8, 12, 16, 24, 32, 48, 0};
// Every non-zero step count in the table divides this evenly: 12 steps give 1024 quanta, 48 give
// 256. A new entry should do so too, since the integer division in quantize drops the remainder (5
// steps would give 2457, not 2457.6).
constexpr int kQuantaPerWholeNote = 12288;

} // namespace

void QVQuantizeTimePanel::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVQuantizeTimePanel, _factorSlider, "KTSlider", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVQuantizeTimePanel, _factorLabel, "KTLabel", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVQuantizeTimePanel, _correctSelectedButton, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVQuantizeTimePanel, _signatureMatrix, "KTControlMatrix", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVQuantizeTimePanel, _quantizeMasterPopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
}

void QVQuantizeTimePanel::initObject()
{
    QVEditAssistantPanel::initObject();
    _savedQuantizeQuanta = 0;
}

void QVQuantizeTimePanel::releaseObjects()
{
    KTReleaseAndClear(_factorSlider);
    KTReleaseAndClear(_factorLabel);
    KTReleaseAndClear(_correctSelectedButton);
    KTReleaseAndClear(_signatureMatrix);
    KTReleaseAndClear(_quantizeMasterPopUp);
    QVEditAssistantPanel::releaseObjects();
}

// Lives for the process, so that its controls keep their last values.
static QVQuantizeTimePanel* gSharedQuantizeTimePanel = nullptr;

QVQuantizeTimePanel* QVQuantizeTimePanel::getQuantizeTimePanel()
{
    // Kept in a file-level pointer and not in a function static, so that _resetQuantizeTimePanel
    // can clear it and this test makes a new panel.
    if (!gSharedQuantizeTimePanel)
        gSharedQuantizeTimePanel = KTNewObject<QVQuantizeTimePanel>();
    return gSharedQuantizeTimePanel;
}

// Pointers handed out earlier by getQuantizeTimePanel should not be used after this call.
void QVQuantizeTimePanel::_resetQuantizeTimePanel() { KTReleaseAndClear(gSharedQuantizeTimePanel); }

int QVQuantizeTimePanel::getGridStepsForCell(int cell)
{
    // Cell 3 gives 12 and cell 8 gives 0; -1 or 9 falls outside the table and also gives 0, so an
    // unknown cell acts as "no grid".
    return cell >= 0 && cell < int(std::size(kQuantizeGridSteps)) ? kQuantizeGridSteps[cell] : 0;
}

void QVQuantizeTimePanel::makeView()
{
    loadViewWithName(KTSTR("QuantizeTimePanel"));
    if (_factorLabel) {
        _factorLabel->setFont(getLabelFont());
        if (_factorSlider)
            _factorLabel->setObjectValue(_factorSlider->getObjectValue());
    }
}

KTString* QVQuantizeTimePanel::getWindowTitle() { return KTLocale::getUserLocalizedCString("Quantize Time", "QuantizeTimePanel"); }

void QVQuantizeTimePanel::update() { QVEditAssistantPanel::update(); }

// Item 0 stands for no reference track, so the track at index i sits at item i + 1: the third
// track (i = 2) is item 3. The action handler subtracts the 1 again, and the two places must
// change together.
void QVQuantizeTimePanel::rebuildQuantizeMasterPopUp(QVHrmvView* view)
{
    if (!_quantizeMasterPopUp)
        return;
    _quantizeMasterPopUp->removeAllItems();
    _quantizeMasterPopUp->addItemWithTitle(KTLocale::getUserLocalizedCString("No Reference Track", "QuantizeTimePanel"));
    QVArrangement* arrangement = view ? view->getArrangement() : nullptr;
    KTList* tracks = arrangement ? arrangement->getTracks() : nullptr;
    int chosen = 0;
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        auto* track = static_cast<QVTrack*>(tracks->getObjectAtIndex(i));
        KTString* title = track->getTrackName();
        // A track without a name still gets an item; leaving it out would shift the later items
        // against the track indexes.
        _quantizeMasterPopUp->addItemWithTitle(title ? title : KTString::getEmptyString());
        // Without a match chosen stays 0, which selects "No Reference Track".
        if (track == arrangement->getQuantizeMasterTrack())
            chosen = i + 1;
    }
    _quantizeMasterPopUp->setSelectedIndex(chosen);
}

// The order matters. The grid is saved first, because the base applies during its run and quantize
// may write the view's grid. The definition is loaded next, so that the matrix and pop-up can be
// set; the base's own makeViewIfNeeded call then does nothing.
void QVQuantizeTimePanel::runModalWithHrmvView(QVHrmvView* view, bool asSheet)
{
    _savedQuantizeQuanta = view ? view->getCurrentQuantizeQuanta() : 0;
    makeViewIfNeeded();
    if (_signatureMatrix)
        _signatureMatrix->setIntValue(kNoGridCell);
    rebuildQuantizeMasterPopUp(view);
    QVEditAssistantPanel::runModalWithHrmvView(view, asSheet);
}

int QVQuantizeTimePanel::getChosenGridSteps() { return getGridStepsForCell(_signatureMatrix ? _signatureMatrix->getIntValue() : kNoGridCell); }

float QVQuantizeTimePanel::getAmount() { return _factorSlider ? _factorSlider->getFloatValue() : 0; }

// Quantises the notes and lets the view's grid follow. With 16 steps the grid becomes 12288 / 16 =
// 768 quanta; going back to "no grid" passes 0 steps and restores the saved grid, which also keeps
// the division away from zero.
void QVQuantizeTimePanel::quantize(KTList* notes, int steps)
{
    QVHrmvView* view = getHrmvView();
    if (!view)
        return;
    view->quantizeNoteTimings(notes, getAmount(), steps, 0);
    view->setCurrentQuantizeQuanta(steps != 0 ? kQuantaPerWholeNote / steps : _savedQuantizeQuanta);
}

// Reads the notes, the cell and the amount afresh, so each application uses the controls as they
// stand.
void QVQuantizeTimePanel::apply() { quantize(getEffectedNotes(), getChosenGridSteps()); }

void QVQuantizeTimePanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    const int steps = getChosenGridSteps();
    QVHrmvView* view = getHrmvView();
    if (isNamed(name, "QVChooseQuantizeMasterAction")) {
        if (_quantizeMasterPopUp) {
            QVArrangement* arrangement = view ? view->getArrangement() : nullptr;
            const int chosen = _quantizeMasterPopUp->getSelectedIndex();
            if (arrangement)
                arrangement->setQuantizeMasterTrack(chosen > 0 ? arrangement->getTrackAtIndex(chosen - 1) : nullptr);
        }
        // A pop-up choice is applied at once, without the event check the slider needs, and after
        // the master track is set so that the edit runs with the new choice.
        applyInRealtime();
        return;
    }
    if (isNamed(name, "QVTakeQuantizeParameterAction")) {
        if (_factorLabel && _factorSlider)
            _factorLabel->setObjectValue(_factorSlider->getObjectValue());
        // The label above follows every slider event, but the notes change only on mouse-up or a
        // wheel turn.
        if (isApplyingInRealtime() && currentEventApplies())
            applyInRealtime();
        return;
    }
    // Both take back the live application first, so the notes are
    // quantised once, in one step named after the panel.
    if (isNamed(name, "QVCorrectAllNotesAction")) {
        QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
        // Without a melody no edit is made or taken back, yet the panel still closes with 1.
        if (melody && melody->melodyNotes()) {
            willApplyInRealtime();
            quantize(KTList::createWithList(melody->melodyNotes()), steps);
            didApplyInRealtime();
        }
        stopModalWithResult(1);
        return;
    }
    if (isNamed(name, "QVCorrectSelectedNotesAction")) {
        if (view) {
            willApplyInRealtime();
            // Only the selection is used, with no fallback to all notes. If it is empty, the live
            // edit of the whole melody is still taken back.
            quantize(view->getSelectedNotes(), steps);
            didApplyInRealtime();
        }
        stopModalWithResult(2);
        return;
    }
    if (isNamed(name, "performCancel")) {
        // Puts back the grid saved at opening; the base then undoes the counted application,
        // clears the redo stack and ends the run with -1.
        if (view)
            view->setCurrentQuantizeQuanta(_savedQuantizeQuanta);
        QVEditAssistantPanel::handleAction(action);
        return;
    }
    // OK ends up here and does not touch the grid, so the view keeps the one last applied.
    QVEditAssistantPanel::handleAction(action);
}
