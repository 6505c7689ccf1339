// KTPreferencesPanel: the application's single preferences window. The
// application files rows and pages (KTPreferenceControllers) under group
// titles at start-up; the window shows one group at a time, chosen with a
// pop-up at its top, and lays the group's rows out one under another. Rows
// read and write the preferences themselves. The last group can stay out of
// the pop-up until the user types a code while the window is active.
//
//     KTPreferencesPanel* preferences = KTPreferencesPanel::getDefaultPreferencesController();
//     preferences->addPreferenceController(KTSTR("Hardware"), row);
//     preferences->orderFront();               // builds the window on first use
//
// Threads: main thread only; the shared panel lives for the whole process.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTBoxView;
class KTPopUpButton;
class KTPreferenceController;

class KTPreferencesPanel : public KTWindowController {
    KT_DECLARE_CLASS(KTPreferencesPanel)
public:
    void initObject() override;
    void releaseObjects() override;
    // "KTChoosePreferenceGroupAction" shows the group chosen in the pop-up.
    void handleAction(KTAction* action) override;
    // Consumes the keys of the hidden group's code until it is revealed.
    bool handleKeyDown(KTString* characters, int flags) override;
    // A panel with a close box, width-sizable, 450 x 150 at least.
    void makeWindow() override;
    // Keeps the width for the groups laid out later.
    _KTSize windowWillSizeContentTo(_KTSize size) override;
    void windowDidSize() override;
    // Takes the shown rows' controls out and lets go of the pop-up, which
    // answers to the panel, and of the box.
    void responderHierarchyWillBeReleased() override;

    // Made on the first call.
    static KTPreferencesPanel* getDefaultPreferencesController();

    //==============================================================================
    // Groups and rows

    // Neither may be nil; a new title is appended to the titles.
    void addPreferenceController(KTString* groupTitle, KTPreferenceController* row);
    void setPreferenceControllerHeightSizable(KTString* groupTitle, bool sizable);
    KTList* getGroupTitles() const { return _groupTitles; }
    KTList* getPreferenceControllersForGroupTitle(KTString* title);
    void setLabelWidth(float width) { _labelWidth = width; }
    float getLabelWidth() const { return _labelWidth; }
    void setWindowWidth(float width) { _windowWidth = width; }
    float getWindowWidth() const { return _windowWidth; }

    //==============================================================================
    // The window

    // Builds the window when there is none, then orders it front.
    void orderFront();
    void chooseGroupAtIndex(int index);
    // An unknown title is logged and changes nothing.
    void chooseGroupWithTitle(KTString* title);
    int getCurrentGroupIndex() const { return _currentGroup; }
    // Beside the group pop-up, for pages with controls on its line.
    _KTRect getPullDownButtonRect();
    KTPopUpButton* getGroupPopUp() const { return _groupPopUp; }
    KTBoxView* getBoxView() const { return _boxView; }
    bool isHiddenGroupRevealed() const { return _hiddenGroupRevealed; }
    // The title of the group kept out of the pop-up until the code is typed.
    static KTString* getHiddenGroupTitle();
    // Forgets the shared panel and the typed characters (for tests).
    static void _resetDefaultPreferencesController();

private:
    void _addViewsForGroupAtIndex(int index);
    void _removeViewsForGroupAtIndex(int index);
    KTList* rowsAt(int index);

    KTDictionary* _groups = nullptr;
    KTList* _groupTitles = nullptr;
    KTList* _heightSizableTitles = nullptr;
    int _currentGroup = 0;
    KTPopUpButton* _groupPopUp = nullptr;
    KTBoxView* _boxView = nullptr;
    float _windowWidth = 300;
    float _labelWidth = 100;
    bool _hiddenGroupRevealed = false;
};

KTObject* _KTNew_KTPreferencesPanel();
