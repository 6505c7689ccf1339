// The correct-pitch assistant: its definition, its labels and its edit.
#include "Common/UserInterface/Assistants/QVCorrectPitchPanel.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(QVCorrectPitchPanel, QVEditAssistantPanel, QVCorrectPitchPanel::setUpClassDescription)

void QVCorrectPitchPanel::setUpClassDescription(KTClassDescription* d)
{
    // The control members start null and the methods here only read or clear them, so each use
    // tests for null first.
    KT_RELATIONSHIP_MEMBER(d, QVCorrectPitchPanel, _centerSlider, "KTSlider", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVCorrectPitchPanel, _centerLabel, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVCorrectPitchPanel, _alignLabel, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVCorrectPitchPanel, _alignSlider, "KTSlider", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVCorrectPitchPanel, _correctSelectedButton, "KTControl", false)->setSourceOwnsDestination(false);
}

void QVCorrectPitchPanel::initObject() { QVEditAssistantPanel::initObject(); }

void QVCorrectPitchPanel::releaseObjects()
{
    // The panel's own references go first; the base then drops the melody view and hands on to
    // KTViewController.
    KTReleaseAndClear(_centerSlider);
    KTReleaseAndClear(_centerLabel);
    KTReleaseAndClear(_alignLabel);
    KTReleaseAndClear(_alignSlider);
    KTReleaseAndClear(_correctSelectedButton);
    QVEditAssistantPanel::releaseObjects();
}

QVCorrectPitchPanel* QVCorrectPitchPanel::getCorrectPitchPanel()
{
    // Lives for the process, so that its controls keep their last values.
    static QVCorrectPitchPanel* const shared = KTNewObject<QVCorrectPitchPanel>();
    return shared;
}

void QVCorrectPitchPanel::makeView()
{
    loadViewWithName(KTSTR("CorrectPitchPanel"));
    for (KTControl* label : {_centerLabel, _alignLabel})
        if (label)
            label->setFont(getLabelFont());
    // Needed once here, since no slider has sent an action yet and the labels would not show the
    // starting values.
    takeSliderValuesIntoLabels();
}

KTString* QVCorrectPitchPanel::getWindowTitle() { return KTLocale::getUserLocalizedCString("Correct Pitch", "CorrectPitchPanel"); }

void QVCorrectPitchPanel::update() { QVEditAssistantPanel::update(); }

void QVCorrectPitchPanel::takeSliderValuesIntoLabels()
{
    // Each label is paired with its own slider, so a missing control in one pair does not stop the
    // other from updating.
    if (_centerLabel && _centerSlider)
        _centerLabel->setObjectValue(_centerSlider->getObjectValue());
    if (_alignLabel && _alignSlider)
        _alignLabel->setObjectValue(_alignSlider->getObjectValue());
}

float QVCorrectPitchPanel::getCenterValue() { return _centerSlider ? _centerSlider->getFloatValue() : 0; }
float QVCorrectPitchPanel::getAlignValue() { return _alignSlider ? _alignSlider->getFloatValue() : 0; }

// Registers no undo step itself: applyInRealtime brackets this call, while applyToHrmvView calls
// it bare. The notes and slider values are fetched anew each time, so a changed selection counts
// from the next application on.
void QVCorrectPitchPanel::apply()
{
    if (QVHrmvView* view = getHrmvView())
        view->correctNotePitches(getEffectedNotes(), getCenterValue(), getAlignValue());
}

void QVCorrectPitchPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    QVHrmvView* view = getHrmvView();
    if (isNamed(name, "QVTakeCorrectionParameterAction")) {
        takeSliderValuesIntoLabels();
        // The real-time flag is false until the first runModalWithHrmvView, so before that a
        // slider action changes only the labels.
        if (isApplyingInRealtime() && currentEventApplies())
            applyInRealtime();
        return;
    }
    // Both take back the live application first, so the notes are
    // corrected once, in one step named after the panel.
    if (isNamed(name, "QVCorrectAllNotesAction")) {
        QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
        // Without a melody the live application is not taken back either; the panel just closes
        // with 1.
        if (melody && melody->melodyNotes()) {
            willApplyInRealtime();
            view->correctNotePitches(KTList::createWithList(melody->melodyNotes()), getCenterValue(), getAlignValue());
            didApplyInRealtime();
        }
        stopModalWithResult(1);
        return;
    }
    if (isNamed(name, "QVCorrectSelectedNotesAction")) {
        // Uses the selection as it stands, without the fallback to all notes that getEffectedNotes
        // has. If nothing is selected, the live edit of the whole melody is taken back here and no
        // other notes are put in its place.
        if (view) {
            willApplyInRealtime();
            view->correctNotePitches(view->getSelectedNotes(), getCenterValue(), getAlignValue());
            didApplyInRealtime();
        }
        stopModalWithResult(2);
        return;
    }
    // OK, Cancel and the transport actions are handled by the base.
    QVEditAssistantPanel::handleAction(action);
}
