// KTAudioProcessorVSTController: the editor of a hosted VST 2 plug-in. A
// plug-in with an editor of its own shows it (from version 2400 on in an
// overlay window kept over the panel, before in a KTVstPlugInView, a native
// child window at its place); one without, or any where the display cannot
// embed native windows, gets the generic column of parameter rows. Below
// either sits a bar: the current program's name field, a pull-down of the
// programs and a "File" menu that loads and saves banks (.fxb) and programs
// (.fxp) in the plug-in interface's file formats.
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(plugIn);   // the plug-in names this editor
//
// The plug-in host reaches an open editor through the class operations
// below: a plug-in that asks for another editor size grows its panel window
// by the difference.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTUserInterface/Views/KTOverlayedView.h"

class KTAudioProcessor;
class KTAudioVSTPlugIn;
class KTFileType;
class KTPullDownButton;
class KTTextField;

class KTAudioProcessorVSTController : public KTGenericAudioProcessorCtrl, public KTOverlayedViewDelegate {
    KT_DECLARE_CLASS(KTAudioProcessorVSTController)
public:
    // "VST Bank", "global.audio.vst.bank", "fxb"; made once and kept.
    static KTFileType* getBankFileType();
    // "VST Preset", "global.audio.vst.preset", "fxp".
    static KTFileType* getPresetFileType();

    // What the plug-in host asks of the panel that holds a plug-in's editor.
    static bool hasEditorWindowForProcessor(KTAudioProcessor* processor);
    // Grows the panel window so the hosting view gets width x height; false
    // without a panel, window or hosting view.
    static bool resizeEditorWindowForProcessor(KTAudioProcessor* processor, int32_t width, int32_t height);
    static void setEditorWindowNeedsDisplayForProcessor(KTAudioProcessor* processor);

    void releaseObjects() override;
    // The editor's size (or the generic column's) with the 44-pixel bar below.
    void makeView() override;
    // Adds the hosting view, then installs; a hosting view that the editor
    // grows on opening grows the editor's view along.
    void installInView(KTView* superview, _KTRect frame) override;
    // Closes the plug-in's editor with its hosting view.
    void viewWillRemoveFromSuperview() override;
    void windowDidClose() override;
    // "KTVstProgramNameChanged", "KTVstProgramSelectionChanged", "Replacing
    // mode", "Load bank", "Save bank", "Load effect", "Save effect".
    void handleAction(KTAction* action) override;

    void overlayedViewOverlayIsOpen(KTOverlayedView* view) override;
    void overlayedViewOverlayWillClose(KTOverlayedView* view) override;
    void overlayedViewOverlayResized(KTOverlayedView* view, float dw, float dh) override;

    // Builds the bar at the bottom of view.
    virtual void installVSTControls(KTView* view);
    // The KTVstPlugInView or KTOverlayedView that hosts the plug-in's
    // editor; nil without one.
    KTView* getVstPlugInView() const { return _vstPlugInView; }

    KTTextField* getProgramNameField() const { return _programNameField; }
    KTPullDownButton* getProgramPullDown() const { return _programPullDown; }
    KTPullDownButton* getFilePullDown() const { return _filePullDown; }
    _KTSize getEditorSize() const { return _editorSize; }
    int32_t getVstVersion() const { return _vstVersion; }

private:
    KTAudioVSTPlugIn* getPlugIn();
    // The plug-in has an editor and the display can embed it.
    bool showsPlugInEditor();
    // One menu item per program, the current one checked.
    void fillProgramMenu(int32_t checkedIndex);
    void saveState(bool bank);
    void loadState(bool bank);
    // Lets go of the controls' and menu items' links to the editor.
    void breakControlLinks();
    void closeHostingView();

    KTView* _vstPlugInView = nullptr;
    KTTextField* _programNameField = nullptr;
    KTPullDownButton* _programPullDown = nullptr;
    KTPullDownButton* _filePullDown = nullptr;
    int32_t _vstVersion = 0;
    _KTSize _editorSize = {0, 0};
    KTAudioVSTPlugIn* _openEditorPlugIn = nullptr;
};

KTObject* _KTNew_KTAudioProcessorVSTController();
