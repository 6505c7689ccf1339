// Push, toggle, press-and-release, switch and radio buttons: clicks through
// the in-process queue, the type they draw as, object values, images by
// resource name that follow the appearance, and archives.
#include "KTButtonTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <gtest/gtest.h>

namespace {

// Records the kinds of values written, in order.
class TestRecordingCoder : public KTCoder {
    KT_DECLARE_CLASS(TestRecordingCoder)
public:
    // The calls below carry no keys, so only their order tells the fields apart. Answering true
    // lets the encoded object write in this way.
    bool supportsSerialEncoding() override { return true; }
    void encodeBool(bool) override { written.push_back("bool"); }
    void encodeChar(char) override { written.push_back("char"); }
    void encodeInt(int32_t) override { written.push_back("int"); }
    void encodeFloat(float) override { written.push_back("float"); }
    void encodeDouble(double) override { written.push_back("double"); }
    void encodeRect(_KTRect) override { written.push_back("rect"); }
    void encodeSize(_KTSize) override { written.push_back("size"); }
    void encodePoint(_KTPoint) override { written.push_back("point"); }
    // A null object is noted as "nil" and still added to the objects, so that list has one entry
    // per call and can be counted from its end. References are not added.
    void encodeObject(KTObject* object) override { written.push_back(object ? "object" : "nil"); objects.push_back(object); }
    void encodeObjectReference(KTObject*) override { written.push_back("reference"); }
    std::vector<std::string> written;
    // Bare pointers, valid only while the encoded object keeps its fields.
    std::vector<KTObject*> objects;
};
KT_IMPLEMENT_CLASS(TestRecordingCoder, KTCoder)

using ButtonTest = ControlTest;

TEST_F(ButtonTest, ClicksSendByTypeAndToggleOnlyWhenReleasedInside)
{
    // The type is a button type: 0 momentary, 1 toggle, 2 press-and-release. A press-and-release
    // button sends once at the press and once at the release, even outside, hence 2 actions in
    // both rows and a value that stays 0. A toggle released outside sends nothing and returns to
    // 0.
    struct Case {
        const char* name;
        bool isSwitch;
        int type;
        bool releasedInside;
        int actions;
        int valueAfter;
    } cases[] = {
        {"momentary inside", false, 0, true, 1, 0},
        {"momentary outside", false, 0, false, 0, 0},
        {"press and release inside", false, 2, true, 2, 0},
        {"press and release outside", false, 2, false, 2, 0},
        {"toggle inside", false, 1, true, 1, 1},
        {"toggle outside", false, 1, false, 0, 0},
        {"switch inside", true, 1, true, 1, 1},
        {"switch outside", true, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both arms of the conditional need one type, so the switch is retained again as a
        // KTButton. The temporary reference lives until the end of the statement, so the object is
        // held throughout.
        KTRef<KTButton> button = c.isSwitch ? KTRef<KTButton>::retain(make<KTSwitchButton>().get()) : make<KTButton>();
        // A switch is left as it is made, which proves that it toggles without being told to.
        if (!c.isSwitch)
            button->setButtonType(c.type);
        button->setActionName(testString("act"));
        button->setResponder(recorder.get());
        add(button.get(), KTMakeRect(10, 10, 80, 20));
        // The recorder belongs to the fixture and would otherwise carry counts from one row into
        // the next.
        recorder->received.clear();
        const _KTPoint inside = KTMakePoint(40, 10);
        // 150 is past the button's width of 80, yet at window x 160 it is still within the 200
        // wide content.
        const _KTPoint outside = KTMakePoint(150, 10);
        const _KTPoint last = c.releasedInside ? inside : outside;
        // The last move ends where the release happens, so the button has already seen the pointer
        // leave or stay when the release arrives.
        click(button.get(), inside, {inside, KTMakePoint(41, 11), last}, last);
        EXPECT_EQ(int(recorder->received.size()), c.actions) << c.name;
        EXPECT_EQ(button->getIntValue(), c.valueAfter) << c.name;
        EXPECT_EQ(button->getFloatValue(), float(c.valueAfter)) << c.name;
        EXPECT_FALSE(button->isPressed()) << c.name;
        // The button must have consumed every posted move and the release. A leftover would be
        // read by the next row's click.
        EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << c.name;
        // The next button takes the same frame, so this one must not stay there to receive its
        // clicks.
        button->removeFromSuperview();
    }
}

TEST_F(ButtonTest, LeavingAndReenteringFlipsTheShownValueEachTime)
{
    // The value starts at 0, shows 1 when pressed, 0 once the pointer is out at x 200, and 1 again
    // on return. The release keeps that 1.
    KTRef<KTButton> button = make<KTButton>();
    button->setButtonType(KTToggleButton);
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    // In, out, in again: the value at release is the one shown.
    click(button.get(), KTMakePoint(5, 5), {KTMakePoint(5, 5), KTMakePoint(200, 5), KTMakePoint(6, 6)}, KTMakePoint(6, 6));
    EXPECT_EQ(button->getIntValue(), 1);
}

TEST_F(ButtonTest, ADisabledButtonIgnoresClicksAndTypeOneThenZeroStopsToggling)
{
    KTRef<KTButton> button = make<KTButton>();
    button->setActionName(testString("act"));
    button->setResponder(recorder.get());
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    // Choosing the toggle type turns toggling on, and choosing momentary afterwards has to turn it
    // off again. The click below confirms it: one action is sent and the value stays 0.
    button->setButtonType(KTToggleButton);
    EXPECT_TRUE(button->togglesValueOnSendingAction());
    button->setButtonType(KTMomentaryButton);
    EXPECT_FALSE(button->togglesValueOnSendingAction());
    clickInside(button.get());
    EXPECT_EQ(button->getIntValue(), 0);
    EXPECT_EQ(recorder->received.size(), 1u);

    button->setEnabled(false);
    clickInside(button.get());
    // Still the one action from the click made while the button was enabled.
    EXPECT_EQ(recorder->received.size(), 1u);
}

TEST_F(ButtonTest, TheDrawnTypeAndFlagsReachTheAppearance)
{
    // Type 45 is drawn only when both conditions hold: the button is momentary and its action is
    // "performOK". Changing either one alone, as the other two rows do, gives the plain type 1.
    struct Case {
        const char* name;
        int buttonType;
        const char* action;
        int drawnType;
    } cases[] = {
        {"momentary OK", 0, "performOK", 45},
        {"toggle OK", 1, "performOK", 1},
        {"momentary other", 0, "cancel", 1},
    };
    for (const Case& c : cases) {
        KTRef<KTButton> button = make<KTButton>();
        button->setButtonType(c.buttonType);
        button->setActionName(testString(c.action));
        button->setTitle(testString("OK"));
        // The value reaches the appearance as the state, which is why state 1 is expected below.
        button->setIntValue(1);
        add(button.get(), KTMakeRect(10, 10, 80, 20));
        drawWindow();
        std::vector<TestDrawCall> backgrounds = appearance->callsOf("background");
        std::vector<TestDrawCall> texts = appearance->callsOf("text");
        // An assertion, not an expectation, because the checks after it read element 0.
        ASSERT_EQ(backgrounds.size(), 1u) << c.name;
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(backgrounds[0].type, c.drawnType) << c.name;
        // Neither the border style nor the text alignment was set, so 5 and 2 are what a new
        // button draws with.
        EXPECT_EQ(backgrounds[0].border, 5) << c.name;
        EXPECT_EQ(backgrounds[0].state, 1) << c.name;
        EXPECT_TRUE(backgrounds[0].enabled) << c.name;
        EXPECT_EQ(texts[0].type, c.drawnType) << c.name;
        EXPECT_EQ(texts[0].text, "OK") << c.name;
        EXPECT_EQ(texts[0].alignment, 2) << c.name;
        // Without an image the title gets the full width of the button.
        EXPECT_EQ(texts[0].rect.width, 80) << c.name;
        // Left in the window, this button would be drawn along with the next one and the counts of
        // 1 would fail.
        button->removeFromSuperview();
    }
}

TEST_F(ButtonTest, ANonBorderedButtonDrawsNoBackgroundAndItsColourOnlyAroundItsTitle)
{
    KTRef<KTButton> button = make<KTButton>();
    // Turning the border off drops the background request altogether for a push button. A switch
    // without a border still makes one, as the next test shows.
    button->setBordered(false);
    button->setTitle(testString("Go"));
    button->setForegroundColor(KTColor::createWithRGBValues(1, 0, 0));
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    drawWindow();
    EXPECT_TRUE(appearance->callsOf("background").empty());
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    EXPECT_TRUE(appearance->callsOf("text")[0].hadTextColor);
    // The colour is shared by the appearance, so it must be null again after the drawing, or later
    // titles would take it over.
    EXPECT_EQ(appearance->getControlTextColor(), nullptr);
}

TEST_F(ButtonTest, SwitchAndRadioButtonsDrawAsTheirOwnTypes)
{
    KTRef<KTSwitchButton> check = make<KTSwitchButton>();
    check->setTitle(testString("Loop"));
    check->setIntValue(1);
    check->setBordered(false);
    appearance->setImage("Ignored", 4, 4, 0xFF00FF00u);
    // An image replaces the title of a push button, but a switch ignores it: its text request is
    // still expected below.
    check->setImageName(testString("Ignored"));
    add(check.get(), KTMakeRect(10, 10, 80, 20));
    KTRef<KTRadioButton> radio = make<KTRadioButton>();
    radio->setTitle(testString("Mono"));
    // Set to differ from the 0 expected below: a radio button draws its title with alignment 0
    // whatever it was given.
    radio->setTextAlignment(1);
    radio->setEnabled(false);
    add(radio.get(), KTMakeRect(10, 40, 80, 20));
    drawWindow();
    std::vector<TestDrawCall> backgrounds = appearance->callsOf("background");
    std::vector<TestDrawCall> texts = appearance->callsOf("text");
    ASSERT_EQ(backgrounds.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    // The switch was added first and is drawn first, so index 0 is the switch (type 2) and index 1
    // the radio button (type 3).
    EXPECT_EQ(backgrounds[0].type, 2);
    EXPECT_EQ(backgrounds[0].border, 0);
    EXPECT_EQ(backgrounds[0].state, 1);
    EXPECT_EQ(texts[0].type, 2);
    EXPECT_EQ(texts[0].text, "Loop");
    EXPECT_EQ(texts[0].alignment, 0);
    EXPECT_EQ(backgrounds[1].type, 3);
    EXPECT_EQ(backgrounds[1].border, 0);
    EXPECT_FALSE(backgrounds[1].enabled);
    EXPECT_EQ(texts[1].type, 3);
    EXPECT_EQ(texts[1].alignment, 0);
    EXPECT_FALSE(texts[1].focused);
}

TEST_F(ButtonTest, ARadioButtonTogglesOnEveryClick)
{
    KTRef<KTRadioButton> radio = make<KTRadioButton>();
    add(radio.get(), KTMakeRect(10, 10, 80, 20));
    // The control type is 1 although the button is drawn as type 3: the two numbers are separate.
    EXPECT_EQ(radio->getControlType(), 1);
    clickInside(radio.get());
    EXPECT_EQ(radio->getIntValue(), 1);
    // A second click turns it off again. The button does not hold itself on, so keeping one choice
    // selected is not its own work.
    clickInside(radio.get());
    EXPECT_EQ(radio->getIntValue(), 0);
}

TEST_F(ButtonTest, ObjectValuesReadYesNumbersAndAnythingElse)
{
    // Of the strings, only "yes" in the tried spellings gives 1. Strings are not read as numbers,
    // so "1" gives 0, while a KTNumber keeps its own value. Another kind of object counts as 1 and
    // null as 0.
    struct Case {
        const char* name;
        KTObject* value;
        int expected;
    } cases[] = {
        {"yes", testString("yes"), 1},
        {"Yes", testString("Yes"), 1},
        {"YES", testString("YES"), 1},
        {"no", testString("no"), 0},
        {"1", testString("1"), 0},
        {"empty", testString(""), 0},
        {"number 5", KTNumber::createWithIntValue(5), 5},
        {"other object", KTDictionary::create(), 1},
        {"nil", nullptr, 0},
    };
    KTRef<KTButton> button = make<KTButton>();
    button->setTitle(testString("Title"));
    for (const Case& c : cases) {
        // No row expects 7, so a call that changed nothing would fail in every row.
        button->setIntValue(7);
        button->setObjectValue(c.value);
        EXPECT_EQ(button->getIntValue(), c.expected) << c.name;
        // The button has a title, and reading its object value must still give a number made from
        // the value.
        KTNumber* number = KTCast<KTNumber>(button->getObjectValue());
        ASSERT_NE(number, nullptr) << c.name << ": never the title";
        EXPECT_EQ(number->getIntValue(), c.expected) << c.name;
    }
}

TEST_F(ButtonTest, ImagesByResourceNameFollowTheAppearance)
{
    appearance->setImage("Play", 6, 4, 0xFFFF0000u);
    appearance->setImage("PlayOn", 6, 4, 0xFF00FF00u);
    KTRef<KTButton> named = make<KTButton>();
    named->setImageName(testString("Play"));
    named->setAlternateImageName(testString("PlayOn"));
    KTRef<KTButton> plain = make<KTButton>();
    // Holds its own reference, so the comparison stays valid whatever happens to the map.
    KTRef<KTImage> own = KTRef<KTImage>::retain(appearance->images["Play"].get());
    KTRef<KTImage> unnamed = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    unnamed->initOffscreenBitmapWithSize(KTMakeSize(3, 3));
    // An image given directly has no resource name. It therefore reports a null name and cannot be
    // looked up again when the appearance changes.
    plain->setImage(unnamed.get());
    EXPECT_EQ(named->getImage(), own.get());
    EXPECT_EQ(testUtf8(named->getImageName()), "Play");
    EXPECT_EQ(plain->getImageName(), nullptr);

    KTRef<TestSpyAppearance> next = KTRef<TestSpyAppearance>::adopt(KTNewObject<TestSpyAppearance>());
    next->setImage("Play", 8, 8, 0xFF0000FFu);
    next->setImage("PlayOn", 8, 8, 0xFFFFFF00u);
    KTAppearance::setCurrentAppearance(next.get());
    // The change of appearance is announced by a queued notification. Until it is fired, the named
    // button still has the old pictures.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(named->getImage(), next->images["Play"].get());
    EXPECT_EQ(named->getAlternateImage(), next->images["PlayOn"].get());
    // The directly set image is the very same object as before.
    EXPECT_EQ(plain->getImage(), unnamed.get());
    // Puts the fixture's spy back before the local one goes out of scope.
    KTAppearance::setCurrentAppearance(appearance.get());
}

TEST_F(ButtonTest, ANameNothingAnswersLeavesNoImageAndTheTitleIsDrawn)
{
    KTRef<KTButton> button = make<KTButton>();
    button->setTitle(testString("Stop"));
    // The spy has no image of this name and answers null, which leaves the button without a
    // picture, so drawing falls back to the title.
    button->setImageName(testString("NoSuchPicture"));
    button->setAlternateImageName(testString(""));
    EXPECT_EQ(button->getImage(), nullptr);
    EXPECT_EQ(button->getAlternateImage(), nullptr);
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    drawWindow();
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    EXPECT_EQ(appearance->callsOf("text")[0].text, "Stop");
}

TEST_F(ButtonTest, TheShownPictureFollowsStateTypeAndEnabling)
{
    appearance->setImage("Normal", 4, 4, 0xFFFF0000u);
    appearance->setImage("Alternate", 4, 4, 0xFF00FF00u);
    appearance->setImage("Disabled", 4, 4, 0xFF0000FFu);
    KTRef<KTButton> button = make<KTButton>();
    button->setImageName(testString("Normal"));
    button->setAlternateImageName(testString("Alternate"));
    // Bare pointers are enough here: the spy's map keeps the images, and the test compares
    // identity only.
    KTImage* normal = appearance->images["Normal"].get();
    KTImage* alternate = appearance->images["Alternate"].get();
    EXPECT_EQ(button->getShownImage(), normal);
    // A momentary button shows its alternate picture while pressed, whatever its value.
    button->setIsPressed(true);
    EXPECT_EQ(button->getShownImage(), alternate) << "momentary: while pressed";
    button->setIsPressed(false);
    button->setButtonType(KTToggleButton);
    button->setIntValue(1);
    EXPECT_EQ(button->getShownImage(), alternate) << "toggle: while on";
    // Pressed but with value 0: a toggle goes by its value alone, so the normal picture is shown.
    button->setIsPressed(true);
    button->setIntValue(0);
    EXPECT_EQ(button->getShownImage(), normal) << "toggle: pressing does not count";
    button->setEnabled(false);
    // Disabling changes the picture only once a disabled image exists. Until then the usual choice
    // stands.
    EXPECT_EQ(button->getShownImage(), normal) << "no disabled image";
    button->setDisabledImageName(testString("Disabled"));
    EXPECT_EQ(button->getShownImage(), appearance->images["Disabled"].get());

    // Drawn centred, clipped, without a title.
    button->setTitle(testString("Never"));
    button->setIsPressed(false);
    // A 4 by 4 picture centred in 20 by 20 starts 8 in from each edge, so it covers window pixels
    // 18 to 21. Pixel (20, 20) is therefore inside it and (17, 17) just outside.
    add(button.get(), KTMakeRect(10, 10, 20, 20));
    drawWindow();
    EXPECT_TRUE(appearance->callsOf("text").empty());
    EXPECT_EQ(headless()->getWindowPixel(window->getPrivate(), 20, 20), 0xFF0000FFu);
    EXPECT_NE(headless()->getWindowPixel(window->getPrivate(), 17, 17), 0xFF0000FFu);
}

TEST_F(ButtonTest, TheArchiveHoldsTheButtonsFieldsInOrderAndReadsBack)
{
    appearance->setImage("A", 2, 2, 0xFFFF0000u);
    KTRef<KTButton> button = make<KTButton>();
    button->setImageName(testString("A"));
    button->setAlternateTitle(testString("Alt"));
    button->setBordered(false);
    button->setButtonType(KTPressAndReleaseButton);
    button->setDefaultButton(true);
    button->setBorderStyle(4);
    KTRef<TestRecordingCoder> coder = make<TestRecordingCoder>();
    button->encodeWithCoder(coder.get());
    // Guards the step back of 8 from the end, which would be invalid on a shorter list. What the
    // superclasses write comes earlier and is not checked here.
    ASSERT_GE(coder->written.size(), 8u);
    const std::vector<std::string> tail(coder->written.end() - 8, coder->written.end());
    // Four objects come first: the image, two pictures that were never set, and the alternate
    // title. Two pairs of bool and int follow. Archives are read by position, so changing this
    // order breaks existing ones.
    EXPECT_EQ(tail, (std::vector<std::string>{"object", "nil", "nil", "object", "bool", "int", "bool", "int"}));
    // Since nulls are listed too, the last four entries match the four objects of the tail: the
    // image is fourth from the end and the alternate title last.
    EXPECT_EQ(coder->objects[coder->objects.size() - 4], button->getImage());
    EXPECT_EQ(coder->objects[coder->objects.size() - 1], button->getAlternateTitle());

    // The round trip is made without a picture and covers the title, the flags and the numbers
    // only.
    button->setImage(nullptr);
    KTRef<KTArchiver> archiver = make<KTArchiver>();
    KTData* data = archiver->getDataForRootObject(button.get());
    KTRef<KTUnarchiver> unarchiver = make<KTUnarchiver>();
    // Takes a reference of its own, so the copy does not depend on the unarchiver. A root of
    // another class would fail the null check that follows.
    KTRef<KTButton> copy = KTRef<KTButton>::retain(KTCast<KTButton>(unarchiver->getRootObjectForData(data)));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(testUtf8(copy->getAlternateTitle()), "Alt");
    EXPECT_FALSE(copy->isBordered());
    EXPECT_EQ(copy->getButtonType(), KTPressAndReleaseButton);
    EXPECT_TRUE(copy->isDefaultButton());
    EXPECT_EQ(copy->getBorderStyle(), 4);
    // Not set directly by the test: it has to agree with the restored type, and press-and-release
    // does not toggle.
    EXPECT_FALSE(copy->togglesValueOnSendingAction());
    EXPECT_EQ(copy->getControlType(), 1);
}

TEST_F(ButtonTest, ImageNamesAndTheTypeAreReachedByName)
{
    appearance->setImage("Rec", 2, 2, 0xFFFF0000u);
    KTRef<KTButton> button = make<KTButton>();
    // The value comes first and the key second. Setting the name by key must also look up the
    // picture, just as the setter does.
    button->setValueForKey(testString("Rec"), testString("imageName"));
    EXPECT_EQ(button->getImage(), appearance->images["Rec"].get());
    EXPECT_EQ(testUtf8(KTCast<KTString>(button->getValueForKey(testString("imageName")))), "Rec");
    button->setButtonType(KTPressAndReleaseButton);
    // The type comes back wrapped in a KTNumber, with 2 for press-and-release.
    KTNumber* type = KTCast<KTNumber>(button->getValueForKey(testString("buttonType")));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getIntValue(), 2);
}

} // namespace
