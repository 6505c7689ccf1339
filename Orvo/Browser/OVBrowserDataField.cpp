// A row of the sound-bank browser: waveform overview, play button, folder
// arrow and the section marking of bank folders.
#include "Orvo/Browser/OVBrowserDataField.h"

#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Orvo/Editor/OVAppearance.h"

#include <algorithm>
#include <string>
#include <unordered_map>

// Draws one browser row in one of three looks: sound file, plain leaf or folder. Control starts in
// setFilePath, which hands the path to the waveform overview, colours it by the selection state
// and works out whether the folder stands for a section. isSoundfile reads that section flag, and
// drawRect follows its answer. The rows share one static table of section answers, keyed by path.
// Several methods allow for a missing overview, since decoding can leave none.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVBrowserDataField, KTSoundFileBrowserDataField, OVBrowserDataField::setUpClassDescription)

namespace {

constexpr float kPlayingDiscRadius = 6;
constexpr float kPlayArrowSize = 5;
constexpr float kFolderArrowReach = 4;

// Whether a folder reflects sections, by POSIX path: asked on every redraw of
// every folder row, and answering may mean reading a property list.
std::unordered_map<std::string, bool>& sectionAnswers()
{
    // Entries are added by directoryReflectsSections and not dropped, so an "Info.plist" edited
    // while the program runs does not change an answer already given.
    static std::unordered_map<std::string, bool> answers;
    return answers;
}

// A number counts by value; a string when it begins with "Y" or "1".
bool sectionMarkingOfValue(KTObject* value)
{
    if (auto* number = KTCast<KTNumber>(value))
        return number->getBoolValue();
    if (auto* text = KTCast<KTString>(value))
        return text->hasPrefix(KTSTR("Y")) || text->hasPrefix(KTSTR("1"));
    // Other kinds of value count as "no". They still end the search in directoryReflectsSections,
    // because a marking was found.
    return false;
}

} // namespace

void OVBrowserDataField::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, OVBrowserDataField, _overView, "QVSoundFileOverView", false);
}

void OVBrowserDataField::initObject()
{
    KTSoundFileBrowserDataField::initObject();
    _overView = KTNewObject<QVSoundFileOverView>();
    // A provisional size: drawRect fits the overview to the row each time it draws a sound file.
    _overView->setFrame(KTMakeRect(0, 0, 100, 15));
    setupOverview();
    addSubview(_overView);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void OVBrowserDataField::releaseObjects()
{
    // Unregistering comes first, so no appearance change reaches a row whose overview is already
    // released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_overView);
    KTSoundFileBrowserDataField::releaseObjects();
}

void OVBrowserDataField::encodeWithCoder(KTCoder* coder)
{
    KTSoundFileBrowserDataField::encodeWithCoder(coder);
    // The overview follows the base class's data, and initWithCoder has to read in the same order.
    coder->encodeObject(_overView);
}

void OVBrowserDataField::initWithCoder(KTCoder* coder)
{
    KTSoundFileBrowserDataField::initWithCoder(coder);
    KTObject* decoded = coder->decodeObject();
    KTReleaseAndClear(_overView);
    // An object of another class becomes null here. The retain below balances the release in
    // releaseObjects.
    _overView = KTCast<QVSoundFileOverView>(decoded);
    if (_overView)
        _overView->retain();
}

void OVBrowserDataField::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTSTR("KTAppearanceChangedNotification"))) {
        // setupOverview puts the unselected colours back, so takeWaveColors has to follow it for a
        // selected row.
        setupOverview();
        takeWaveColors();
        return;
    }
    KTSoundFileBrowserDataField::handleNotification(notification);
}

void OVBrowserDataField::setupOverview()
{
    if (!_overView)
        return;
    _overView->setDrawsBackground(false);
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    if (KTColor* cursor = current ? current->getSelectedTextBackgroundColor(KTControlTypeDataField, true) : nullptr)
        _overView->setCursorColor(cursor);
    _overView->setDisplayMode(QVSoundFileOverViewDisplayModeWaveform);
    // The later call decides, so the overview leaves this method in split mode.
    _overView->setDisplayMode(QVSoundFileOverViewDisplayModeSplitWaveform);
    _overView->setAsyncLoadingEnabled(false);
    // A theme without the instrument's colours leaves the overview's own.
    OVAppearance* appearance = OVAppearance::si();
    if (KTColor* fill = appearance ? appearance->getWaveFillColor() : nullptr) {
        _overView->setWaveformOverViewColor(fill);
        _overView->setWaveformSplitFrontColor(fill);
        _overView->setForegroundColor(fill);
    }
    if (KTColor* grid = appearance ? appearance->getGreenGridColor() : nullptr) {
        _overView->setWaveformSplitBackColor(grid);
        _overView->setStaffColor(grid);
        _overView->setBarlineColor(grid);
    }
    _overView->setPixelsPerThird(2);
}

void OVBrowserDataField::takeWaveColors()
{
    OVAppearance* appearance = OVAppearance::si();
    if (!appearance || !_overView)
        return;
    KTColor* color = _selected ? appearance->getSelectedWaveFillColor() : appearance->getWaveFillColor();
    if (!color)
        return;
    // Just these two colours follow the selection; the foreground colour stays as setupOverview
    // set it.
    _overView->setWaveformOverViewColor(color);
    _overView->setWaveformSplitFrontColor(color);
}

void OVBrowserDataField::setDisplayMode(int mode)
{
    if (!_overView)
        return;
    if (mode == 1 || mode == 2) {
        if (!_overView->getSuperview())
            addSubview(_overView);
        // Setup ends in split mode with the unselected wave colours, so the wanted mode is set
        // after it. The selection's colour returns with the next setFilePath.
        setupOverview();
        _overView->setDisplayMode(mode == 1 ? QVSoundFileOverViewDisplayModeWaveform : QVSoundFileOverViewDisplayModeSplitWaveform);
    } else if (mode == 0 && _overView->getSuperview()) {
        _overView->removeFromSuperview();
    }
}

void OVBrowserDataField::setFilePath(KTFilePath* path)
{
    KTSoundFileBrowserDataField::setFilePath(path);
    if (_overView) {
        // Asks about the path itself, because isSoundfile would still use the previous row's
        // section flag. A null path clears the overview, so a folder does not keep the waveform of
        // the row before it.
        _overView->setSoundFilePath(fileIsSoundfile(path) ? path : nullptr);
        _overView->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(-1, 0), KTMakeFloatRange(-1, 0));
    }
    takeWaveColors();
    // The order saves work: the marking is remembered per path, while the folder listing is read
    // anew, so just folders marked as sections get listed. With "Strings" marked and holding the
    // folder "Low", "Strings" stays a plain folder and "Low", holding files alone, is a section.
    // This overwrites whatever setIsSectionDirectory set before.
    _sectionDirectory = path && path->isDirectory() && directoryReflectsSections(path) && directoryRepresentsSection(path);
}

bool OVBrowserDataField::isSoundfile() { return KTSoundFileBrowserDataField::isSoundfile() || _sectionDirectory; }

_KTRect OVBrowserDataField::getPlayButtonRect()
{
    const _KTRect bounds = getBounds();
    // A row at x 0, 200 wide and 16 high, has its button from x 184 to 200.
    return KTMakeRect(bounds.x + bounds.width - bounds.height, bounds.y, bounds.height, bounds.height);
}

void OVBrowserDataField::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    const _KTRect bounds = getBounds();
    if (!context) {
        KTTableDataField::drawRect(rect);
        return;
    }
    if (isSoundfile()) {
        // The clip keeps title and waveform off the button. In a row 200 wide and 16 high the area
        // is 184 wide and the waveform gets 164 of it, starting at 20. The lower bound of 0 covers
        // rows narrower than they are high.
        const _KTRect area = KTMakeRect(bounds.x, bounds.y, std::max(0.0f, bounds.width - getPlayButtonRect().width), bounds.height);
        context->saveState();
        context->addClipRect(area);
        if (_overView)
            _overView->setFrame(KTMakeRect(area.x + kTitleWidth, area.y, std::max(0.0f, area.width - kTitleWidth), area.height));
        // Calls KTBrowserDataField's drawing directly, passing over that of
        // KTSoundFileBrowserDataField; the button is drawn separately below.
        KTBrowserDataField::drawRect(rect);
        context->restoreState();
        // Must come after restoreState, because the button lies outside the clipped area.
        drawPlayButton(rect);
        return;
    }
    // Tested after isSoundfile, so that a section folder has already been drawn as a sound file.
    if (isLeaf()) {
        KTTableDataField::drawRect(rect);
        return;
    }
    context->saveState();
    context->addClipRect(KTMakeRect(bounds.x, bounds.y, std::max(0.0f, bounds.width - bounds.height), bounds.height));
    drawFolderTitle();
    context->restoreState();
    // Adding 0.5 and cutting the fraction rounds to a whole coordinate: a row at x 0, 200 wide and
    // 16 high, gives 191.5 and so 191.
    const float cx = float(int(bounds.x + bounds.width - 1 - bounds.height / 2 + 0.5f));
    const float cy = float(int(bounds.height / 2 + 0.5f));
    context->setLineWidth(2);
    context->openPath();
    // An open angle pointing right: around (191, 8) it runs from (191, 12) through (195, 8) to
    // (191, 4).
    context->moveTo(cx, cy + kFolderArrowReach);
    context->lineTo(cx + kFolderArrowReach, cy);
    context->lineTo(cx, cy - kFolderArrowReach);
    context->strokeCurrentPath();
}

void OVBrowserDataField::drawFolderTitle()
{
    KTGraphicsContext* context = getGraphicsContext();
    KTFont* font = getUsedFont();
    KTString* title = getTitle();
    if (!context || !font || !title)
        return;
    const _KTRect bounds = getBounds();
    const float margin = getMargin();
    // A first column scrolled partly out of the browser keeps its arrow in
    // view: the name moves right with the row's visible part, or only the
    // arrow and the highlight would show.
    const float left = bounds.x + std::clamp(_hiddenLeftWidth, 0.0f, bounds.width);
    // With x 0, width 200, height 16, margin 2 and 30 hidden, the name starts at 32 and has 150
    // left before the arrow's square.
    const float room = bounds.x + bounds.width - bounds.height - margin - (left + margin);
    context->setFont(font);
    KTString* shown = title;
    // Each pass crops the full title again, one character shorter, so the ellipsis is not itself
    // cropped. Titles of up to three characters are never shortened, and a name still too wide at
    // length 3 is cut by the clip set in drawRect.
    for (int length = title->getLength() - 1; length >= 3 && font->getSizeOfString(shown).width > room; --length)
        shown = title->getCroppedString(KTTextCroppingTail, length);
    context->drawString(shown, left + margin, bounds.y + KTTableCellTextTop(font, bounds.height, margin) + font->getAscender());
}

void OVBrowserDataField::drawPlayButton(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    const _KTPoint centre = KTMakePoint(bounds.x + bounds.width - 1 - bounds.height / 2, bounds.height / 2);
    if (_playing) {
        // The disc uses the context's current colour. The arrow then takes the wave colour of the
        // opposite selection state, the reverse of the choice in takeWaveColors, to stand out on
        // the disc.
        context->fillCircle(KTMakePoint(centre.x + 1, centre.y), kPlayingDiscRadius);
        if (OVAppearance* appearance = OVAppearance::si())
            if (KTColor* color = _selected ? appearance->getWaveFillColor() : appearance->getSelectedWaveFillColor())
                context->setColor(color);
    }
    KTAppearance::_drawArrow(context, KTEdgeRight, centre, kPlayArrowSize);
}

//==============================================================================
// Sections

KTDictionary* OVBrowserDataField::getInfoPlistForFilePath(KTFilePath* path)
{
    KTFilePath* info = path ? path->getSubpath(KTSTR("Info.plist")) : nullptr;
    if (!info || !info->isFile())
        return nullptr;
    KTDictionary* dictionary = nullptr;
    // A damaged file counts as none: the folder is then no section.
    KTCatchException([&] { dictionary = KTDictionary::createWithXMLData(KTData::createWithContentsOfFile(info)); });
    return dictionary;
}

bool OVBrowserDataField::directoryReflectsSections(KTFilePath* path)
{
    KTString* posix = path ? path->getPosixPath() : nullptr;
    if (!posix)
        return false;
    // Copied into a string of its own, so the table's key does not depend on the path object.
    const std::string key = posix->getCString();
    auto& answers = sectionAnswers();
    if (auto found = answers.find(key); found != answers.end())
        return found->second;
    bool answer = false;
    KTDictionary* info = getInfoPlistForFilePath(path);
    // A folder without a readable "Info.plist" and one whose file lacks the "section" key both
    // give null here and take the parent's answer.
    KTObject* marking = info ? info->getObjectForKey(KTSTR("section")) : nullptr;
    if (marking) {
        // The nearest marking wins: a folder marked 0 inside one marked 1 answers false, and its
        // parent is not asked.
        answer = sectionMarkingOfValue(marking);
    } else {
        KTFilePath* parent = path->getDirectory();
        KTString* parentPosix = parent ? parent->getPosixPath() : nullptr;
        // The root is its own parent in some path kinds: stop there.
        if (parentPosix && !parentPosix->isEqualTo(posix))
            answer = directoryReflectsSections(parent);
    }
    // Stored after the recursion, which may have grown the table and made the iterator from the
    // lookup invalid. The parents asked on the way up have entries of their own by now, so a
    // sibling folder's search stops at the shared parent.
    answers.emplace(key, answer);
    return answer;
}

bool OVBrowserDataField::directoryRepresentsSection(KTFilePath* path)
{
    if (!path || !path->isDirectory())
        return false;
    KTList* items = path->getDirectoryContent();
    // No listing at all means no section, unlike an empty listing, which passes the loop and gives
    // true.
    if (!items)
        return false;
    for (int i = 0; i < items->getCount(); ++i)
        if (auto* item = KTCast<KTFilePath>(items->getObjectAtIndex(i)); item && item->isDirectory())
            return false;
    return true;
}
