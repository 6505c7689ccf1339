// Help beside the program: the online help ("Tour"), the tutorials, the
// slide show and the PDF manuals of the "Documentation" folder, all looked up
// in the application folder (the one holding the program's bin/ and
// Resources/; there is no bundle to climb out of).
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "Common/UserInterface/Panels/QVPictureViewer.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

#include <string>
#include <vector>

namespace {

// Finds help material by folder name below the install folder and opens it in windows or lists it
// in a menu. A missing folder gives a null path, which the has-methods turn into false and the
// opening methods mostly into an early return. Help pages and tutorials share one lookup that
// picks a language folder and its index page. The tutorial list and the picture viewer are built
// on first use and kept, and open tutorial windows are remembered so they can be brought forward
// again.
KTFilePath* folderIfDirectory(KTFilePath* path) { return path && path->isDirectory() ? path : nullptr; }

// The name must be longer than the ending, so cutting the ending off never leaves an empty name:
// "Manual.English.pdf" (18 characters against 12) passes, while a bare ".English.pdf" does not.
bool hasEnding(const std::string& name, const std::string& ending)
{
    return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// The language of the user's locale; the system's when no locale is loaded.
KTString* userLocaleLanguage()
{
    KTLocale* locale = KTLocale::getUserLocale();
    return locale && locale->getLanguage() ? locale->getLanguage() : KTLocale::getUserLanguage();
}

bool isAllDigits(const std::string& part)
{
    // An empty piece, as between two adjacent dots, counts as text and not as a number.
    if (part.empty())
        return false;
    for (char c : part)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

KTFilePath* QVHarmovaApplication::getInstallFolder() { return getApplicationDirectory(); }

// Tries the folder of the user's language, then that of the default locale, then the root itself,
// and returns the index page of the first that exists. With a French user and only "English.lproj"
// present, an English default locale leads to "English.lproj/index.html". A root that is a plain
// file gives null.
KTFilePath* QVHarmovaApplication::getHelpFilePathForRootFilePath(KTFilePath* root)
{
    if (!root)
        return nullptr;
    KTFilePath* chosen = root;
    if (root->isDirectory()) {
        KTFilePath* user = nullptr;
        if (KTString* language = userLocaleLanguage())
            user = folderIfDirectory(root->getSubpath(KTString::createWithFormat("%@.lproj", language)));
        KTFilePath* fallback = nullptr;
        if (!user && KTLocale::getDefaultLocale())
            if (KTString* language = KTLocale::getDefaultLocale()->getLanguage())
                fallback = folderIfDirectory(root->getSubpath(KTString::createWithFormat("%@.lproj", language)));
        chosen = user ? user : fallback ? fallback : root;
    }
    if (!chosen->isDirectory())
        return nullptr;
    KTFilePath* page = chosen->getSubpath(KTSTR("index.html"));
    // Callers rely on a non-null result being an existing file, so a chosen folder without its
    // page gives null.
    return page && page->isFile() ? page : nullptr;
}

KTFilePath* QVHarmovaApplication::getOnlineHelpFilePath()
{
    KTFilePath* install = getInstallFolder();
    return install ? getHelpFilePathForRootFilePath(install->getSubpath(KTSTR("Tour"))) : nullptr;
}

bool QVHarmovaApplication::hasOnlineHelp()
{
    KTFilePath* page = getOnlineHelpFilePath();
    return page && page->isFile();
}

bool QVHarmovaApplication::hasTutorials()
{
    KTFilePath* install = getInstallFolder();
    return install && folderIfDirectory(install->getSubpath(KTSTR("Tutorials")));
}

KTList* QVHarmovaApplication::getTutorialsRootFilePaths()
{
    // The flag, not the list's content, marks the work as done, so an empty result is kept too and
    // the folder is read only once. Tutorials added while the program runs do not appear.
    if (_tutorialsListed)
        return static_cast<KTList*>(_tutorialsRootFilePaths.get());
    _tutorialsListed = true;
    KTList* roots = KTNewObject<KTList>();
    // The member takes over the creation reference; callers get a borrowed pointer and must not
    // release it.
    _tutorialsRootFilePaths = KTRef<KTObject>::adopt(roots);
    KTFilePath* install = getInstallFolder();
    KTFilePath* folder = install ? folderIfDirectory(install->getSubpath(KTSTR("Tutorials"))) : nullptr;
    KTList* entries = folder ? folder->getDirectoryContent() : nullptr;
    for (int i = 0; entries && i < entries->getCount(); ++i) {
        auto* entry = KTCast<KTFilePath>(entries->getObjectAtIndex(i));
        // Only entries that lead to a help page are listed, which leaves out stray files and
        // folders without an index page.
        if (entry && getHelpFilePathForRootFilePath(entry))
            roots->addObject(entry);
    }
    return roots;
}

KTFilePath* QVHarmovaApplication::getSlideShowDirectory()
{
    KTFilePath* install = getInstallFolder();
    return install ? folderIfDirectory(install->getSubpath(KTSTR("Slides"))) : nullptr;
}

bool QVHarmovaApplication::hasSlideShow() { return getSlideShowDirectory() != nullptr; }

//==============================================================================
// Documentation menu

void QVHarmovaApplication::addDocumentationsToMenu(KTMenu* menu)
{
    KTFilePath* install = getInstallFolder();
    if (install)
        addDocumentationsToMenuFromFilePath(menu, install->getSubpath(KTSTR("Documentation")));
}

void QVHarmovaApplication::addDocumentationsToMenuFromFilePath(KTMenu* menu, KTFilePath* folder)
{
    if (!menu || !folderIfDirectory(folder))
        return;
    KTString* userLanguage = userLocaleLanguage();
    const std::string englishEnding = ".English.pdf";
    // For French this is ".French.pdf". When the language is English or unknown it equals the
    // English ending, so the second test below never matches and the user dictionary stays empty.
    const std::string userEnding = std::string(".") + (userLanguage ? userLanguage->getCString() : "English") + ".pdf";
    KTDictionary* english = KTDictionary::create();
    KTDictionary* user = KTDictionary::create();
    KTList* entries = folder->getDirectoryContent();
    for (int i = 0; entries && i < entries->getCount(); ++i) {
        auto* entry = KTCast<KTFilePath>(entries->getObjectAtIndex(i));
        KTString* name = entry ? entry->getLastPathComponent() : nullptr;
        if (!name)
            continue;
        const std::string text = KTSystemTextForString(name);
        if (hasEnding(text, englishEnding))
            english->setObjectForKey(entry->getPosixPath(),
                KTStringForSystemText(text.substr(0, text.size() - englishEnding.size())));
        else if (hasEnding(text, userEnding))
            user->setObjectForKey(entry->getPosixPath(), KTStringForSystemText(text.substr(0, text.size() - userEnding.size())));
    }
    // A manual in the user's language replaces the English one of that name.
    KTList* userNames = user->getAllKeys();
    // Writing into the English dictionary replaces entries with the same key and adds manuals that
    // exist only in the user's language, so one dictionary then holds the whole menu.
    for (int i = 0; userNames && i < userNames->getCount(); ++i)
        english->setObjectForKey(user->getObjectForKey(static_cast<KTString*>(userNames->getObjectAtIndex(i))),
            static_cast<KTString*>(userNames->getObjectAtIndex(i)));
    KTList* names = english->getAllKeys();
    for (int i = 0; names && i < names->getCount(); ++i) {
        auto* name = static_cast<KTString*>(names->getObjectAtIndex(i));
        KTString* title = getTitleForDocumentationMenu(name->getStringByReplacingString(KTSTR("_"), KTSTR(" ")));
        if (!title)
            continue;
        menu->addMenuItem(title, KTSTR("openDocumentation"));
        // The path goes onto the item just added, so nothing may be added to the menu between
        // these two lines.
        menu->getLastItem()->getUserInfo()->setObjectForKey(english->getObjectForKey(name), KTSTR("posixPath"));
    }
}

// Splits the name at its dots and joins neighbouring all-digit pieces again: "Setup.2.1.Guide"
// gives "Setup", "2.1" and "Guide", and so the title "Setup 2.1 Guide". Underscores become blanks
// first.
KTString* QVHarmovaApplication::getTitleForDocumentationMenu(KTString* name)
{
    if (!name)
        return nullptr;
    std::string text = KTSystemTextForString(name);
    for (char& c : text)
        if (c == '_')
            c = ' ';
    // Version numbers keep their dots; every other dot becomes a blank.
    std::vector<std::string> pieces;
    std::string numeric;
    bool inNumericRun = false;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (isAllDigits(part)) {
            numeric = inNumericRun ? numeric + "." + part : part;
            inNumericRun = true;
        } else {
            // A pending number must go in before the text that ends it, or the pieces would change
            // order.
            if (inNumericRun)
                pieces.push_back(numeric);
            inNumericRun = false;
            pieces.push_back(part);
        }
        // Tested after the piece is handled, so the text behind the last dot is included and a
        // name without dots still yields one piece.
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // A name that ends in digits, such as "Notes.1.2", leaves its number pending when the loop
    // stops.
    if (inNumericRun)
        pieces.push_back(numeric);
    std::string title;
    for (size_t i = 0; i < pieces.size(); ++i)
        title += (i ? " " : "") + pieces[i];
    return KTStringForSystemText(title);
}

//==============================================================================
// Playback start on the render thread

//==============================================================================
// Help, tutorial and slide-show windows

KTFilePath* QVHarmovaApplication::getTutorialRootPathForTitle(KTString* title)
{
    // Compares the title with the folder's last path component, exactly as listed; a null title
    // skips the loop and gives null.
    KTList* roots = getTutorialsRootFilePaths();
    for (int i = 0; title && roots && i < roots->getCount(); ++i) {
        auto* root = static_cast<KTFilePath*>(roots->getObjectAtIndex(i));
        if (KTString* name = root->getLastPathComponent(); name && name->isEqualTo(title))
            return root;
    }
    return nullptr;
}

void QVHarmovaApplication::openTutorial(KTFilePath* root)
{
    KTFilePath* page = root ? getHelpFilePathForRootFilePath(root) : nullptr;
    if (!page)
        return;
    for (int i = 0; i < _tutorialWindows->getCount(); ++i) {
        auto* window = static_cast<QVOnlineHelp*>(_tutorialWindows->getObjectAtIndex(i));
        // Windows are compared by index page, not by tutorial folder, because the page is what is
        // stored in them below. Opening the same tutorial twice therefore brings its window
        // forward instead of making a second one.
        if (window->getRootFilePath() && window->getRootFilePath()->isEqualTo(page)) {
            window->orderWindowFront();
            return;
        }
    }
    KTRef<QVOnlineHelp> window = KTRef<QVOnlineHelp>::adopt(KTNewObject<QVOnlineHelp>());
    window->setRootFilePath(page);
    window->showWindowWithFrame(KTMakeRect(0, 0, 300, getHelpWindowHeight()));
    // The local reference ends with this method; the list is where the next call finds the window.
    _tutorialWindows->addObject(window.get());
}

void QVHarmovaApplication::openOnlineHelp() { openOnlineHelpWithWindowFrame(KTMakeRect(0, 0, 300, getHelpWindowHeight())); }

void QVHarmovaApplication::openOnlineHelpWithWindowFrame(_KTRect frame)
{
    QVOnlineHelp* help = QVOnlineHelp::getOnlineHelp();
    // Set on every opening, before the window is shown, so the page follows the current lookup.
    help->setRootFilePath(getOnlineHelpFilePath());
    help->showWindowWithFrame(frame);
}

void QVHarmovaApplication::openInitialOnlineHelp()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The page is checked first; a preference that is set has no effect without a help page to
    // show.
    if (hasOnlineHelp() && preferences && preferences->getBoolValueForKey(KTSTR("QVShowInitialOnlineHelp")))
        openOnlineHelp();
}

// Makes the viewer once and returns the same one afterwards, so its position in the slides carries
// over between openings. The folder is checked on every call, even when the viewer already exists.
QVPictureViewer* QVHarmovaApplication::makePictureViewer()
{
    KTFilePath* slides = getSlideShowDirectory();
    if (!slides)
        return nullptr;
    if (!_pictureViewer) {
        QVPictureViewer* viewer = KTNewObject<QVPictureViewer>();
        _pictureViewer = KTRef<KTObject>::adopt(viewer);
        // The window is made before it is sized and filled, and the images are loaded only in this
        // first pass.
        viewer->makeWindow();
        viewer->sizeToFit();
        viewer->takeImagesFromFilePath(slides);
    }
    return static_cast<QVPictureViewer*>(_pictureViewer.get());
}

bool QVHarmovaApplication::slideShowHasChapters()
{
    // Asking this question may itself build the viewer and load the slides.
    QVPictureViewer* viewer = makePictureViewer();
    return viewer && viewer->hasChapters();
}

void QVHarmovaApplication::openSlideShow(int chapter, bool advance)
{
    QVPictureViewer* viewer = makePictureViewer();
    if (!viewer)
        return;
    // A chapter of -1 keeps the current position. The jump comes before the step, so passing both
    // a chapter and advance would show the image after the chapter's first.
    if (chapter != -1)
        viewer->showFirstImageOfChapter(chapter);
    if (advance)
        viewer->showNextImage();
    viewer->runModal();
}

bool QVHarmovaApplication::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTKeyDownEvent) {
        const unsigned short key = event->getKeyTitleCharacter();
        // Keys 1 to 9 become chapters 0 to 8, so "3" opens chapter 2. Without a slides folder, or
        // with slides that have no chapters, the digit goes on to the base class as an ordinary
        // key.
        if (key >= '1' && key <= '9' && getSlideShowDirectory()) {
            if (slideShowHasChapters()) {
                openSlideShow(key - '1', false);
                return true;
            }
        } else if (key == '\t') {
            // Tab names no chapter and moves on by one image from where the viewer stands.
            openSlideShow(-1, true);
            return true;
        }
    }
    return KTApplication::handleEvent(event);
}
