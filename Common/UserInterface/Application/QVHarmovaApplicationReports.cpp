// Menu items kept in step with the current editor, the marker submenus,
// opening a manual, and what a bug report says of the application.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

// Brings menu check marks and marker submenus into line with the application's current
// arrangement, controller and view, opens the file a menu item names, and builds the text a bug
// report carries. The menu updates keep no state of their own: they read the current objects
// afresh on each call and write to menu items that may be missing. Marker items are tied to the
// marker list by index alone, so a submenu fits the list until markers are added, removed or
// reordered. The application report gathers its text inside a guarded block, so an exception there
// ends up as part of the text instead of reaching the caller.
void QVHarmovaApplicationReloadTimeMarkerMenu(KTMenu* menu, KTString* actionName, KTList* markers)
{
    KTApplicationAssert(menu != nullptr, "menu");
    menu->removeAllItems();
    // A null list ends the loop at once, so the menu stays empty after the removal above.
    for (int i = 0; markers && i < markers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(i));
        menu->addMenuItem(marker->getTitle() ? marker->getTitle() : KTString::getEmptyString(), actionName);
        // The tag is the marker's position in the list, so the third marker gets tag 2. Two
        // markers with the same title are still told apart.
        menu->getLastItem()->setTag(i);
    }
}

void QVHarmovaApplication::reloadTimeMarkerMenu()
{
    QVArrangement* arrangement = getCurrentArrangement();
    // Without an arrangement the submenus keep their old items. An arrangement without a time
    // track goes on with a null list instead, which clears them.
    if (!arrangement)
        return;
    KTList* markers = arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getTimeMarkers() : nullptr;
    if (_zoomToItem && _zoomToItem->getSubmenu())
        QVHarmovaApplicationReloadTimeMarkerMenu(_zoomToItem->getSubmenu(), KTSTR("QVZoomToMarkerAction"), markers);
    if (_scrollToItem && _scrollToItem->getSubmenu())
        QVHarmovaApplicationReloadTimeMarkerMenu(_scrollToItem->getSubmenu(), KTSTR("QVScrollToMarkerAction"), markers);
    if (_deleteMarkerItem && _deleteMarkerItem->getSubmenu())
        QVHarmovaApplicationReloadTimeMarkerMenu(_deleteMarkerItem->getSubmenu(), KTSTR("QVDeleteMarkerAction"), markers);
}

void QVHarmovaApplication::updateControllerViewMenu()
{
    // The pane items show what the current window shows; without a current
    // window nothing is shown.
    QVHrmvViewController* controller = getCurrentHrmvViewController();
    auto shows = [controller](const char* pane) { return controller && controller->showsViewControllerWithClassname(KTString::createWithCString(pane)); };
    // Both items stand for the same pane, so they are checked or unchecked together.
    for (KTMenuItem* item : {_audioToMidiViewItem, _audioToMidiMidiItem})
        if (item)
            item->setChecked(shows("QVInspectorMidiSend"));
    if (_playAlgorithmItem)
        _playAlgorithmItem->setChecked(shows("QVInspectorPlayAlgo"));
}

// The check mark starts from the stored preference and may be overruled by the current view. The
// preference itself is not written here.
void QVHarmovaApplication::updateAutoscrollingMenuItem()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    bool checked = preferences && preferences->getBoolValueForKey(KTSTR("KTFollowCursor"));
    // The user scrolled away while playing: the view does not follow now.
    QVHrmvView* view = getCurrentHrmvView();
    // The view's state counts only during playback. Once playback has stopped, the mark shows the
    // preference again, even if following is still disabled in the view.
    if (isPlaying() && view && view->isFollowingDisabled())
        checked = false;
    if (_autoscrollingItem)
        _autoscrollingItem->setChecked(checked);
}

void QVHarmovaApplication::openDocumentation(KTAction* action)
{
    KTMenuItem* item = action ? action->getSendingMenuItem() : nullptr;
    auto* posixPath = item ? KTCast<KTString>(item->getUserInfo()->getObjectForKey(KTSTR("posixPath"))) : nullptr;
    // An action that came from no menu item, or an item without a usable path, opens nothing and
    // reports nothing.
    if (!posixPath || posixPath->getLength() == 0)
        return;
    openFileWithDesktop(KTFilePath::createWithPosixPath(posixPath));
}

//==============================================================================
// Bug reports

KTString* QVHarmovaApplication::getBugReportPreferencesDescription()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTDictionary* dictionary = preferences ? preferences->getDictionary() : nullptr;
    // The description is taken from a new dictionary made from the preferences. Without
    // preferences the result is an empty string, not null.
    return dictionary ? KTDictionary::createWithDictionary(dictionary)->getObjectDescription() : KTString::getEmptyString();
}

KTString* QVHarmovaApplication::getBugReportApplicationDescription()
{
    // The buffer is created outside the guarded block, so what was appended before an exception
    // survives. If reading the audio device fails, the application and preferences parts are still
    // in the report, followed by the error line.
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    KTException* failure = KTCatchException([&] {
        KTDictionary* info = getInfoDictionary();
        if (KTObject* version = info ? info->getObjectForKey(KTSTR("KTVersionInfo")) : nullptr)
            text->appendFormat("Application:\n\n    %@\n\n", version);
        if (KTFilePath* path = getPreferencesFilePath())
            text->appendFormat("Preferences File:\n\n    %@\n\n", path->getPosixPath());
        if (KTString* registry = KTPreferences::getDefaultRegistryPath())
            text->appendFormat("Preferences Registry Entry: %@\n", registry);
        text->appendFormat("\n");
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice()) {
            text->appendFormat("Audio:\n\n");
            text->appendFormat("       %@\n", device->getName());
            text->appendFormat("       %f Hz\n", device->getSampleRate());
            text->appendFormat("       %i Samples\n", int(device->getBufferSize()));
            text->appendFormat("       %i ins %i outs\n\n", int(device->getInputChannelCount()), int(device->getOutputChannelCount()));
        }
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        auto* assertion = preferences ? KTCast<KTString>(preferences->getObjectForKey(KTSTR("KTAssertionDescription"))) : nullptr;
        if (assertion) {
            text->appendFormat("Assertion:\n");
            // The assertion text is split so that each of its lines gets the same indent under the
            // heading.
            KTList* lines = assertion->getComponentsSeparatedByString(KTSTR("\n"));
            for (int i = 0; i < lines->getCount(); ++i)
                text->appendFormat("    %@\n", lines->getObjectAtIndex(i));
        }
        // The header stands for the list, also an empty one.
        if (KTList* paths = getRecentlyOpenedPaths()) {
            text->appendFormat("\nRecenty opened files:\n");
            for (int i = 0; i < paths->getCount(); ++i) {
                auto* path = static_cast<KTFilePath*>(paths->getObjectAtIndex(i));
                text->appendFormat("\n    %@:\n", path->getPosixPath());
                // A path that no longer leads to a file keeps its line in the list but gets no
                // size.
                if (path->isFile())
                    text->appendFormat("    Size: %i bytes\n", path->getFileSize());
            }
        }
    });
    if (failure) {
        text->appendFormat("Error: Creating application bug report failed\n");
        // The reason is appended as plain text and not as a format, so a percent sign in it is not
        // taken for a placeholder.
        if (failure->getReason())
            text->appendString(failure->getReason());
    }
    return KTString::createWithString(text);
}
