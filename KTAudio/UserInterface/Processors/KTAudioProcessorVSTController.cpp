/*
 * Shows a VST plug-in's own editor, or the generic parameter rows when that editor is missing or
 * cannot be embedded, above a bar with the program name, a program pull-down and a "File" menu.
 * makeView sizes the view and builds the bar; installInView then adds the hosting view, which is
 * either an overlay that opens the plug-in through delegate calls or a KTVstPlugInView. Static
 * methods let the plug-in host reach the editor through the registry of open panels. Bar actions
 * arrive in handleAction, which changes the plug-in and then brings the controls in line with it.
 * Before the editor goes, the hosting view is closed and the controls drop their links to it.
 */
#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"

#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTVstPlugInView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAudioProcessorVSTController, KTGenericAudioProcessorCtrl)

namespace {

// The bar takes 44 below the editor area: a border of 12, a control of 20 and another border of
// 12. kBarOffset is the lower two of these, 20 + 12, so a change to the border or the cell height
// has to be carried over to it.
constexpr float kBorder = 12;
constexpr float kGap = 6;
constexpr float kCellHeight = 20;
constexpr float kFileButtonWidth = 50;
constexpr float kPullDownWidth = 18;
// Every control of the bar sits this far above the bottom edge.
constexpr float kBarOffset = 32;
// Plug-ins that report this version or a later one get the overlay; earlier ones get a
// KTVstPlugInView.
constexpr int kPlugInEditorVersion = 2400;

KTString* localizedProcessorText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Audio"); }

// The caller owns the returned type. Both callers keep it in a static variable, so it is built on
// first use and the same object is handed out from then on.
KTFileType* makeFileType(const char* title, const char* identifier, const char* extension)
{
    KTFileType* type = KTNewObject<KTFileType>();
    type->setTitle(KTString::createWithCString(title));
    type->setIdentifier(KTString::createWithCString(identifier));
    type->addExtension(KTString::createWithCString(extension));
    return type;
}

// The differences may be negative, which shrinks the view.
void growView(KTView* view, float dw, float dh)
{
    const _KTRect frame = view->getFrame();
    view->setFrameSize(KTMakeSize(frame.width + dw, frame.height + dh));
}

// Goes from processor to panel to controller, so the host needs to know nothing but the processor.
// The result is null when no panel is open for it or when the panel shows an editor of another
// class.
KTAudioProcessorVSTController* editorOfProcessor(KTAudioProcessor* processor)
{
    KTAudioProcessorPanel* panel = processor ? KTAudioProcessorPanel::getPanelForAudioProcessor(processor) : nullptr;
    return panel ? KTCast<KTAudioProcessorVSTController>(panel->getController()) : nullptr;
}

} // namespace

KTFileType* KTAudioProcessorVSTController::getBankFileType()
{
    static KTFileType* const type = makeFileType("VST Bank", "global.audio.vst.bank", "fxb");
    return type;
}

KTFileType* KTAudioProcessorVSTController::getPresetFileType()
{
    static KTFileType* const type = makeFileType("VST Preset", "global.audio.vst.preset", "fxp");
    return type;
}

//==============================================================================
// What the plug-in host asks

bool KTAudioProcessorVSTController::hasEditorWindowForProcessor(KTAudioProcessor* processor)
{
    // A panel that shows the generic rows does not count: it has a window, but no hosting view.
    KTAudioProcessorVSTController* editor = editorOfProcessor(processor);
    return editor && editor->getView() && editor->getView()->getEffectiveWindow() && editor->_vstPlugInView;
}

bool KTAudioProcessorVSTController::resizeEditorWindowForProcessor(KTAudioProcessor* processor, int32_t width, int32_t height)
{
    KTAudioProcessorVSTController* editor = editorOfProcessor(processor);
    KTWindow* window = editor ? (editor->getView() ? editor->getView()->getEffectiveWindow() : nullptr) : nullptr;
    if (!window || !editor->_vstPlugInView)
        return false;
    // The window changes by the difference and is not set to the requested size, because it also
    // holds the bar. With a hosting view of 400 x 300 in a window of 400 x 344, a request for 500
    // x 350 gives differences of 100 and 50 and a window of 500 x 394.
    const _KTRect hosting = editor->_vstPlugInView->getFrame();
    const float dw = float(width) - hosting.width;
    const float dh = float(height) - hosting.height;
    if (dw == 0 && dh == 0)
        return true;
    const _KTSize content = window->getContentSize();
    window->setContentSize(KTMakeSize(content.width + dw, content.height + dh));
    // The hosting view follows its superview; a view that did not (it may
    // not have been told to) is brought to the requested size here.
    if (editor->_vstPlugInView->getFrame().width != float(width) || editor->_vstPlugInView->getFrame().height != float(height))
        editor->_vstPlugInView->setFrameSize(KTMakeSize(float(width), float(height)));
    return true;
}

void KTAudioProcessorVSTController::setEditorWindowNeedsDisplayForProcessor(KTAudioProcessor* processor)
{
    KTAudioProcessorVSTController* editor = editorOfProcessor(processor);
    if (editor && editor->_vstPlugInView)
        editor->_vstPlugInView->setNeedsDisplay();
}

//==============================================================================
// The editor

void KTAudioProcessorVSTController::releaseObjects()
{
    // The hosting view closes before _openEditorPlugIn is released, since closing the overlay
    // calls back into overlayedViewOverlayWillClose, which still needs that plug-in to close its
    // editor.
    breakControlLinks();
    closeHostingView();
    KTReleaseAndClear(_programPullDown);
    KTReleaseAndClear(_programNameField);
    KTReleaseAndClear(_filePullDown);
    KTReleaseAndClear(_vstPlugInView);
    KTReleaseAndClear(_openEditorPlugIn);
    KTGenericAudioProcessorCtrl::releaseObjects();
}

// Asserts that a VST plug-in is set, so it must not be called once the processor has been taken
// away. The panel sets the processor before it asks for the view, which makeView relies on.
KTAudioVSTPlugIn* KTAudioProcessorVSTController::getPlugIn()
{
    auto* audioVSTPlugIn = KTCast<KTAudioVSTPlugIn>(getAudioProcessor());
    KTAssert(audioVSTPlugIn);
    return audioVSTPlugIn;
}

// makeView and installInView both decide by this test, and they have to agree: the first reserves
// the space that the second fills with the hosting view.
bool KTAudioProcessorVSTController::showsPlugInEditor() { return getPlugIn()->hasEditor() && KTVstPlugInView::canEmbedEditors(); }

void KTAudioProcessorVSTController::makeView()
{
    // Rows are made by name from their definitions' owners.
    KTGenericAudioParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioFloatParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioBoolParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioIndexParameterCtrl::getClassDescriptionOfClass();
    // Calls the base class past the generic editor, because the rows are wanted only when the
    // plug-in's own editor is not shown; installControls then adds them below and returns the size
    // they take.
    KTAudioProcessorController::makeView();
    KTView* view = getView();
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    _vstVersion = plugIn->getVstVersion();
    if (showsPlugInEditor()) {
        // Width and height are the last two values; the first two are not used here.
        float rect[4];
        plugIn->getEditorRect(rect);
        _editorSize = KTMakeSize(rect[2], rect[3]);
    } else {
        _editorSize = installControls(view);
    }
    // An editor of 400 x 300 gives a view of 400 x 344. The size must be set before the bar is
    // built, since installVSTControls places its controls by the view's frame.
    view->setFrameSize(KTMakeSize(_editorSize.width, _editorSize.height + 2 * kBorder + kCellHeight));
    installVSTControls(view);
    updateControls();
}

void KTAudioProcessorVSTController::installVSTControls(KTView* view)
{
    KTAudioVSTPlugIn* audioVSTPlugIn = getPlugIn();
    const _KTRect frame = view->getFrame();
    const float w = frame.width;
    const float h = frame.height;
    const float y = h - kBarOffset;
    // The name field takes what the two buttons, the gaps and the borders leave, which is the
    // width less 104, held between 20 and 150. A view 200 wide gives 96; one 400 wide would give
    // 296 and is held to 150.
    float n = w - kFileButtonWidth - kPullDownWidth - 2 * kGap - 2 * kBorder;
    n = std::min(150.0f, std::max(20.0f, n));

    KTRef<KTMenu> fileMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    fileMenu->setAutoenablesItems(false);
    for (const char* item : {"Load bank", "Save bank", "Load effect", "Save effect"}) {
        KTString* title = KTString::createWithCString(item);
        // The title serves as the action name too, and handleAction compares against these same
        // English words. Changing an item's text here without changing it there would cut the item
        // off from its action.
        fileMenu->addMenuItem(title, title, nullptr, this);
    }
    _filePullDown = KTNewObject<KTPullDownButton>();
    _filePullDown->setFrame(KTMakeRect(w - kFileButtonWidth - kBorder, y, kFileButtonWidth, kCellHeight));
    _filePullDown->setTitle(localizedProcessorText("File"));
    _filePullDown->setResponder(this);
    // The free margin above keeps the bar at the bottom edge when the view grows, and the free
    // left margin keeps this button at the right. The other two controls leave their right margin
    // free and so stay at the left.
    _filePullDown->setAutoresizingMask(KTViewMinXMargin | KTViewMinYMargin);
    _filePullDown->setMenu(fileMenu.get());
    view->addSubview(_filePullDown);

    _programPullDown = KTNewObject<KTPullDownButton>();
    _programPullDown->setFrame(KTMakeRect(kBorder + n + kGap, y, kPullDownWidth, kCellHeight));
    _programPullDown->setResponder(this);
    _programPullDown->setActionName(KTSTR("KTVstProgramSelectionChanged"));
    _programPullDown->setAutoresizingMask(KTViewMinYMargin | KTViewMaxXMargin);
    // A plug-in without programs names none.
    KTList* programNames = audioVSTPlugIn->getProgamNames();
    // The empty list lets the assertion below compare 0 with 0. The null argument ends the list of
    // objects.
    if (!programNames)
        programNames = KTList::createWithObjects(nullptr);
    KTAssert(audioVSTPlugIn->getProgamCount() == programNames->getCount());
    KTRef<KTMenu> programMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    programMenu->setAutoenablesItems(false);
    // The menu is attached before it is filled, because fillProgramMenu fetches it from the
    // pull-down.
    _programPullDown->setMenu(programMenu.get());
    fillProgramMenu(audioVSTPlugIn->getIndexOfCurrentProgram());
    view->addSubview(_programPullDown);

    _programNameField = KTNewObject<KTTextField>();
    _programNameField->setFrame(KTMakeRect(kBorder, y, n, kCellHeight));
    _programNameField->setResponder(this);
    _programNameField->setActionName(KTSTR("KTVstProgramNameChanged"));
    KTString* name = audioVSTPlugIn->getProgramName();
    _programNameField->setStringValue(name ? name : KTString::getEmptyString());
    _programNameField->setAutoresizingMask(KTViewMinYMargin | KTViewMaxXMargin);
    view->addSubview(_programNameField);
}

void KTAudioProcessorVSTController::fillProgramMenu(int32_t checkedIndex)
{
    // Lists the names the plug-in reports without selecting any program. An index outside the
    // list, such as -1, leaves every item unchecked.
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    KTMenu* menu = _programPullDown->getMenu();
    menu->removeAllItems();
    KTList* names = plugIn->getProgamNames();
    for (int i = 0; names && i < names->getCount(); ++i) {
        KTMenuItem* item = KTMenuItem::createWithParameters(static_cast<KTString*>(names->getObjectAtIndex(i)),
            KTSTR("KTVstProgramSelectionChanged"), nullptr, this);
        // The tag carries the program's index, which handleAction reads back to learn the choice.
        item->setTag(i);
        item->setChecked(i == checkedIndex);
        menu->addItem(item);
    }
}

void KTAudioProcessorVSTController::installInView(KTView* superview, _KTRect frame)
{
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    _vstVersion = plugIn->getVstVersion();
    const bool hostsEditor = showsPlugInEditor();
    _KTSize opened = {0, 0};
    // The size is noted before the editor is installed, to be compared afterwards with what the
    // plug-in reports then.
    if (hostsEditor && !_vstPlugInView) {
        float rect[4];
        plugIn->getEditorRect(rect);
        opened = KTMakeSize(rect[2], rect[3]);
        if (_vstVersion >= kPlugInEditorVersion) {
            KTOverlayedView* overlay = KTNewObject<KTOverlayedView>();
            overlay->setCompositingAttribute(true);
            overlay->setFrame(KTMakeRect(0, 0, _editorSize.width, _editorSize.height));
            // The overlay is not given the plug-in. It reports to this delegate once its window is
            // open, and overlayedViewOverlayIsOpen then opens the plug-in's editor in that window.
            overlay->setDelegate(this);
            _vstPlugInView = overlay;
        } else {
            KTVstPlugInView* hosting = KTNewObject<KTVstPlugInView>();
            hosting->setVstPlugIn(plugIn);
            hosting->setFrame(KTMakeRect(0, 0, opened.width, opened.height));
            hosting->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
            _vstPlugInView = hosting;
        }
        getView()->addSubview(_vstPlugInView);
    }
    KTGenericAudioProcessorCtrl::installInView(superview, frame);
    if (hostsEditor && _vstPlugInView) {
        getView()->setAutoresizesSubviews(true);
        // A plug-in may report another size once its editor is open. If 400 x 300 has become 480 x
        // 320, the view grows by 80 and 20, from 400 x 344 to 480 x 364. The panel compares the
        // view's frame before and after this method and fits its window to the result.
        // Autoresizing is switched on first so that the bar keeps its distance from the bottom
        // edge.
        float rect[4];
        plugIn->getEditorRect(rect);
        if (rect[2] != opened.width || rect[3] != opened.height)
            growView(getView(), rect[2] - opened.width, rect[3] - opened.height);
    }
}

// Reached from windowDidClose, viewWillRemoveFromSuperview and releaseObjects. The first call
// clears the field, so later ones return at once.
void KTAudioProcessorVSTController::closeHostingView()
{
    if (!_vstPlugInView)
        return;
    if (auto* overlay = KTCast<KTOverlayedView>(_vstPlugInView)) {
        // Closing comes before the delegate is cleared, because overlayedViewOverlayWillClose has
        // to arrive here for the plug-in's editor to be closed.
        overlay->close();
        // The overlay keeps its delegate: let go of the editor here.
        overlay->setDelegate(nullptr);
    } else if (_vstPlugInView->getSuperview()) {
        _vstPlugInView->removeFromSuperview();
    }
    KTReleaseAndClear(_vstPlugInView);
}

void KTAudioProcessorVSTController::breakControlLinks()
{
    // Clearing the button's responder is not enough, since every menu item names the editor as its
    // own responder. Controls that were never made are passed over.
    for (KTPullDownButton* pullDown : {_programPullDown, _filePullDown}) {
        if (!pullDown)
            continue;
        pullDown->setResponder(nullptr);
        KTMenu* menu = pullDown->getMenu();
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            menu->getItemAtIndex(i)->setResponder(nullptr);
    }
    if (_programNameField)
        _programNameField->setResponder(nullptr);
}

void KTAudioProcessorVSTController::viewWillRemoveFromSuperview()
{
    closeHostingView();
    // The bar's controls and items hold the editor; the panel lets go of it next.
    breakControlLinks();
    KTGenericAudioProcessorCtrl::viewWillRemoveFromSuperview();
}

void KTAudioProcessorVSTController::windowDidClose()
{
    // The processor is tested first because getPlugIn asserts when there is none.
    if (getAudioProcessor() && getPlugIn()->hasEditor())
        closeHostingView();
    KTGenericAudioProcessorCtrl::windowDidClose();
}

//==============================================================================
// The overlay

void KTAudioProcessorVSTController::overlayedViewOverlayIsOpen(KTOverlayedView* view)
{
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    // Keeps a reference of its own to the plug-in whose editor is opened. When the panel
    // uninstalls the editor, it sets the processor to null before it removes the view, so
    // getPlugIn could no longer supply the plug-in at closing time.
    KTAssign(_openEditorPlugIn, plugIn);
    plugIn->editorOpen(reinterpret_cast<void*>(uintptr_t(view->getNativeWindow())));
    // The size is asked for after editorOpen, since a plug-in may settle it only while opening.
    float rect[4];
    plugIn->getEditorRect(rect);
    view->setFrame(KTMakeRect(0, 0, rect[2], rect[3]));
    getView()->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    view->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
}

void KTAudioProcessorVSTController::overlayedViewOverlayWillClose(KTOverlayedView*)
{
    if (!_openEditorPlugIn)
        return;
    // The local reference keeps the plug-in alive through editorClose. The field is cleared before
    // that call, so a second notice that arrives meanwhile returns at the test above and the
    // editor is closed once.
    KTRef<KTAudioVSTPlugIn> plugIn = KTRef<KTAudioVSTPlugIn>::retain(_openEditorPlugIn);
    KTReleaseAndClear(_openEditorPlugIn);
    plugIn->editorClose();
}

void KTAudioProcessorVSTController::overlayedViewOverlayResized(KTOverlayedView*, float dw, float dh)
{
    // Only the differences are added, so the height of the bar within the window is kept.
    if (KTWindow* window = getView() ? getView()->getEffectiveWindow() : nullptr) {
        const _KTSize content = window->getContentSize();
        window->setContentSize(KTMakeSize(content.width + dw, content.height + dh));
    }
}

//==============================================================================
// Actions

void KTAudioProcessorVSTController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "KTVstProgramNameChanged")) {
        KTAudioVSTPlugIn* plugIn = getPlugIn();
        plugIn->setProgramName(_programNameField ? _programNameField->getStringValue() : KTString::getEmptyString());
        // The name is read back because the plug-in may store something other than what was typed,
        // for instance a shortened text. The menu item, the field and the plug-in's list of names
        // then receive the stored form.
        KTString* stored = plugIn->getProgramName();
        const int32_t index = plugIn->getIndexOfCurrentProgram();
        if (stored && index >= 0 && index < plugIn->getProgamCount()) {
            if (KTMenu* menu = _programPullDown ? _programPullDown->getMenu() : nullptr; menu && index < menu->getItemCount())
                menu->getItemAtIndex(index)->setTitle(stored);
            _programNameField->setStringValue(stored);
            plugIn->updateProgramNameAtIndex(stored, index);
        }
    } else if (isNamed(name, "KTVstProgramSelectionChanged")) {
        KTAudioVSTPlugIn* plugIn = getPlugIn();
        KTMenu* menu = _programPullDown ? _programPullDown->getMenu() : nullptr;
        // The current index is read before the program changes; afterwards it would name the new
        // one. Going from program 2 to 5 unchecks item 2 here and checks item 5 below.
        const int32_t current = plugIn->getIndexOfCurrentProgram();
        if (menu && current >= 0 && current < menu->getItemCount())
            menu->getItemAtIndex(current)->setChecked(false);
        const int32_t chosen = action->getSenderTag();
        plugIn->setProgramWithIndex(chosen);
        if (_programNameField) {
            KTString* programName = plugIn->getProgramName();
            _programNameField->setStringValue(programName ? programName : KTString::getEmptyString());
        }
        if (menu && chosen >= 0 && chosen < menu->getItemCount())
            menu->getItemAtIndex(chosen)->setChecked(true);
        // Another program brings other parameter values, so every control is refreshed and not
        // just the name.
        updateControls();
    } else if (isNamed(name, "Replacing mode")) {
        KTAudioVSTPlugIn* plugIn = getPlugIn();
        // The check mark is taken from the plug-in after the switch, so it shows the mode the
        // plug-in reports and not the one asked for.
        plugIn->setProcessReplacing(!plugIn->doesProcessReplacing());
        if (KTMenuItem* item = action->getSendingMenuItem())
            item->setChecked(plugIn->doesProcessReplacing());
    } else if (isNamed(name, "Save bank") || isNamed(name, "Save effect")) {
        saveState(isNamed(name, "Save bank"));
    } else if (isNamed(name, "Load bank") || isNamed(name, "Load effect")) {
        loadState(isNamed(name, "Load bank"));
    } else {
        KTGenericAudioProcessorCtrl::handleAction(action);
    }
}

void KTAudioProcessorVSTController::saveState(bool bank)
{
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    // The save panel proposes the plug-in's title as the file name, in the folder that holds the
    // plug-in. Without a file or a title it proposes nothing.
    KTFilePath* file = plugIn->getFilePath();
    KTFilePath* folder = file ? file->getDirectory() : nullptr;
    KTString* title = plugIn->getTitle();
    KTFilePath* proposed = folder && title ? folder->getSubpath(title) : nullptr;
    KTFilePath* path = application->runSavePanel(proposed, KTList::createWithObjects(bank ? getBankFileType() : getPresetFileType(), nullptr));
    if (!path)
        return;
    // The state is taken after the user has chosen a path, so it is that of the moment of saving,
    // and a cancelled panel never asks for it.
    KTData* data = bank ? plugIn->getBankState() : plugIn->getEffectState();
    KTString* posix = path->getPosixPath();
    if (!data || !posix)
        return;
    if (!data->writeToFile(posix))
        KTRunAlertPanel(nullptr, KTString::createWithFormatString(localizedProcessorText("The file %@ could not be written."), posix), nullptr,
            nullptr, nullptr);
}

void KTAudioProcessorVSTController::loadState(bool bank)
{
    KTAudioVSTPlugIn* plugIn = getPlugIn();
    // Noted before loading, because the new state may change the current program and the listing
    // below selects each program in turn.
    const int32_t remembered = plugIn->getIndexOfCurrentProgram();
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* file = plugIn->getFilePath();
    KTList* chosen = application
        ? application->runOpenPanel(file ? file->getDirectory() : nullptr,
              KTList::createWithObjects(bank ? getBankFileType() : getPresetFileType(), nullptr), false, false)
        : nullptr;
    // A cancelled panel leaves the data null. Loading is then skipped, but the program list is
    // still rebuilt and the controls refreshed.
    KTData* data = chosen && chosen->getCount() == 1 ? KTData::createWithContentsOfFile(static_cast<KTFilePath*>(chosen->getObjectAtIndex(0)))
                                                     : nullptr;
    if (data) {
        const bool accepted = bank ? plugIn->loadBankState(data) : plugIn->loadEffectState(data);
        // The plug-in itself judges whether the data suits it; a refusal is shown with the file's
        // name, and the method goes on.
        if (!accepted) {
            KTString* shownName = static_cast<KTFilePath*>(chosen->getObjectAtIndex(0))->getLastPathComponent();
            KTRunAlertPanel(nullptr,
                KTString::createWithFormatString(
                    localizedProcessorText(bank ? "%@ is no bank of this plug-in." : "%@ is no program of this plug-in."), shownName),
                nullptr, nullptr, nullptr);
        }
    }
    // The programs may have new names: list them anew, selecting each to
    // read its name, then select the remembered one again.
    const int32_t count = plugIn->getProgamCount();
    if (_programPullDown) {
        KTMenu* menu = _programPullDown->getMenu();
        menu->removeAllItems();
        // Unlike fillProgramMenu, this asks for the name of each selected program. With three
        // programs and 1 remembered, the plug-in is set to 0, 1 and 2 here and back to 1 below.
        for (int32_t i = 0; i < count; ++i) {
            plugIn->setProgramWithIndex(i);
            KTString* programName = plugIn->getProgramName();
            KTMenuItem* item = KTMenuItem::createWithParameters(programName ? programName : KTString::getEmptyString(),
                KTSTR("KTVstProgramSelectionChanged"), nullptr, this);
            item->setTag(i);
            menu->addItem(item);
        }
        if (remembered >= 0 && remembered < count)
            menu->getItemAtIndex(remembered)->setChecked(true);
    }
    // Must follow the loop, which leaves the last program selected, and precede the reading of the
    // name for the field. The range is tested against the count taken after loading.
    if (remembered >= 0 && remembered < count)
        plugIn->setProgramWithIndex(remembered);
    if (_programNameField) {
        KTString* programName = plugIn->getProgramName();
        _programNameField->setStringValue(programName ? programName : KTString::getEmptyString());
    }
    // Loading may have changed any parameter, so the controls are all refreshed, once the
    // remembered program is current again.
    updateControls();
}
