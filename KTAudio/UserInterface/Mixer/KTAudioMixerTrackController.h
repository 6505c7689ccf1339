// KTAudioMixerTrackController: one channel strip of the mixer window, a column
// of sections bound to one track: an EQ section per equaliser slot, an insert
// section per insert slot, an aux send section per aux bus of the mixer and
// the I/O section at the bottom. Sections are made once and reused: a slot
// count that drops leaves the surplus sections uninstalled and unbound, and
// the window's section switches install or remove whole kinds. Every strip
// has the size of the window's strip 0, and sections keep their own widths,
// so narrower sections sit left-aligned.
//
//     KTAudioMixerTrackController* strip = ...->initWithMixerController(controller);
//     strip->installInView(documentView);
//     strip->setMixerTrack(track);
//     strip->updateUI();                  // binds, shows or hides and stacks the sections
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTAudioMixer;
class KTAudioMixerController;
class KTAudioMixerTrack;
class KTAudioMixerTrackIOController;
class KTList;
class KTView;

class KTAudioMixerTrackController : public KTResponder {
    KT_DECLARE_CLASS(KTAudioMixerTrackController)
public:
    // Makes the strip view and one section of every kind, each loaded.
    void initObject() override;
    void releaseObjects() override;
    // Every section, shown or not, lets its controls go.
    void responderHierarchyWillBeReleased() override;

    // Not retained: the window controller keeps its strips.
    KTAudioMixerTrackController* initWithMixerController(KTAudioMixerController* controller);
    KTAudioMixerController* getMixerController() const { return _mixerController; }
    KTAudioMixer* getMixer();
    // Retained; none unbinds.
    void setMixerTrack(KTAudioMixerTrack* track);
    KTAudioMixerTrack* getMixerTrack() const { return _mixerTrack; }

    // A new list: the I/O section, the aux sections last to first, the insert
    // sections last to first and the EQ sections last to first.
    KTList* getComponents();
    KTList* getEQComponents() const { return _eqComponents; }
    KTList* getInsertComponents() const { return _insertComponents; }
    KTList* getAuxComponents() const { return _auxComponents; }
    KTAudioMixerTrackIOController* getIOComponent() const { return _ioComponent; }
    KTView* getTrackView() const { return _trackView; }

    // The widest section of each kind (hidden kinds included, the I/O section
    // only when shown) by the shown sections' heights, stacked.
    _KTSize getSize();
    void installInView(KTView* view);
    void removeFromView();
    bool isInstalled();
    // Binds the sections, installs or removes them by the window's switches,
    // places the strip and stacks the sections from the top.
    void updateUI();
    // The window's EQ polling for this strip's sections.
    void updateUIIfNeeded();
    // The I/O section's meter, while the strip is installed.
    void updateMeterViews();
    void scrollToVisible();
    void editTitle();

private:
    template <class Section>
    Section* makeSection();
    void growSections();
    void unbindSections();

    KTAudioMixerTrack* _mixerTrack = nullptr;
    KTAudioMixerController* _mixerController = nullptr;
    KTList* _eqComponents = nullptr;
    KTList* _insertComponents = nullptr;
    KTList* _auxComponents = nullptr;
    KTAudioMixerTrackIOController* _ioComponent = nullptr;
    KTView* _trackView = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrackController();
