/*
 * Builds a strip's view and sections and keeps them in step with the mixer, the track and the
 * window's show switches. updateUI does the main work: it adds missing sections, installs or
 * removes them, binds them to their slots, places the strip and then stacks what is installed.
 * getSize works out the space needed from the same switches and slot counts, without changing the
 * view. The mixer is reached through the window controller, so without either of them updateUI
 * only unbinds the sections.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackAuxController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackEQController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackInsertController.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Views/KTView.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(KTAudioMixerTrackController, KTResponder)

namespace {

// Installs the section when the kind is shown and the slot exists, removes it otherwise.
void showSection(KTAudioMixerControllerComponent* section, KTView* stripView, bool shown)
{
    // Acts only when the state differs, so repeated updateUI calls neither install a section twice
    // nor remove one that is not there.
    if (shown && !section->isInstalled())
        section->installInView(stripView);
    else if (!shown && section->isInstalled())
        section->removeFromView();
}

} // namespace

void KTAudioMixerTrackController::initObject()
{
    KTResponder::initObject();
    _eqComponents = KTNewObject<KTList>();
    _insertComponents = KTNewObject<KTList>();
    _auxComponents = KTNewObject<KTList>();
    _trackView = KTNewObject<KTView>();
    // A starting frame only; updateUI replaces it once the window controller lists this strip.
    _trackView->setFrame(KTMakeRect(0, 0, 100, 800));
    _ioComponent = makeSection<KTAudioMixerTrackIOController>();
    // makeSection returns an autoreleased object, and this plain pointer does not hold it, so it
    // takes its own reference. releaseObjects gives that back.
    _ioComponent->retain();
    // One section of each kind must exist even if the mixer has no such slots, because getSize
    // measures element 0 of every list.
    _eqComponents->addObject(makeSection<KTAudioMixerTrackEQController>());
    _insertComponents->addObject(makeSection<KTAudioMixerTrackInsertController>());
    _auxComponents->addObject(makeSection<KTAudioMixerTrackAuxController>());
}

void KTAudioMixerTrackController::releaseObjects()
{
    KTReleaseAndClear(_mixerTrack);
    KTReleaseAndClear(_ioComponent);
    KTReleaseAndClear(_eqComponents);
    KTReleaseAndClear(_insertComponents);
    KTReleaseAndClear(_auxComponents);
    // The strip may still be installed at this point, so its view leaves the superview before the
    // strip gives up its reference.
    if (_trackView && _trackView->getSuperview())
        _trackView->removeFromSuperview();
    KTReleaseAndClear(_trackView);
    KTResponder::releaseObjects();
}

void KTAudioMixerTrackController::responderHierarchyWillBeReleased()
{
    // Letting the sections go may drop the last outside reference to this strip; this one keeps it
    // alive until the base class call has returned.
    KTRef<KTAudioMixerTrackController> keep = KTRef<KTAudioMixerTrackController>::retain(this);
    // getComponents builds a separate list, so the loop does not depend on the strip's own lists
    // staying unchanged.
    KTList* sections = getComponents();
    for (int i = 0; i < sections->getCount(); ++i)
        static_cast<KTResponder*>(sections->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    KTResponder::responderHierarchyWillBeReleased();
}

template <class Section>
Section* KTAudioMixerTrackController::makeSection()
{
    // The result is autoreleased, so a caller must put it in a list or retain it. The section gets
    // its strip before it loads.
    auto* section = static_cast<Section*>(KTNewObject<Section>()->autorelease());
    section->initWithTrackController(this);
    section->loadUI();
    return section;
}

KTAudioMixerTrackController* KTAudioMixerTrackController::initWithMixerController(KTAudioMixerController* controller)
{
    _mixerController = controller;
    return this;
}

KTAudioMixer* KTAudioMixerTrackController::getMixer() { return _mixerController ? _mixerController->getMixer() : nullptr; }

void KTAudioMixerTrackController::setMixerTrack(KTAudioMixerTrack* track) { KTAssign(_mixerTrack, track); }

KTList* KTAudioMixerTrackController::getComponents()
{
    // Collected from top to bottom and then reversed. With two EQ sections, one insert and one
    // aux, E0 E1 I0 A0 IO becomes IO A0 I0 E1 E0.
    KTList* components = KTList::createWithList(_eqComponents);
    components->addObjectsFromList(_insertComponents);
    components->addObjectsFromList(_auxComponents);
    components->addObject(_ioComponent);
    components->invertOrder();
    return components;
}

_KTSize KTAudioMixerTrackController::getSize()
{
    KTAudioMixer* mixer = getMixer();
    // Heights use the mixer's slot counts, not the list lengths, so surplus sections kept for
    // reuse add nothing.
    const int eqs = mixer ? mixer->getEqualizerCount() : 0;
    const int inserts = mixer ? mixer->getInsertCount() : 0;
    const int auxs = mixer ? mixer->getAuxCount() : 0;
    const bool showsIOs = _mixerController && _mixerController->showsIOs();
    const bool showsEQs = _mixerController && _mixerController->showsEQs();
    const bool showsInserts = _mixerController && _mixerController->showsInserts();
    const bool showsAuxs = _mixerController && _mixerController->showsAuxs();
    const _KTSize io = _ioComponent->getSize();
    const _KTSize eq = static_cast<KTAudioMixerControllerComponent*>(_eqComponents->getObjectAtIndex(0))->getSize();
    const _KTSize insert = static_cast<KTAudioMixerControllerComponent*>(_insertComponents->getObjectAtIndex(0))->getSize();
    const _KTSize aux = static_cast<KTAudioMixerControllerComponent*>(_auxComponents->getObjectAtIndex(0))->getSize();
    // Hidden EQ, insert and aux kinds still count here, so switching one of them off does not make
    // the strip narrower.
    const float width = std::max({showsIOs ? io.width : 0.0f, eq.width, insert.width, aux.width});
    // For example, two EQ slots of height 100, one insert of 50, hidden auxes and an I/O section
    // of 300 give 200 + 50 + 0 + 300 = 550.
    const float height = (showsIOs ? io.height : 0.0f) + (showsEQs ? float(eqs) * eq.height : 0.0f)
        + (showsInserts ? float(inserts) * insert.height : 0.0f) + (showsAuxs ? float(auxs) * aux.height : 0.0f);
    return KTMakeSize(width, height);
}

void KTAudioMixerTrackController::installInView(KTView* view)
{
    KTAssert(_trackView);
    // An installed strip must be taken out with removeFromView before it can be installed again.
    KTAssert(_trackView->getSuperview() == 0);
    view->addSubview(_trackView);
}

void KTAudioMixerTrackController::removeFromView()
{
    KTAssert(_trackView);
    KTAssert(_trackView->getSuperview());
    _trackView->removeFromSuperview();
}

bool KTAudioMixerTrackController::isInstalled() { return _trackView && _trackView->getSuperview(); }

void KTAudioMixerTrackController::unbindSections()
{
    // Only the bindings go. The sections stay installed and their controls are not refreshed.
    for (int i = 0; i < _eqComponents->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerTrackEQController*>(_eqComponents->getObjectAtIndex(i));
        section->setEqualizer(nullptr);
        section->_setEqualizerProcessor(nullptr);
    }
    for (int i = 0; i < _insertComponents->getCount(); ++i)
        static_cast<KTAudioMixerTrackInsertController*>(_insertComponents->getObjectAtIndex(i))->setInsert(nullptr);
    for (int i = 0; i < _auxComponents->getCount(); ++i)
        static_cast<KTAudioMixerTrackAuxController*>(_auxComponents->getObjectAtIndex(i))->setAux(nullptr);
}

void KTAudioMixerTrackController::growSections()
{
    // The mixer is used without a check, so the caller must make sure there is one, as updateUI
    // does.
    KTAudioMixer* mixer = getMixer();
    while (_eqComponents->getCount() < mixer->getEqualizerCount())
        _eqComponents->addObject(makeSection<KTAudioMixerTrackEQController>());
    while (_insertComponents->getCount() < mixer->getInsertCount())
        _insertComponents->addObject(makeSection<KTAudioMixerTrackInsertController>());
    while (_auxComponents->getCount() < mixer->getAuxCount())
        _auxComponents->addObject(makeSection<KTAudioMixerTrackAuxController>());
}

void KTAudioMixerTrackController::updateUI()
{
    KTAudioMixer* mixer = getMixer();
    if (!mixer) {
        unbindSections();
        return;
    }
    growSections();
    // The window controller cannot be null from here on, since getMixer found a mixer through it.
    showSection(_ioComponent, _trackView, _mixerController->showsIOs());

    const bool showsEQs = _mixerController->showsEQs();
    // A hidden kind counts as zero slots, so the one test i < eqs handles both cases. With three
    // sections and two slots, sections 0 and 1 are shown and 2 is removed and unbound; with EQs
    // hidden, all three are. Inserts and auxes work the same way below.
    const int eqs = showsEQs ? mixer->getEqualizerCount() : 0;
    for (int i = 0; i < _eqComponents->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerTrackEQController*>(_eqComponents->getObjectAtIndex(i));
        showSection(section, _trackView, i < eqs);
        KTAudioMixerEqualizer* equalizer = i < eqs && _mixerTrack ? _mixerTrack->getEqualizerAtIndex(i) : nullptr;
        // Called even when the slot is the same as before, because this is how the section picks
        // up a new processor in that slot.
        section->setEqualizer(equalizer);
    }
    const int inserts = _mixerController->showsInserts() ? mixer->getInsertCount() : 0;
    for (int i = 0; i < _insertComponents->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerTrackInsertController*>(_insertComponents->getObjectAtIndex(i));
        showSection(section, _trackView, i < inserts);
        section->setInsert(i < inserts && _mixerTrack ? _mixerTrack->getInsertAtIndex(i) : nullptr);
    }
    const int auxs = _mixerController->showsAuxs() ? mixer->getAuxCount() : 0;
    for (int i = 0; i < _auxComponents->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerTrackAuxController*>(_auxComponents->getObjectAtIndex(i));
        showSection(section, _trackView, i < auxs);
        // The bus belongs to the mixer, so it is bound even when the strip has no track; the
        // section checks for the track itself.
        section->setAux(i < auxs ? mixer->getAuxAtIndex(i) : nullptr);
    }

    // A strip that is not in the controller's list gets a negative index and keeps its present
    // frame.
    const int index = _mixerController->getTrackControllers()->getIndexOfObjectIdenticalTo(this);
    if (index >= 0) {
        const _KTRect place = _mixerController->getRectForTrackAtIndex(index);
        const _KTRect frame = _trackView->getFrame();
        // The frame is set only when it differs, so a refresh that moves nothing leaves the view
        // alone.
        if (frame.x != place.x || frame.y != place.y || frame.width != place.width || frame.height != place.height)
            _trackView->setFrame(place);
    }

    // Stacking comes after binding because each section's updateUI reads the slot it was just
    // given. Sections that are not installed are skipped and take no room: heights of 100, hidden
    // and 40 give y = 0 and 100, and the next section starts at 140.
    float y = 0;
    auto stack = [&](KTAudioMixerControllerComponent* section) {
        if (!section->isInstalled())
            return;
        const _KTSize size = section->getSize();
        section->setFrame(KTMakeRect(0, y, size.width, size.height));
        section->updateUI();
        y += size.height;
    };
    for (KTList* list : {_eqComponents, _insertComponents, _auxComponents})
        for (int i = 0; i < list->getCount(); ++i)
            stack(static_cast<KTAudioMixerControllerComponent*>(list->getObjectAtIndex(i)));
    // The I/O section goes last, which puts it at the bottom of the strip.
    stack(_ioComponent);
}

void KTAudioMixerTrackController::updateUIIfNeeded()
{
    // Only EQ sections are polled. One without a processor has no change flags and returns at
    // once.
    for (int i = 0; i < _eqComponents->getCount(); ++i)
        static_cast<KTAudioMixerTrackEQController*>(_eqComponents->getObjectAtIndex(i))->updateUIIfNeeded();
}

void KTAudioMixerTrackController::updateMeterViews()
{
    if (isInstalled())
        _ioComponent->updateMeterViews();
}

void KTAudioMixerTrackController::scrollToVisible()
{
    // The frame is in the superview's coordinates, so it can be passed on as it is. A strip that
    // is not installed does nothing.
    if (KTView* superview = _trackView->getSuperview())
        superview->scrollRectToVisible(_trackView->getFrame());
}

void KTAudioMixerTrackController::editTitle() { _ioComponent->editTitle(); }
