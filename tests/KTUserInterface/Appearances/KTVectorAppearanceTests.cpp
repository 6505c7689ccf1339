// The vector appearance: its defaults and geometry, key-value changes and the
// notification they post, bundles written and read back, bad bundles, the
// editor's save action, and its drawing probed on an offscreen surface.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUITestSupport.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformFileDialogs.h"

namespace {

// A context over an image surface that notes the box of every path it strokes.
class StrokeSpy : public KTGraphicsContext {
public:
    // The box is noted before the base class strokes, so strokes keeps the paths in drawing order
    // and its last element is the path stroked last. The slider test relies on that order to find
    // the ball.
    void strokePath(KTDrawPath* path) override
    {
        strokes.push_back(path->getEnclosingRect());
        KTGraphicsContext::strokePath(path);
    }
    std::vector<_KTRect> strokes;
};

class KTVectorAppearanceTest : public AppearanceTest {
protected:
    // Cleanup sits here and not at the end of a test because a failing ASSERT returns from the
    // test body early. The registration and the focus are undone first, while the base fixture is
    // still set up.
    void TearDown() override
    {
        // The default centre outlives a single test, so an observer left registered would carry
        // over into the next one. Tests that registered nothing pass through here as well.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        KTGraphicsContext::rollbackToFocusIndex(0);
        AppearanceTest::TearDown();
    }

    KTRef<KTVectorAppearance> make() { return KTRef<KTVectorAppearance>::adopt(KTNewObject<KTVectorAppearance>()); }
    // Takes the bundle's folder, not its Info.plist. The appearance is made with its defaults
    // first and the file is read over them, so a key the bundle lacks still answers its default.
    KTRef<KTVectorAppearance> load(const std::string& folder)
    {
        KTRef<KTVectorAppearance> loaded = make();
        loaded->initWithFilePath(pathOf(folder + "/Info.plist"));
        return loaded;
    }
    // Answers -1 for a value that is missing or not a number. No test here expects -1, so such a
    // key fails the comparison instead of passing by chance.
    static float floatOf(KTObject* object, const char* key)
    {
        auto* number = KTCast<KTNumber>(object->getValueForKey(KTString::createWithCString(key)));
        return number ? number->getFloatValue() : -1;
    }
    // A bundle whose "data" is the archive of the given objects.
    std::string writeArchiveBundle(const std::string& name, KTList* objects)
    {
        // Two property lists are nested: the archive is turned into XML bytes first, and those
        // bytes become the "data" value of the outer Info.plist. Handmade archives thereby load
        // through the same initWithFilePath as written bundles.
        KTDictionary* archive = KTDictionary::create();
        archive->setObjectForKey(objects, KTSTR("objects"));
        KTData* data = archive->getXMLData();
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(KTSTR("KTVectorAppearance"), KTSTR("classname"));
        info->setObjectForKey(data, KTSTR("data"));
        const std::string folder = application.folder() + "/" + name;
        std::filesystem::create_directories(folder);
        // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(info->getXMLData()->writeToFile((folder + "/Info.plist").c_str()));
        return folder;
    }
    // The head of one archived object: its number and its class name. Callers add the fields: a
    // plain key such as "scrollerMargin" holds the value itself, while a key with a leading @ such
    // as "@blackColor" holds the number of another entry. The appearance itself is entry 0 in
    // these tests.
    static KTDictionary* entry(int id, const char* isa)
    {
        KTDictionary* d = KTDictionary::create();
        d->setObjectForKey(KTNumber::createWithIntValue(id), KTSTR("@id"));
        d->setObjectForKey(KTString::createWithCString(isa), KTSTR("@isa"));
        return d;
    }

    // The test framework builds a new fixture for each test, so every test has its own observer
    // and its own count.
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
};

TEST_F(KTVectorAppearanceTest, DefaultsAndGeometry)
{
    KTRef<KTVectorAppearance> vector = make();
    EXPECT_EQ(textOf(vector->getTitle()), "Vector Default");
    // This compares pointers, not text: while no other identifier is set, the title object itself
    // is the answer.
    EXPECT_EQ(vector->getIdentifier(), vector->getTitle());
    EXPECT_FLOAT_EQ(floatOf(vector.get(), "scrollerMargin"), 5);
    EXPECT_FLOAT_EQ(floatOf(vector.get(), "panelButtonBorderRadius"), 20);
    EXPECT_EQ(vector->getColorWithName(KTSTR("anything")), vector->getWhiteColor());
    EXPECT_FLOAT_EQ(vector->getWhiteColor()->getRedValue(), 1);
    EXPECT_EQ(vector->getClipViewBackgroundColor(), nullptr);
    EXPECT_TRUE(vector->isControlBackgroundOpaque(KTControlTypeProgressBar, KTMakeRect(0, 0, 10, 10)));
    // Greys above 1 are kept as given.
    auto* ball = KTCast<KTColorGradient>(vector->getValueForKey(KTSTR("ballFillColor")));
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->getColorAtIndex(0)->getRedValue(), 1.2f);

    // With the default scrollerMargin of 5 the content starts at 4 + 5 = 9 and ends at 9 + 65 =
    // 74, which leaves 30 free before the far edge at 104. The x and the width are untouched.
    expectRect(vector->getControlContentRect(KTControlTypeVerticalScroller, KTMakeRect(3, 4, 15, 100)), 3, 9, 15, 65);
    expectRect(vector->getControlContentRect(KTControlTypeScroller, KTMakeRect(3, 4, 15, 100)), 3, 9, 15, 65);
    // The same insets along the other axis: 5 in front, 100 - 5 - 65 = 30 behind, with the height
    // kept.
    expectRect(vector->getControlContentRect(KTControlTypeHorizontalScroller, KTMakeRect(0, 0, 100, 15)), 5, 0, 65, 15);
    // The width grows by 1 in both slider cases. A height of 30 also grows by 1, but 15 becomes
    // 21, so a thin slider draws outside its own frame and redrawing must cover the larger box.
    expectRect(vector->getControlDrawingRect(KTControlTypeSlider, KTMakeRect(0, 0, 100, 15)), 0, 0, 101, 21);
    expectRect(vector->getControlDrawingRect(KTControlTypeSlider, KTMakeRect(0, 0, 100, 30)), 0, 0, 101, 31);
    // A titled box reaches 5 further at its top: y goes from 10 to 5 and the height from 50 to 55,
    // so the bottom edge stays at 60.
    expectRect(vector->getBoxDrawingRect(3, KTMakeRect(0, 10, 100, 50), KTSTR("Box")), 0, 5, 100, 55);
}

TEST_F(KTVectorAppearanceTest, TheSliderBallGrowsWithTheValue)
{
    KTRef<KTVectorAppearance> vector = make();
    // The radius goes in a straight line from 4 to 7: at 0.5 it is 4 + 3 * 0.5 = 5.5. The middle
    // value tells a steady growth from a switch between two sizes.
    for (const auto& [value, radius] : {std::pair{0.0f, 4.0f}, std::pair{1.0f, 7.0f}, std::pair{0.5f, 5.5f}}) {
        PlatformImageSurface surface(140, 40, 0);
        KTRef<StrokeSpy> spy = KTRef<StrokeSpy>::adopt(static_cast<StrokeSpy*>((new StrokeSpy)->_initNewObject()));
        // The spy draws into a platform context that is put in by hand over the image surface. The
        // surface is declared before the spy, so it is destroyed after it.
        spy->_getPrivate().context = PlatformGraphicsContext::createForImageSurface(&surface);
        spy->lockFocus();
        vector->drawControlKnob(spy.get(), KTControlTypeSlider, KTMakeRect(10, 10, 120, 20), value, 0, true, false, false);
        spy->unlockFocus();
        // The context is given back by hand, after the focus is unlocked and while its surface
        // still exists. The pointer is then cleared so that the spy does not keep a released
        // context.
        spy->_getPrivate().context->release();
        spy->_getPrivate().context = nullptr;
        // Must stop the test here: back() on an empty vector is undefined.
        ASSERT_FALSE(spy->strokes.empty());
        const _KTRect ball = spy->strokes.back();
        EXPECT_NEAR(ball.width, 2 * radius, 0.01) << "value " << value;
        const _KTPoint centre = vector->getSliderKnobCenter(KTMakeRect(10, 10, 120, 20), radius, value);
        EXPECT_NEAR(ball.x + ball.width / 2, centre.x, 0.01) << "value " << value;
    }
    // The ball runs from one end of the slider to the other wherever it lies.
    EXPECT_FLOAT_EQ(vector->getSliderKnobCenter(KTMakeRect(10, 10, 120, 20), 7, 1).x, 10 + 120 - 9);
    // At value 0 the centre is 5 inside the left edge, so a ball of radius 4 starts at x = 11. At
    // value 1 the centre is at 121 and a ball of radius 7 ends at 128, short of the edge at 130.
    EXPECT_FLOAT_EQ(vector->getSliderKnobCenter(KTMakeRect(10, 10, 120, 20), 4, 0).x, 15);
}

TEST_F(KTVectorAppearanceTest, KeyValueChangesPostOneCoalescedNotification)
{
    KTRef<KTVectorAppearance> vector = make();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Empties the queue before the observer is registered, so that notifications still waiting
    // from earlier work are not counted below.
    center->applicationDidBecomeIdle();
    center->registerObserver(observer.get(), KTSTR("KTAppearanceChangedNotification"), nullptr);

    WhiteTarget target(60, 40);
    vector->drawWindowBackground(target.gc.get(), KTMakeRect(0, 0, 60, 40), KTMakeRect(0, 0, 60, 40));
    // The window bitmap's state belongs to the class, so all vector appearances share it. It has
    // to be valid at this point, or the checks below that it is kept or dropped would prove
    // nothing.
    ASSERT_TRUE(KTVectorAppearance::_isWindowBitmapValid());
    vector->setValueForKey(KTNumber::createWithFloatValue(9), KTSTR("scrollerMargin"));
    vector->setValueForKey(KTColor::createWithRGBValues(1, 0, 0), KTSTR("controlBorderColor"));
    EXPECT_TRUE(KTVectorAppearance::_isWindowBitmapValid()) << "other keys keep the window bitmap";
    EXPECT_FLOAT_EQ(floatOf(vector.get(), "scrollerMargin"), 9);
    EXPECT_EQ(observer->count, 0) << "queued until idle";
    center->applicationDidBecomeIdle();
    // Two keys were changed since the last idle call, yet one notification arrives: equal ones
    // waiting in the queue are merged.
    EXPECT_EQ(observer->count, 1);

    vector->setValueForKey(KTColor::createWithRGBValues(1, 1, 0.5f), KTSTR("windowFillCenterColor"));
    // The bitmap is dropped at once, while the notification for the same change still waits for
    // idle. A redraw in between therefore does not show the old colour.
    EXPECT_FALSE(KTVectorAppearance::_isWindowBitmapValid());
    center->applicationDidBecomeIdle();
    EXPECT_EQ(observer->count, 2);
    vector->drawWindowBackground(target.gc.get(), KTMakeRect(0, 0, 60, 40), KTMakeRect(0, 0, 60, 40));
    EXPECT_TRUE(KTVectorAppearance::_isWindowBitmapValid());
    expectNear(target.rgba(30, 20), rgbaOfColor(1, 1, 0.5f), 4, "the new centre colour");
    // Since the bitmap is shared, it may have been drawn with another appearance's colours.
    // Becoming current therefore discards it even though no key changed.
    vector->willBecomeCurrentAppearance();
    EXPECT_FALSE(KTVectorAppearance::_isWindowBitmapValid());
}

TEST_F(KTVectorAppearanceTest, AWrittenBundleReadsBackEqual)
{
    KTRef<KTVectorAppearance> vector = make();
    vector->setValueForKey(KTSTR("Steel"), KTSTR("title"));
    vector->setValueForKey(KTNumber::createWithFloatValue(9), KTSTR("scrollerMargin"));
    vector->setValueForKey(KTColor::createWithRGBValues(0.1f, 0.2f, 0.3f), KTSTR("blackColor"));
    const std::string folder = application.folder() + "/Steel.appearance";
    vector->writeToFile(pathOf(folder));

    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        names.push_back(file.path().filename().string());
    // Comparing the whole list also shows that no helper file stays inside the bundle.
    EXPECT_EQ(names, std::vector<std::string>{"Info.plist"});
    KTDictionary* info = KTDictionary::createWithXMLFilePath(pathOf(folder + "/Info.plist"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("classname")))), "KTVectorAppearance");
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("title")))), "Steel");
    // Only the title was set; the identifier written to the file follows it.
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("identifier")))), "Steel");
    EXPECT_NE(KTCast<KTData>(info->getObjectForKey(KTSTR("data"))), nullptr);

    KTRef<KTVectorAppearance> back = load(folder);
    EXPECT_EQ(textOf(back->getTitle()), "Steel");
    EXPECT_FLOAT_EQ(floatOf(back.get(), "scrollerMargin"), 9);
    EXPECT_FLOAT_EQ(back->getBlackColor()->getGreenValue(), 0.2f);
    // This key was not changed before writing, so the round trip must give back its default as
    // well as the edited values.
    EXPECT_FLOAT_EQ(floatOf(back.get(), "innerShadowDepth"), 8);
    auto* button = KTCast<KTColorGradient>(back->getValueForKey(KTSTR("buttonBackgroundColor")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getColorCount(), 4);
    EXPECT_FLOAT_EQ(button->getColorAtIndex(2)->getRedValue(), 0.9f);

    // Writing again replaces the bundle; nothing is left beside it.
    vector->setValueForKey(KTNumber::createWithFloatValue(3), KTSTR("scrollerMargin"));
    vector->writeToFile(pathOf(folder));
    EXPECT_FLOAT_EQ(floatOf(load(folder).get(), "scrollerMargin"), 3);
    // Counts whatever in the parent folder starts with "Steel", so a temporary or backup copy
    // named after the bundle would make it 2.
    int entries = 0;
    for (const auto& file : std::filesystem::directory_iterator(application.folder()))
        entries += file.path().filename().string().starts_with("Steel") ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST_F(KTVectorAppearanceTest, WritingOverAnOrdinaryFileOrFolderIsRefused)
{
    KTRef<KTVectorAppearance> vector = make();
    const std::string folder = application.folder() + "/Documents";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/letter.txt") << "keep me";
    const std::string file = application.folder() + "/notes.txt";
    std::ofstream(file) << "keep me too";
    for (const std::string& place : {folder, file}) {
        KTException* failure = KTCatchException([&] { vector->writeToFile(pathOf(place)); });
        // Has to be an ASSERT, because the next line calls a method on the exception. The place is
        // printed to tell the folder case from the file case.
        ASSERT_NE(failure, nullptr) << place;
        EXPECT_EQ(textOf(failure->getName()), "KTAppearanceException");
    }
    // An exception alone would not show that the refusal came before any change, so the old
    // contents are checked too: the letter is still there, no Info.plist was added, and the file
    // was not turned into a folder.
    EXPECT_TRUE(std::filesystem::exists(folder + "/letter.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Info.plist"));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(KTVectorAppearanceTest, BundlesWithoutDataOrWithPartialDataKeepTheDefaults)
{
    const std::string plain = writeBundle(application.folder(), "Plain.appearance", key("classname", "KTVectorAppearance"));
    KTRef<KTVectorAppearance> defaults = load(plain);
    EXPECT_EQ(textOf(defaults->getTitle()), "Vector Default");

    // The archive names a single field. Its 11 must be taken over, while the knob margin, the
    // title and the light grey keep the values from construction.
    KTDictionary* own = entry(0, "KTVectorAppearance");
    own->setObjectForKey(KTNumber::createWithFloatValue(11), KTSTR("scrollerMargin"));
    KTRef<KTVectorAppearance> partial = load(writeArchiveBundle("Partial.appearance", KTList::createWithObjects(own, nullptr)));
    EXPECT_FLOAT_EQ(floatOf(partial.get(), "scrollerMargin"), 11);
    EXPECT_FLOAT_EQ(floatOf(partial.get(), "scrollerKnobMargin"), 2);
    EXPECT_EQ(textOf(partial->getTitle()), "Vector Default");
    EXPECT_FLOAT_EQ(partial->getLightGrayColor()->getRedValue(), 0.9f);
}

TEST_F(KTVectorAppearanceTest, BadArchivesAreRefused)
{
    // Without the standard formatter that any text field installs for the rest
    // of the run: it would clamp "1e999" to a finite depth.
    KTString::setStandardFormatter(nullptr);
    KTDictionary* wrongKind = entry(0, "KTVectorAppearance");
    wrongKind->setObjectForKey(KTSTR("not a colour"), KTSTR("blackColor"));
    KTDictionary* foreign = entry(0, "KTVectorAppearance");
    // The reference itself resolves, as entry 1 exists in the list, but it leads to a file path
    // where a colour belongs. This differs from the case above, where the wrong value stands
    // directly under the key.
    foreign->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("@blackColor"));
    KTDictionary* path = entry(1, "KTFilePath");
    KTDictionary* endless = entry(0, "KTVectorAppearance");
    // 1e999 is beyond the largest double, about 1.8e308, so it does not read as a finite number. A
    // depth that is not finite must be refused.
    endless->setObjectForKey(KTSTR("1e999"), KTSTR("innerShadowDepth"));
    const struct {
        const char* name;
        KTList* objects;
    } cases[] = {
        {"WrongKind", KTList::createWithObjects(wrongKind, nullptr)},
        {"Foreign", KTList::createWithObjects(foreign, path, nullptr)},
        {"Empty", KTList::createWithObjects(nullptr)},
        {"Endless", KTList::createWithObjects(endless, nullptr)},
    };
    for (const auto& c : cases) {
        const std::string folder = writeArchiveBundle(std::string(c.name) + ".appearance", c.objects);
        // A fresh appearance for each case, made outside the catch, so only a failure of the
        // reading itself counts and one case cannot affect the next.
        KTRef<KTVectorAppearance> appearance = make();
        KTException* failure = KTCatchException([&] { appearance->initWithFilePath(pathOf(folder + "/Info.plist")); });
        EXPECT_NE(failure, nullptr) << c.name;
    }

    // Through the registry an undecodable bundle is an alert, not an appearance.
    std::filesystem::create_directories(userAppearances());
    writeBundle(userAppearances(), "Broken.appearance",
        key("classname", "KTVectorAppearance") + key("title", "Broken") + "<key>data</key><data>bm90IGFuIGFyY2hpdmU=</data>");
    KTAppearance::getCurrentAppearance();
    // The title "Broken" is given in the bundle, so it would show up in this list if the bundle
    // had been registered.
    EXPECT_EQ(titlesOf(KTAppearance::getRegisteredAppearances()), (std::vector<std::string>{"Simple Appearance", "Metal", "Aqua"}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Broken.appearance"), std::string::npos) << alerts[0];
}

TEST_F(KTVectorAppearanceTest, ARegisteredBundleIsAnAppearanceUnderItsTitle)
{
    KTRef<KTVectorAppearance> vector = make();
    vector->setValueForKey(KTSTR("Steel"), KTSTR("title"));
    std::filesystem::create_directories(userAppearances());
    // The bundle is written before the registry is first asked for an appearance in this test. The
    // lookup below uses "Steel" although only the title was set.
    vector->writeToFile(pathOf(userAppearances() + "/Steel.appearance"));
    KTAppearance* steel = KTAppearance::getAppearanceWithIdentifier(KTSTR("Steel"));
    ASSERT_NE(KTCast<KTVectorAppearance>(steel), nullptr);
    EXPECT_EQ(textOf(steel->getTitle()), "Steel");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(KTVectorAppearanceTest, TheEditorSavesTheEditedAppearanceAndRunningItIsNotFinished)
{
    // The definition is found in the shipped resources.
    KTFilePath* shipped = pathOf(KT_DEFAULT_APPEARANCE_DIR);
    KTUIDLoader::addSearchPath(shipped);
    // The search paths are shared by the whole process. The destructor takes the folder out again
    // on every way out of the test, including a failed ASSERT, and needs the same object that was
    // added.
    struct Forget {
        KTFilePath* folder;
        ~Forget() { KTUIDLoader::getSearchPaths()->removeObject(folder); }
    } forget{shipped};
    KTRef<KTVectorAppearance> vector = make();
    vector->setValueForKey(KTSTR("Saved"), KTSTR("title"));
    KTRef<KTVectorAppearanceEditor> editor = KTRef<KTVectorAppearanceEditor>::adopt(KTNewObject<KTVectorAppearanceEditor>());
    KTView* view = nullptr;
    KTException* loading = KTCatchException([&] { view = editor->getView(); });
    // The message after << is evaluated only when the check fails, which is exactly when loading
    // is not null, so reading its reason here is fine.
    ASSERT_EQ(loading, nullptr) << textOf(loading->getReason());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(editor->getDisplayGroup(), nullptr) << "the definition connects the display group";
    editor->getDisplayGroup()->setObjects(KTList::createWithObjects(vector.get(), nullptr));

    Platform::HeadlessFileDialogs& dialogs = Platform::HeadlessFileDialogs::shared();
    // The dialogs object is shared, so answers left in its queue would be taken by the first save
    // panel below.
    dialogs.reset();
    const std::string target = application.folder() + "/Saved.appearance";
    // The answer has to be queued before the action is sent, because the save panel opens inside
    // handleAction and takes its answer there.
    dialogs.queueSaveAnswer(target);
    editor->handleAction(KTAction::createWithName(KTSTR("saveAs")));
    EXPECT_EQ(textOf(load(target)->getTitle()), "Saved");

    // The folder carries the .appearance ending but holds no Info.plist. The name alone does not
    // make it a bundle that may be replaced.
    const std::string ordinary = application.folder() + "/Ordinary.appearance";
    std::filesystem::create_directories(ordinary);
    std::ofstream(ordinary + "/keep.txt") << "data";
    dialogs.queueSaveAnswer(ordinary);
    editor->handleAction(KTAction::createWithName(KTSTR("saveAs")));
    EXPECT_TRUE(std::filesystem::exists(ordinary + "/keep.txt")) << "an ordinary folder is never replaced";
    EXPECT_FALSE(std::filesystem::exists(ordinary + "/Info.plist"));
    ASSERT_EQ(alerts.size(), 1u) << "the refusal is said";
    // rfind with position 0 can match only at the start, so this tests that the alert begins with
    // the text; the reason that follows is left open.
    EXPECT_EQ(alerts[0].rfind("The appearance was not saved.: ", 0), 0u) << alerts[0];
    dialogs.queueCancel();
    editor->handleAction(KTAction::createWithName(KTSTR("saveAs")));
    EXPECT_EQ(alerts.size(), 1u) << "a cancelled panel says nothing";
    dialogs.reset();
    editor->close();

    KTException* failure = KTCatchException([&] { vector->runEditor(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOf(failure->getName()), "KTNotImplementedException");
    EXPECT_EQ(textOf(failure->getReason()), "Function runWithAppearance not implemented yet in KTUserInterface/KTVectorAppearance.");
}

TEST_F(KTVectorAppearanceTest, PixelsOfAButtonACheckBoxThatIsOnAndASlider)
{
    KTRef<KTVectorAppearance> vector = make();
    WhiteTarget target(160, 80);
    KTGraphicsContext* gc = target.gc.get();
    // A mid grey ground makes both lighter and darker parts show up. On the target's own white,
    // the white engraved line would pass even if it were not drawn.
    gc->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    gc->fillRect(KTMakeRect(0, 0, 160, 80));
    vector->drawControlBackground(gc, KTControlTypePushButton, KTMakeRect(10, 10, 60, 20), 5, 0, true, false, false);
    vector->drawControlBackground(gc, KTControlTypeSwitchButton, KTMakeRect(90, 10, 50, 20), 0, 1, true, false, false);
    // No background is drawn for the slider, so the groove probed at the end comes from this call
    // as well as the ball.
    vector->drawControlKnob(gc, KTControlTypeSlider, KTMakeRect(10, 45, 140, 20), 1, 0, true, false, false);

    EXPECT_GT(target.rgba(40, 20)[0], 220) << "the button's light gradient";
    expectNear(target.rgba(40, 10), rgbaOfColor(0.6f, 0.6f, 0.6f), 2, "the button's border");
    // The button covers rows 10 to 29, so row 30 is the first one below it.
    expectNear(target.rgba(40, 30), rgbaOfColor(1, 1, 1), 2, "the engraved line under the button");
    // The check box square lies at (94, 14); the check mark is the widget colour.
    expectNear(target.rgba(98, 19), rgbaOfColor(0.2f, 0.2f, 0.2f), 12, "the check mark");
    // The ball sits at the right end, its rim in the border colour.
    const _KTPoint centre = vector->getSliderKnobCenter(KTMakeRect(10, 45, 140, 20), 7, 1);
    // The grey ground is about 128, so a value under 120 cannot be ground that was left unpainted.
    EXPECT_LT(target.rgba(int(centre.x), int(centre.y))[0], 120) << "the ball's dark widget fill";
    // Row 55 is the middle of the slider, 45 + 20 / 2. The ball's centre is at 10 + 140 - 9 = 141
    // with radius 7, so x = 40 is well clear of it.
    expectNear(target.rgba(40, int(std::floor(45 + 10.0f))), rgbaOfColor(0.9f, 0.9f, 0.9f), 3, "the groove's light fill");
}

} // namespace
