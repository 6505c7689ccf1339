// The sound-file browser and its cell with the play button.
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <string>
#include <unordered_map>

// Shows files in a browser and gives each sound file a play button that previews it while the
// mouse is held down. The browser draws its rows with one shared cell, which willDrawItem loads
// with the row's path before it is drawn. The cell looks up whether that path is a sound file in a
// process-wide cache and, if so, keeps space for the button. A press in the play area runs a
// tracking loop in handleEvent, which posts a play request at the start and a stop request at the
// end; the playing itself is left to whoever observes these.
KT_IMPLEMENT_CLASS(KTSoundFileBrowser, KTBrowser)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTSoundFileBrowserDataField, KTBrowserDataField, KTSoundFileBrowserDataField::setUpClassDescription)

namespace {

constexpr float kMaxButtonHeight = 18;
constexpr float kButtonExtraWidth = 9;
constexpr float kPlayAreaWidthPerHeight = 1.5f;
constexpr float kButtonArrowSize = 3;

// Every row asks on every redraw; deciding can mean opening the file.
std::unordered_map<std::string, bool>& soundFileAnswers()
{
    static std::unordered_map<std::string, bool> answers;
    return answers;
}

void postRequest(const char* name, KTObject* sender, KTDictionary* userInfo)
{
    // Coalescing goes by name and sender together, so the play and stop requests of one cell,
    // having different names, are not merged with each other.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), sender, userInfo,
        KTPostWhenIdle, KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
}

} // namespace

//==============================================================================
// The browser

KTControl* KTSoundFileBrowser::getDataPrototype()
{
    // Lives for the process; every column's table draws with it in turn.
    static KTSoundFileBrowserDataField* const prototype = KTNewObject<KTSoundFileBrowserDataField>();
    return prototype;
}

bool KTSoundFileBrowser::dataPrototypeTracksMouseDown() { return true; }

void KTSoundFileBrowser::willDrawItem(KTObject* item, KTControl* cell, KTBrowserColumn*)
{
    // The cell still holds the path of the row drawn before, so it has to be set for every item.
    // An item that is not a file path sets null, and the cell then draws without a button.
    if (auto* field = KTCast<KTSoundFileBrowserDataField>(cell))
        field->setFilePath(KTCast<KTFilePath>(item));
}

//==============================================================================
// The cell

void KTSoundFileBrowserDataField::setUpClassDescription(KTClassDescription* d)
{
    // Retained but not owned: this matches setFilePath and releaseObjects, which share the path by
    // reference count.
    KTRelationship* path = KT_RELATIONSHIP_MEMBER(d, KTSoundFileBrowserDataField, _filePath, "KTFilePath", false);
    path->setSourceOwnsDestination(false);
    path->setSourceRetainsDestination(true);
}

void KTSoundFileBrowserDataField::releaseObjects()
{
    KTReleaseAndClear(_filePath);
    KTBrowserDataField::releaseObjects();
}

void KTSoundFileBrowserDataField::setFilePath(KTFilePath* path) { KTAssign(_filePath, path); }

bool KTSoundFileBrowserDataField::fileIsSoundfile(KTFilePath* path)
{
    KTString* posix = path ? path->getPosixPath() : nullptr;
    if (!posix)
        return false;
    const std::string key = posix->getCString();
    auto& answers = soundFileAnswers();
    if (auto found = answers.find(key); found != answers.end())
        return found->second;
    // The directory test comes first, so a folder is never handed to KTSoundFile. The answer is
    // stored under the POSIX path, and later calls with that path return it without looking at the
    // file.
    const bool answer = !path->isDirectory() && KTSoundFile::fileIsSoundfile(path);
    answers.emplace(key, answer);
    return answer;
}

bool KTSoundFileBrowserDataField::isSoundfile() { return fileIsSoundfile(_filePath); }

_KTRect KTSoundFileBrowserDataField::getPlayButtonRect()
{
    const _KTRect bounds = getBounds();
    // For a cell 200 wide and 20 high at the origin, the button is 18 high and 27 wide, at x 172
    // and y 1.
    const float height = std::min(bounds.height, kMaxButtonHeight);
    const float width = height + kButtonExtraWidth;
    return KTMakeRect(bounds.x + bounds.width - 1 - width, bounds.y + 1, width, height);
}

_KTRect KTSoundFileBrowserDataField::getPlayArea()
{
    const _KTRect bounds = getBounds();
    // The area that reacts to the mouse takes the full cell height and reaches the right edge: in
    // a 200 by 20 cell it runs from x 170 to 200, around the button.
    const float width = kPlayAreaWidthPerHeight * bounds.height;
    return KTMakeRect(bounds.x + bounds.width - width, bounds.y, width, bounds.height);
}

void KTSoundFileBrowserDataField::drawPlayButton(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!context || !appearance)
        return;
    const _KTRect button = getPlayButtonRect();
    appearance->drawControlBackground(context, KTControlTypePushButton, button, 5, 0, true, _pressed, false);
    context->setColor(appearance->getBlackColor());
    KTAppearance::_drawArrow(context, KTEdgeRight, KTMakePoint(button.x + button.width / 2 - 2, button.height / 2), kButtonArrowSize);
}

float KTSoundFileBrowserDataField::getMargin() { return 1; }

void KTSoundFileBrowserDataField::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context || !isSoundfile()) {
        KTBrowserDataField::drawRect(rect);
        return;
    }
    const _KTRect bounds = getBounds();
    const _KTRect button = getPlayButtonRect();
    context->saveState();
    // Keeps the file name from running under the button. The width is held at 0 for a column
    // narrower than the button, where the difference would be negative.
    context->addClipRect(KTMakeRect(bounds.x, bounds.y, std::max(0.0f, bounds.width - button.width), bounds.height));
    KTBrowserDataField::drawRect(rect);
    // The clip must be lifted before the button is drawn, since the button lies almost wholly
    // outside it.
    context->restoreState();
    drawPlayButton(rect);
}

bool KTSoundFileBrowserDataField::handleEvent(KTEvent* event)
{
    // isSoundfile is asked last because it may have to open the file. Events turned away here go
    // straight to KTResponder, past any handling in KTBrowserDataField.
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton
        || !KTPointInRect(transformPointFromScreen(event->getMouseLocation()), getPlayArea()) || !isSoundfile())
        return KTResponder::handleEvent(event);
    // The cell may be a temporary copy that its table lets go of during the press.
    KTRef<KTSoundFileBrowserDataField> keep = KTRef<KTSoundFileBrowserDataField>::retain(this);
    _pressed = true;
    setNeedsDisplay();
    // The path cannot be null here, since isSoundfile answers false without one; a null would be
    // taken for the end of the argument list.
    postRequest("KTSoundFileBrowserRequestsPlayNotification", this, KTDictionary::createWithObjectsAndKeys(_filePath, KTSTR("path"), nullptr));
    for (KTEvent* next = getNextEvent(); next; next = getNextEvent()) {
        // The preview goes on outside the button; only its look follows the pointer.
        _pressed = KTPointInRect(transformPointFromScreen(next->getMouseLocation()), getPlayArea());
        setNeedsDisplay();
        if (next->getEventType() == KTMouseUpEvent)
            break;
    }
    // Reached after the mouse button is released and also when getNextEvent returns null, so each
    // play request is followed by a stop request from the same sender.
    postRequest("KTSoundFileBrowserRequestsStopNotification", this, nullptr);
    _pressed = false;
    setNeedsDisplay();
    return true;
}
