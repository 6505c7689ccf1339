// KTVectorAppearance: its attributes and their defaults, the bundle it reads
// and writes, and its fonts, colours and metrics. The drawing is in
// KTVectorAppearanceDrawing.cpp, the editor in KTVectorAppearanceEditor.cpp.
#include "KTUserInterface/Appearances/KTVectorAppearance.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTVectorAppearanceShared.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Files/PlatformFileOps.h"

#include <cmath>

// Keeps a theme as a set of archivable attributes. initObject fills in defaults, initWithFilePath
// decodes the Info.plist of a bundle into the same object, and writeToFile saves the attributes as
// such a bundle. Decoded values have to pass checkAttributes, because the getters hand them out
// without further tests. Colours and metrics come from the attributes or, for cases not handled
// here, from KTAppearance. Fonts and the window bitmap live in one KTVectorAppearanceShared for
// the process, whose bitmap is marked stale when a window attribute is set or a vector appearance
// is about to become current.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTVectorAppearance, KTAppearance, KTVectorAppearance::setUpClassDescription)

KTVectorAppearanceShared& KTVectorAppearanceShared::get()
{
    static KTVectorAppearanceShared shared;
    // What is kept from now on goes with the task's clean-up, also when an
    // earlier clean-up emptied the shared state while an appearance lived on.
    if (!shared.cleanUpRegistered) {
        // Set before registering and cleared by cleanUp, so one handler is registered per round of
        // use, however often get is called.
        shared.cleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(&KTVectorAppearanceShared::cleanUp, nullptr);
    }
    return shared;
}

// The call to get finds cleanUpRegistered still set and so does not register a second handler
// during the clean-up. Clearing the flag at the end lets the next use register again, and clearing
// the two other flags makes the texture and the bitmap be made anew instead of being taken for
// present.
void KTVectorAppearanceShared::cleanUp(void*)
{
    KTVectorAppearanceShared& shared = get();
    KTReleaseAndClear(shared.systemFont);
    KTReleaseAndClear(shared.userFont);
    KTReleaseAndClear(shared.texture);
    KTReleaseAndClear(shared.windowBitmap);
    shared.textureLookedUp = false;
    shared.windowBitmapValid = false;
    shared.cleanUpRegistered = false;
}

namespace {

// The format must hold exactly one %s. As this does not return, callers can go on below it as if
// their condition had been met.
[[noreturn]] void raiseAppearance(const char* format, const char* argument)
{
    KTException::raiseFormat(KTSTR("KTAppearanceException"), format, argument);
}

// Greys above 1 are kept as given (drawing clamps them), so a bundle's
// values survive a round trip.
KTColor* grey(float value, float alpha = 1)
{
    KTColor* color = KTNewObject<KTColor>();
    color->_setComponents(value, value, value, alpha);
    return color;
}

// A null colour ends the list, so leaving out c and d gives a gradient of two colours, as for the
// menu background. All positions are passed as 0. The caller owns the gradient, but not the
// colours it passed in.
template <class Gradient>
Gradient* gradient(KTColor* a, KTColor* b, KTColor* c = nullptr, KTColor* d = nullptr)
{
    auto* made = KTNewObject<Gradient>();
    made->initWithColorsAndPositions(a, 0, b, 0, c, 0, d, 0, static_cast<KTColor*>(nullptr), 0);
    return made;
}

// For colours that are only handed on to a gradient: the autorelease gives up this function's
// reference, so nothing has to be released after the gradient is made.
KTColor* once(float value) { return static_cast<KTColor*>(grey(value)->autorelease()); }

// The kinds of object an archived vector appearance may make: the appearance
// itself, its colours and gradients, and the plain values inside them.
KTList* allowedClassnames()
{
    // An attribute of a further class needs its name here too, besides its registration in
    // setUpClassDescription and its test in checkAttributes.
    KTList* names = KTList::createWithObjects(nullptr);
    for (const char* name : {"KTVectorAppearance", "KTColor", "KTColorGradient", "KTRadialColorGradient", "KTList", "KTNumber", "KTString"})
        names->addObject(KTString::createWithCString(name));
    return names;
}

// Walks up the superclasses, so an object of a derived class passes as well. Null is of no kind
// and gives false, which lets checkAttributes use this as its null test too.
bool isKind(KTObject* object, KTClassDescription* description)
{
    for (KTClassDescription* d = object ? object->getClassDescription() : nullptr; d; d = d->getSuperClassDescription())
        if (d == description)
            return true;
    return false;
}

// Decides whether writeToFile may replace what stands at a path. It takes a real folder, not a
// link to one, whose Info.plist can be read and has a string under "classname"; the name itself is
// not compared. A plist that raises while being read counts as no bundle, so in doubt the folder
// is kept.
bool isAppearanceBundle(KTFilePath* folder)
{
    if (!folder->isDirectory() || folder->isLink())
        return false;
    KTFilePath* info = folder->getSubpath(KTSTR("Info.plist"));
    KTDictionary* dictionary = nullptr;
    if (!info || !info->isFile() || KTCatchException([&] { dictionary = KTDictionary::createWithXMLFilePath(info); }))
        return false;
    return dictionary && KTCast<KTString>(dictionary->getObjectForKey(KTSTR("classname")));
}

std::string posixOf(KTFilePath* path)
{
    return KTSystemTextForString(path ? path->getPosixPath() : nullptr);
}

} // namespace

// Touching the shared state here registers its clean-up before any font or bitmap is put into it.
KTVectorAppearance::KTVectorAppearance() { KTVectorAppearanceShared::get(); }

// Registers the attributes under their member names, objects together with the class they should
// hold. A new object attribute also needs a default in initObject, an entry in releaseObjects and
// a row in checkAttributes; a new number needs its row in checkAttributes.
void KTVectorAppearance::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _title);
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _blackColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _whiteColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _lightGrayColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _darkGrayColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _shadowColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _controlGraveColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _controlBorderColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _disabledControlBorderColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _controlWidgetColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _disabledControlWidgetColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _textFieldBackgroundColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _scrollerBackgroundColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _menuSelectedTextBackgroundColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _selectedTextBackgroundColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _selectedTextColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _separatorBorderFillColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _graveBorderColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _graveTopBorderColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _buttonBackgroundColor, "KTColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _pressedButtonBackgroundColor, "KTColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _selectedButtonBackgroundColor, "KTColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _scrollerKnobBackgroundColor, "KTColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _menuBackgroundColor, "KTColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _ballFillColor, "KTRadialColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _disabledBallFillColor, "KTRadialColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _ballWidgetFillColor, "KTRadialColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _disabledBallWidgetFillColor, "KTRadialColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _radioButtonBackgroundColor, "KTRadialColorGradient");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _windowFillBorderColor, "KTColor");
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _windowFillCenterColor, "KTColor");
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _scrollerMargin);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _scrollerKnobMargin);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _innerShadowDepth);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _sliderLineThickness);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _separatorBorderRadius);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _roundedButtonBorderRadius);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _squareButtonBorderRadius);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _panelButtonBorderRadius);
    KT_ATTRIBUTE_MEMBER(d, KTVectorAppearance, _textFieldBorderRadius);
}

void KTVectorAppearance::initObject()
{
    KTAppearance::initObject();
    _title = KTString::createWithCString("Vector Default");
    // The members own their objects. What grey and gradient return is already owned, while objects
    // from the create methods, like this title and the window border colour below, need a retain
    // to match the release in releaseObjects.
    _title->retain();
    _blackColor = grey(0);
    _whiteColor = grey(1);
    _lightGrayColor = grey(0.9f);
    _darkGrayColor = grey(0.8f);
    _shadowColor = grey(0.9f);
    _controlGraveColor = grey(1);
    _controlBorderColor = grey(0.6f);
    _disabledControlBorderColor = grey(0.8f);
    _controlWidgetColor = grey(0.2f);
    _disabledControlWidgetColor = grey(0.8f);
    _textFieldBackgroundColor = grey(1, 1);
    _scrollerBackgroundColor = grey(0.6f);
    _menuSelectedTextBackgroundColor = grey(0.6f);
    _selectedTextBackgroundColor = grey(0.666f);
    _selectedTextColor = grey(0);
    _separatorBorderFillColor = grey(1, 0.2f);
    _graveBorderColor = grey(0.7f);
    _graveTopBorderColor = grey(0.65f);
    _buttonBackgroundColor = gradient<KTColorGradient>(once(0.95f), once(1), once(0.9f), once(0.95f));
    _pressedButtonBackgroundColor = gradient<KTColorGradient>(once(1), once(1), once(0.95f), once(1));
    _selectedButtonBackgroundColor = gradient<KTColorGradient>(once(0.8f), once(0.9f), once(0.7f), once(0.8f));
    _scrollerKnobBackgroundColor = gradient<KTColorGradient>(once(0.9f), once(1), once(0.9f), once(0.95f));
    _menuBackgroundColor = gradient<KTColorGradient>(once(0.92f), once(1));
    // The 1.2 is deliberately above white: grey keeps it as it is, and it is limited only when
    // drawn.
    _ballFillColor = gradient<KTRadialColorGradient>(once(1.2f), once(0.9f), once(0.85f), once(1));
    _disabledBallFillColor = gradient<KTRadialColorGradient>(once(1.2f), once(0.9f), once(0.9f), once(1));
    // Uses the widget colours set above, so these two gradients have to be made after them.
    _ballWidgetFillColor = gradient<KTRadialColorGradient>(once(1), _controlWidgetColor, _controlWidgetColor, once(1));
    _disabledBallWidgetFillColor =
        gradient<KTRadialColorGradient>(once(1), _disabledControlWidgetColor, _disabledControlWidgetColor, once(1));
    _radioButtonBackgroundColor = gradient<KTRadialColorGradient>(once(0.8f), once(1), once(1), once(0.9f));
    _windowFillBorderColor = KTColor::createWithRGBValues(0.9f, 0.9f, 0.925f);
    _windowFillBorderColor->retain();
    _windowFillCenterColor = grey(1);
}

void KTVectorAppearance::releaseObjects()
{
    // Each member is addressed as a KTObject pointer so that one loop can release them all. This
    // relies on KTObject being the first base of every class listed. A member left out here would
    // leak its object.
    KTObject** members[] = {(KTObject**)&_title, (KTObject**)&_blackColor, (KTObject**)&_whiteColor, (KTObject**)&_lightGrayColor,
        (KTObject**)&_darkGrayColor, (KTObject**)&_shadowColor, (KTObject**)&_controlGraveColor, (KTObject**)&_controlBorderColor,
        (KTObject**)&_disabledControlBorderColor, (KTObject**)&_controlWidgetColor, (KTObject**)&_disabledControlWidgetColor,
        (KTObject**)&_textFieldBackgroundColor, (KTObject**)&_scrollerBackgroundColor, (KTObject**)&_menuSelectedTextBackgroundColor,
        (KTObject**)&_selectedTextBackgroundColor, (KTObject**)&_selectedTextColor, (KTObject**)&_separatorBorderFillColor,
        (KTObject**)&_graveBorderColor, (KTObject**)&_graveTopBorderColor, (KTObject**)&_buttonBackgroundColor,
        (KTObject**)&_pressedButtonBackgroundColor, (KTObject**)&_selectedButtonBackgroundColor,
        (KTObject**)&_scrollerKnobBackgroundColor, (KTObject**)&_menuBackgroundColor, (KTObject**)&_ballFillColor,
        (KTObject**)&_disabledBallFillColor, (KTObject**)&_ballWidgetFillColor, (KTObject**)&_disabledBallWidgetFillColor,
        (KTObject**)&_radioButtonBackgroundColor, (KTObject**)&_windowFillBorderColor, (KTObject**)&_windowFillCenterColor};
    // Each pointer is also set to null, so nothing dangles while the inherited part is being
    // released.
    for (KTObject** member : members)
        KTReleaseAndClear(*member);
    KTAppearance::releaseObjects();
}

//==============================================================================
// The bundle

void KTVectorAppearance::initWithFilePath(KTFilePath* infoPlist)
{
    KTDictionary* info = infoPlist ? KTDictionary::createWithXMLFilePath(infoPlist) : nullptr;
    if (!info)
        raiseAppearance("%s cannot be read.", posixOf(infoPlist).c_str());
    KTObject* data = info->getObjectForKey(KTSTR("data"));
    // A bundle without data is accepted, and the attributes keep the values they had before the
    // call.
    if (!data)
        return;
    if (!isKind(data, KTData::getClassDescriptionOfClass()))
        raiseAppearance("%s: \"data\" is not data.", posixOf(infoPlist).c_str());
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // As delegate, this object is offered each dictionary before an object is made for it, which
    // is how the archived attributes land here and not in a second appearance. The list of class
    // names limits what else the data can create.
    unarchiver->setKeyValueUnarchiverDelegate(this);
    unarchiver->setAllowedClassnames(allowedClassnames());
    KTObject* root = unarchiver->getRootObjectForData(static_cast<KTData*>(data));
    unarchiver->setKeyValueUnarchiverDelegate(nullptr);
    // Any other root means that the data did not describe this appearance. Decoding writes
    // straight into this object, so when this or the check below raises, attributes may already
    // have changed and the object should not be used further.
    if (root != this)
        raiseAppearance("%s: the appearance data cannot be decoded.", posixOf(infoPlist).c_str());
    checkAttributes();
}

// Every object attribute must hold the kind of object the drawing takes it
// for, and every number must be finite: an archive is free to name anything.
void KTVectorAppearance::checkAttributes()
{
    KTClassDescription* color = KTColor::getClassDescriptionOfClass();
    KTClassDescription* linear = KTColorGradient::getClassDescriptionOfClass();
    KTClassDescription* radial = KTRadialColorGradient::getClassDescriptionOfClass();
    const struct {
        KTObject* value;
        KTClassDescription* kind;
        const char* key;
    } objects[] = {{_blackColor, color, "blackColor"}, {_whiteColor, color, "whiteColor"}, {_lightGrayColor, color, "lightGrayColor"},
        {_darkGrayColor, color, "darkGrayColor"}, {_shadowColor, color, "shadowColor"}, {_controlGraveColor, color, "controlGraveColor"},
        {_controlBorderColor, color, "controlBorderColor"}, {_disabledControlBorderColor, color, "disabledControlBorderColor"},
        {_controlWidgetColor, color, "controlWidgetColor"}, {_disabledControlWidgetColor, color, "disabledControlWidgetColor"},
        {_textFieldBackgroundColor, color, "textFieldBackgroundColor"}, {_scrollerBackgroundColor, color, "scrollerBackgroundColor"},
        {_menuSelectedTextBackgroundColor, color, "menuSelectedTextBackgroundColor"},
        {_selectedTextBackgroundColor, color, "selectedTextBackgroundColor"}, {_selectedTextColor, color, "selectedTextColor"},
        {_separatorBorderFillColor, color, "separatorBorderFillColor"}, {_graveBorderColor, color, "graveBorderColor"},
        {_graveTopBorderColor, color, "graveTopBorderColor"}, {_buttonBackgroundColor, linear, "buttonBackgroundColor"},
        {_pressedButtonBackgroundColor, linear, "pressedButtonBackgroundColor"},
        {_selectedButtonBackgroundColor, linear, "selectedButtonBackgroundColor"},
        {_scrollerKnobBackgroundColor, linear, "scrollerKnobBackgroundColor"}, {_menuBackgroundColor, linear, "menuBackgroundColor"},
        {_ballFillColor, radial, "ballFillColor"}, {_disabledBallFillColor, radial, "disabledBallFillColor"},
        {_ballWidgetFillColor, radial, "ballWidgetFillColor"}, {_disabledBallWidgetFillColor, radial, "disabledBallWidgetFillColor"},
        {_radioButtonBackgroundColor, radial, "radioButtonBackgroundColor"}, {_windowFillBorderColor, color, "windowFillBorderColor"},
        {_windowFillCenterColor, color, "windowFillCenterColor"}};
    for (const auto& entry : objects) {
        // Null fails here too, so apart from the title every object attribute must be present.
        // Since gradients derive from KTColor, one is accepted where a plain colour is expected,
        // but a plain colour does not pass for a gradient.
        if (!isKind(entry.value, entry.kind))
            raiseAppearance("The attribute %s does not hold a colour of its kind.", entry.key);
        if (entry.kind != color) {
            // The cast is made only after the kind was tested above, and it treats radial
            // gradients as KTColorGradient too. The stops are tested one by one because a list can
            // hold objects of any class.
            auto* g = static_cast<KTColorGradient*>(entry.value);
            KTList* colors = g->getColors();
            for (int i = 0; colors && i < colors->getCount(); ++i)
                if (!isKind(colors->getObjectAtIndex(i), color))
                    raiseAppearance("The gradient %s holds something that is not a colour.", entry.key);
        }
    }
    // The title may be null, in which case writeToFile leaves out the identifier and the title.
    if (_title && !isKind(_title, KTString::getClassDescriptionOfClass()))
        raiseAppearance("The attribute %s is not a string.", "title");
    const struct {
        float value;
        const char* key;
    } numbers[] = {{_scrollerMargin, "scrollerMargin"}, {_scrollerKnobMargin, "scrollerKnobMargin"},
        {_innerShadowDepth, "innerShadowDepth"}, {_sliderLineThickness, "sliderLineThickness"},
        {_separatorBorderRadius, "separatorBorderRadius"}, {_roundedButtonBorderRadius, "roundedButtonBorderRadius"},
        {_squareButtonBorderRadius, "squareButtonBorderRadius"}, {_panelButtonBorderRadius, "panelButtonBorderRadius"},
        {_textFieldBorderRadius, "textFieldBorderRadius"}};
    // A NaN or infinite margin would otherwise spread through the rectangles computed in
    // getControlContentRect. Only finiteness is tested, so negative values pass.
    for (const auto& entry : numbers)
        if (!std::isfinite(entry.value))
            raiseAppearance("The attribute %s is not a finite number.", entry.key);
}

// Answers this object for a dictionary whose "@isa" names its own class, so that initWithFilePath
// finds the root to be the appearance itself. For colours, gradients and anything without a class
// name it answers null and leaves the making to the unarchiver. A subclass is matched by its own
// name, as the class description is that of the actual object.
KTObject* KTVectorAppearance::keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver*, KTDictionary* dictionary)
{
    KTString* isa = dictionary ? KTCast<KTString>(dictionary->getObjectForKey(KTSTR("@isa"))) : nullptr;
    KTString* own = getClassDescription()->getClassname();
    return isa && own && isa->isEqualTo(own) ? this : nullptr;
}

void KTVectorAppearance::writeToFile(KTFilePath* folder)
{
    const std::string target = posixOf(folder);
    if (target.empty())
        raiseAppearance("%s is not a place for an appearance.", target.c_str());
    // Links are asked for separately, because one whose target is gone need be neither a folder
    // nor a file and would still occupy the path.
    const bool replacing = folder->isDirectory() || folder->isFile() || folder->isLink();
    // Deleting whatever stands at the chosen path would lose a document or a
    // whole folder picked by mistake in the save panel: only an earlier
    // appearance bundle is replaced.
    if (replacing && !isAppearanceBundle(folder))
        raiseAppearance("%s is not an appearance bundle; it is left as it is.", target.c_str());

    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(this);
    KTString* title = getTitle();
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(getClassDescription()->getClassname(), KTSTR("classname"));
    if (title) {
        // The title stands under both keys because getIdentifier answers the title as well.
        info->setObjectForKey(title, KTSTR("identifier"));
        info->setObjectForKey(title, KTSTR("title"));
    }
    if (data)
        info->setObjectForKey(data, KTSTR("data"));
    KTData* xml = info->getXMLData();

    // The new bundle is complete under a free name beside the target before
    // it takes the target's place.
    KTFilePath* fresh = folder->getAlternateFilePath(0, true);
    const std::string freshPath = posixOf(fresh);
    if (freshPath.empty() || Platform::createDirectory(freshPath) != 0)
        raiseAppearance("%s cannot be written.", target.c_str());
    KTFilePath* freshInfo = fresh->getSubpath(KTSTR("Info.plist"));
    // Missing data or XML is noticed only here, after the folder was made, so that every failure
    // of this step passes through the same removal of the unfinished folder.
    if (!xml || !data || !freshInfo || !xml->writeToFile(freshInfo, true)) {
        Platform::removeTree(freshPath);
        raiseAppearance("%s cannot be written.", target.c_str());
    }
    std::string old;
    if (replacing) {
        // The old bundle is moved aside and not deleted, so it can be put back if the next rename
        // fails. Asking for a free name only now, with the new folder already in place, keeps the
        // two names apart.
        old = posixOf(folder->getAlternateFilePath(0, true));
        if (old.empty() || Platform::renameEntry(target, old) != 0) {
            Platform::removeTree(freshPath);
            raiseAppearance("%s cannot be replaced.", target.c_str());
        }
    }
    // With target T, new folder F and old bundle O, the steps are T to O, F to T, then O deleted.
    // Until the second rename succeeds the old bundle still exists, and a failure moves it back to
    // T and removes F before raising.
    if (Platform::renameEntry(freshPath, target) != 0) {
        if (!old.empty())
            Platform::renameEntry(old, target);
        Platform::removeTree(freshPath);
        raiseAppearance("%s cannot be written.", target.c_str());
    }
    // Runs only once the new bundle stands at the target. The result is not looked at, so a
    // leftover old folder does not turn a finished save into a failure.
    if (!old.empty())
        Platform::removeTree(old);
}

KTColor* KTVectorAppearance::getColorWithName(KTString*) { return getWhiteColor(); }

void KTVectorAppearance::_setValueForKeyDirectly(KTObject* value, KTString* key, char inverse)
{
    KTAppearance::_setValueForKeyDirectly(value, key, inverse);
    // The prefix covers windowFillBorderColor and windowFillCenterColor. A new attribute that
    // affects the window bitmap needs a key starting with "window", or the bitmap would go on
    // showing the old value.
    if (key && key->hasPrefix(KTSTR("window")))
        KTVectorAppearanceShared::get().windowBitmapValid = false;
    // Waiting for idle time and merging by name turns a series of changes, such as dragging in a
    // colour picker, into one notification.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceChangedNotification"), this, nullptr,
        KTPostWhenIdle, KTNotificationCoalescingOnName);
}

void KTVectorAppearance::willBecomeCurrentAppearance()
{
    // The bitmap is shared by all vector appearances and may show the colours of the one that was
    // current before.
    KTVectorAppearanceShared::get().windowBitmapValid = false;
    KTAppearance::willBecomeCurrentAppearance();
}

bool KTVectorAppearance::_isWindowBitmapValid() { return KTVectorAppearanceShared::get().windowBitmapValid; }

void KTVectorAppearance::runEditor()
{
    KTRef<KTVectorAppearanceEditor> editor = KTRef<KTVectorAppearanceEditor>::adopt(KTNewObject<KTVectorAppearanceEditor>());
    // The loaded view and its controls hold the editor: closing lets them go
    // whether or not the run got through.
    KTException* failure = KTCatchException([&] { editor->runWithAppearance(this); });
    // Closing comes before the failure is raised again, so the caller still learns of it, but with
    // the editor already taken down.
    editor->close();
    if (failure)
        failure->raise();
}

//==============================================================================
// Identity and fonts

KTString* KTVectorAppearance::getTitle() { return _title; }
KTString* KTVectorAppearance::getIdentifier() { return _title; }

KTFont* KTVectorAppearance::getSystemFont()
{
    // The font is kept for the process and shared by all vector appearances. If the family is not
    // found the member stays null, and the next call looks it up again.
    KTVectorAppearanceShared& shared = KTVectorAppearanceShared::get();
    if (!shared.systemFont)
        KTAssign(shared.systemFont, KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Lucida Grande"), 0, 11));
    return shared.systemFont;
}

KTFont* KTVectorAppearance::getUserFont()
{
    KTVectorAppearanceShared& shared = KTVectorAppearanceShared::get();
    if (!shared.userFont)
        KTAssign(shared.userFont, KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 11));
    return shared.userFont;
}

// Derived from the system font of the current appearance, which need not be this one, so the small
// text matches whatever theme is in use. This object's own font is used only when no appearance is
// current.
KTFont* KTVectorAppearance::getSmallSystemFont()
{
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    KTFont* font = current ? current->getSystemFont() : getSystemFont();
    return font ? font->getFontOfHeight(10) : nullptr;
}

KTFont* KTVectorAppearance::getLargeFont()
{
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    KTFont* font = current ? current->getSystemFont() : getSystemFont();
    // Each step can answer null, for a missing font, size or bold style, and the result is then
    // null and not a font of another look.
    font = font ? font->getFontOfHeight(18) : nullptr;
    return font ? font->getFontByAddingFontStyle(KTFontStyleBold) : nullptr;
}

//==============================================================================
// Colours and metrics

KTColor* KTVectorAppearance::getBlackColor() { return _blackColor; }
KTColor* KTVectorAppearance::getWhiteColor() { return _whiteColor; }
KTColor* KTVectorAppearance::getDarkGrayColor() { return _darkGrayColor; }
KTColor* KTVectorAppearance::getLightGrayColor() { return _lightGrayColor; }
KTColor* KTVectorAppearance::getSelectedTextBackgroundColor(KTControlType, char) { return _selectedTextBackgroundColor; }
KTColor* KTVectorAppearance::getSelectedTextColor(KTControlType, char) { return _selectedTextColor; }
KTColor* KTVectorAppearance::getMenuSelectedTextBackgroundColor() { return _menuSelectedTextBackgroundColor; }

KTColor* KTVectorAppearance::getControlKnobColor(KTControlType type, char enabled, char pressed)
{
    // These two types get the same gradient whether enabled or pressed, so their bars do not
    // change with the state.
    if (type == KTControlTypeProgressBar || type == KTControlTypeVolumeSlider)
        return _buttonBackgroundColor;
    return KTAppearance::getControlKnobColor(type, enabled, pressed);
}

KTColor* KTVectorAppearance::getControlBackgroundColor(KTControlType type, char enabled, char pressed)
{
    if (type == KTControlTypeProgressBar)
        return _menuBackgroundColor;
    return KTAppearance::getControlBackgroundColor(type, enabled, pressed);
}

KTColor* KTVectorAppearance::getClipViewBackgroundColor() { return nullptr; }

bool KTVectorAppearance::isControlBackgroundOpaque(KTControlType type, _KTRect rect)
{
    // A progress bar counts as opaque whatever its rectangle, which fits the menu gradient that
    // getControlBackgroundColor gives it.
    return type == KTControlTypeProgressBar || KTAppearance::isControlBackgroundOpaque(type, rect);
}

bool KTVectorAppearance::wantsWindowShadows() { return true; }
bool KTVectorAppearance::suggestsWindowBackgroundCaching() { return true; }
float KTVectorAppearance::getBorderWidthForEmbeddedScollers() { return 1; }
_KTSize KTVectorAppearance::getPressedButtonTextOffset() { return KTMakeSize(0, 0); }

_KTRect KTVectorAppearance::getBoxDrawingRect(KTBorderStyle, _KTRect r, KTString* title)
{
    // Makes room above the box and keeps its far edge in place: y = 10 and height = 50 become y =
    // 5 and height = 55, both ending at 60. An empty title is treated like none.
    if (title && title->getLength() > 0)
        return KTMakeRect(r.x, r.y - 5, r.width, r.height + 5);
    return r;
}

_KTRect KTVectorAppearance::getControlDrawingRect(KTControlType type, _KTRect r)
{
    switch (type) {
    case KTControlTypeSlider:
        // One more than the control in both directions, with a height of at least 21: 12 gives 21,
        // 20 gives 21 and 30 gives 31.
        return KTMakeRect(r.x, r.y, r.width + 1, r.height < 20 ? 21 : r.height + 1);
    case KTControlTypePushButton:
    case KTControlTypeTextField:
    case 46:
        return KTMakeRect(r.x, r.y, r.width, r.height + 1);
    default:
        return KTAppearance::getControlDrawingRect(type, r);
    }
}

_KTRect KTVectorAppearance::getControlContentRect(KTControlType type, _KTRect r)
{
    switch (type) {
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton: {
        // The qualified call takes the inherited margin even if a subclass overrides it. With a
        // margin of 5, a button 100 wide keeps 100 - 10 - 4 = 86 for its content, starting 7 from
        // the left.
        const float m = KTAppearance::getHorizontalTextMargin();
        return KTMakeRect(r.x + m + 2, r.y + 2, r.width - 2 * m - 4, r.height - 4);
    }
    case KTControlTypeScroller:
        // A scroller without a stated direction is judged by its shape, and a square one counts as
        // vertical.
        return getControlContentRect(r.width > r.height ? KTControlTypeHorizontalScroller : KTControlTypeVerticalScroller, r);
    case KTControlTypeHorizontalScroller:
        // Leaves two squares of the scroller's height free at the far end and the margin at the
        // near one. For 200 by 15 with a margin of 2, the content runs from 2 to 170 and is 168
        // wide, with 30 left over. A scroller shorter than the two squares and the margin gives a
        // negative width, so callers have to allow for that.
        return KTMakeRect(r.x + _scrollerMargin, r.y, r.width - 2 * r.height - _scrollerMargin, r.height);
    case KTControlTypeVerticalScroller:
        // The same division turned by a right angle: the squares take their side from the width
        // and lie at the end with the larger y.
        return KTMakeRect(r.x, r.y + _scrollerMargin, r.width, r.height - 2 * r.width - _scrollerMargin);
    default:
        return KTAppearance::getControlContentRect(type, r);
    }
}
