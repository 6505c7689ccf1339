// QVHarmovaApplication: the answers that the model of melodies, arrangements
// and analyses asks of the running application.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVTransformationFilter.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

namespace {

QVHarmovaApplication* runningFamilyApplication() { return QVHarmovaApplication::getFamilyApplication(); }

// The grid of the current melody view, when that view shows the arrangement.
bool assignQuantaSizeOfCurrentView(QVArrangement* arrangement, int* quantaSize)
{
    QVHarmovaApplication* application = runningFamilyApplication();
    QVHrmvViewController* controller = application ? application->getCurrentHrmvViewController() : nullptr;
    QVHrmvView* view = controller ? controller->getHrmvView() : nullptr;
    if (!view || !arrangement || view->getArrangement() != arrangement)
        return false;
    *quantaSize = view->getPreferredAssignQuantaSize();
    return true;
}

// The grid and map of the melody view in front while it defines a melody of the wave.
bool definitionViewGridOfCurrentView(QVSourceWave* wave, QVTimeTrack** track, int* grid)
{
    QVHarmovaApplication* application = runningFamilyApplication();
    QVHrmvViewController* controller = application ? application->getCurrentHrmvViewController() : nullptr;
    QVHrmvView* view = controller ? controller->getHrmvView() : nullptr;
    if (!view || !view->isInAnyMelodyDefinitionMode())
        return false;
    QVMelody* melody = view->getCurrentMelody();
    QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
    QVArrangement* arrangement = view->getArrangement();
    if (!segment || segment->getSourceWave() != wave || !arrangement)
        return false;
    *track = arrangement->getTimeTrack();
    *grid = view->getPreferredAssignQuantaSize();
    return true;
}

// What the pool reads shows on the shared progress panel while it is up (a
// program without a window never makes one).
void showProgressText(KTString* text)
{
    KTProgressPanel* panel = runningFamilyApplication() ? KTProgressPanel::getExistingProgressPanel() : nullptr;
    if (panel && panel->isVisible())
        panel->setText(text);
}

KTUndoManager* undoManagerOfCurrentArrangement()
{
    QVHarmovaApplication* application = runningFamilyApplication();
    QVArrangement* arrangement = application ? application->getCurrentArrangement() : nullptr;
    return arrangement ? arrangement->getUndoManager() : nullptr;
}

// An arrangement file without a folder has no audio folder.
KTFilePath* audioDirectoryOfArrangementFile(KTFilePath* arrangementFile)
{
    QVHarmovaApplication* application = runningFamilyApplication();
    if (!application || !arrangementFile || !arrangementFile->getDirectory())
        return nullptr;
    return application->getAudioDirectoryForArrangmentFilePath(arrangementFile);
}

KTList* filesChosenInOpenPanel(KTList* fileTypes)
{
    QVHarmovaApplication* application = runningFamilyApplication();
    return application ? application->runOpenPanel(nullptr, fileTypes, false, false) : nullptr;
}

bool correctionsAreWrittenAtOnce()
{
    QVHarmovaApplication* application = runningFamilyApplication();
    return application && application->sourceWaveShouldSavePitchDetectCorrectionImmediately();
}

// Without the application an arrangement keeps its own count.
int maximumNumberOfMelodyTracksOfApplication()
{
    QVHarmovaApplication* application = runningFamilyApplication();
    return application ? application->getMaximumNumberOfMelodyTracks() : 64;
}

// A MIDI controller's mapped action goes where a menu item's goes: along the
// key window's responder chain, else to the application, with the
// controller's value, channel and index in its user info.
void dispatchMidiControllerAction(KTString* actionName, KTDictionary* userInfo, void*)
{
    QVHarmovaApplication* application = runningFamilyApplication();
    if (!application || !actionName)
        return;
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(actionName));
    if (userInfo)
        action->getUserInfo()->setObjects(userInfo);
    application->dispatchAction(action.get());
}

// The developer's smoothing of new transformation filters: test parameter 9.
float filterSmoothingOfTestParameters()
{
    QVHarmovaApplication* application = runningFamilyApplication();
    return application ? application->getTestParameter(9) : 0.0f;
}

} // namespace

void QVHarmovaApplication::installModelAnswers()
{
    KTMidiControllerDevice::setActionDispatcher(&dispatchMidiControllerAction, nullptr);
    QVArrangement::setMaximumNumberOfMelodyTracksFunction(&maximumNumberOfMelodyTracksOfApplication);
    QVArrangement::setAssignQuantaSizeFunction(&assignQuantaSizeOfCurrentView);
    QVSourceWavePool::setProgressTextFunction(&showProgressText);
    QVSourceWavePool::setAudioDirectoryFunction(&audioDirectoryOfArrangementFile);
    QVSourceWavePool::setOpenPanelFunction(&filesChosenInOpenPanel);
    QVSourceWave::setCurrentUndoManagerFunction(&undoManagerOfCurrentArrangement);
    QVSourceWave::setDefinitionViewGridFunction(&definitionViewGridOfCurrentView);
    QVSourceWave::setShouldSavePitchDetectCorrectionImmediatelyFunction(&correctionsAreWrittenAtOnce);
    QVTransformationFilter::setSmoothingAmountFunction(&filterSmoothingOfTestParameters);
}

void QVHarmovaApplication::removeModelAnswers()
{
    KTMidiControllerDevice::setActionDispatcher(nullptr, nullptr);
    QVArrangement::setMaximumNumberOfMelodyTracksFunction(nullptr);
    QVArrangement::setAssignQuantaSizeFunction(nullptr);
    QVSourceWavePool::setProgressTextFunction(nullptr);
    QVSourceWavePool::setAudioDirectoryFunction(nullptr);
    QVSourceWavePool::setOpenPanelFunction(nullptr);
    QVSourceWave::setCurrentUndoManagerFunction(nullptr);
    QVSourceWave::setDefinitionViewGridFunction(nullptr);
    QVSourceWave::setShouldSavePitchDetectCorrectionImmediatelyFunction(nullptr);
    QVTransformationFilter::setSmoothingAmountFunction(nullptr);
}
