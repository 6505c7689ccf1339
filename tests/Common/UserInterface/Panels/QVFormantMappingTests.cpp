// The formant mapping window in a headless window: the bin table and the
// default curve after "Reset", dragging the curve's points, the table
// panel's width and the spectrum read from a sound file.
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Curves/TZBezierCurve.h"
#include "Common/UserInterface/Panels/QVFormantMappingController.h"
#include "Common/UserInterface/Panels/QVFormantMappingView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Points = std::vector<_TZBezierPoint>;

class FormantMappingTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The dialogs object is shared by the whole process, so answers left in its queue would
        // reach the next test. It is reset before and after each one.
        Platform::HeadlessFileDialogs::shared().reset();
        controller = KTRef<QVFormantMappingController>::adopt(KTNewObject<QVFormantMappingController>());
        controller->orderWindowFront();
        // Fetched after the window is brought up. The pointer is borrowed from the controller and
        // is not valid once TearDown has let the controller go.
        view = controller->getMappingView();
    }
    void TearDown() override
    {
        controller->closeWindow();
        controller = KTRef<QVFormantMappingController>();
        Platform::HeadlessFileDialogs::shared().reset();
    }
    // Hands a named action straight to the controller, as if a control had sent it, so no button
    // has to be found or clicked.
    void send(const char* name)
    {
        KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(KTString::createWithCString(name)));
        controller->handleAction(action.get());
    }
    TZBezierSegment* segment(int i) { return static_cast<TZBezierSegment*>(view->getBezierCurve()->bezierSegments()->getObjectAtIndex(i)); }
    // Copies the whole curve into one flat list, four entries per segment: point p of segment s is
    // at 4 * s + p, with 0 the start, 1 and 2 the control points and 3 the end. Index 4 is thus
    // the start of segment 1. Being copies, the values stay as they were when the curve is dragged
    // later.
    Points points()
    {
        Points all;
        for (int s = 0; s < view->getBezierCurve()->bezierSegments()->getCount(); ++s)
            for (int p = 0; p < 4; ++p)
                all.push_back(segment(s)->getPoint(p));
        return all;
    }
    // Maps a curve point to the view: octave 4 sits at (50, 550) and an octave takes 70 pixels,
    // with y growing downwards. For example (6000, 6000) cents is octave 5 on both axes and gives
    // (120, 480).
    static _KTPoint viewPointOf(_TZBezierPoint cents)
    {
        return KTMakePoint(float(50 + (cents.x / 1200 - 4) * 70), float(550 - (cents.y / 1200 - 4) * 70));
    }
    // Presses on the point and drags it by (dx, dy) view pixels in one move.
    void drag(_TZBezierPoint at, float dx, float dy, int flags = 0)
    {
        const _KTPoint start = viewPointOf(at);
        view->mouseDown(start, flags, 1);
        // The second argument is the previous mouse position, which is the press point because the
        // whole drag is one move.
        view->mouseMoved(KTMakePoint(start.x + dx, start.y + dy), start, flags);
        view->mouseUp(KTMakePoint(start.x + dx, start.y + dy), flags);
    }
    static void expectNear(_TZBezierPoint a, _TZBezierPoint b, const std::string& what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3) << what;
        EXPECT_NEAR(a.y, b.y, 1e-3) << what;
    }
    // One view pixel in cents.
    static constexpr double kPixel = 1200.0 / 70;

    KTRef<QVFormantMappingController> controller;
    QVFormantMappingView* view = nullptr;
};

// At 1200 cents an octave, 130.8 Hz is about 4800 and its double, 261.6 Hz, about 6000.
double cents(double hertz) { return QVFormantMappingView::centsForHertz(hertz); }

TEST_F(FormantMappingTest, ResetMakesTheTableTheIdentityAndRestoresTheDefaultCurve)
{
    ASSERT_EQ(controller->getFreqValuesCount(), 512);
    // 512 values of this width cover 22050 Hz, so bin i stands for i * 43.066 Hz.
    EXPECT_EQ(controller->getHertzPerValue(), 43.06640625f);
    // Both the curve and the table are disturbed first, otherwise a reset that did nothing would
    // pass.
    drag(segment(1)->endPoint(), 20, -30, KTOptionKeyFlag);
    controller->getFreqValues()[100] = -5;

    send("ResetValues");
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(controller->getFreqValues()[i], float(i)) << i;
    // The empty entries at 5, 6, 9 and 10 are the control points of segments 1 and 2. They are
    // placeholders that the loop below skips, not expected values.
    const Points expected = {{cents(130.8), cents(130.8)}, {cents(1000), cents(1000)}, {cents(1500), cents(1500)}, {cents(2500), cents(2500)},
        {cents(2500), cents(2500)}, {}, {}, {cents(10000), cents(10000)}, {cents(10000), cents(10000)}, {}, {}, {cents(22100), cents(22100)}};
    const Points got = points();
    ASSERT_EQ(got.size(), expected.size());
    // Compares the start and end of each segment, and for the first segment its two control points
    // as well.
    for (size_t i = 0; i < got.size(); ++i)
        if (i % 4 == 0 || i % 4 == 3 || i < 4)
            expectNear(got[i], expected[i], "point " + std::to_string(i));
    EXPECT_NEAR(cents(130.8), 4800, 0.5) << "the curve starts at octave 4";
}

TEST_F(FormantMappingTest, TheIdentityCurveGivesTheIdentityTableAboveItsStartAndTheFirstBinsNeverChange)
{
    float* table = controller->getFreqValues();
    // No bin can map to -1, so the value marks the bins that the calculation must leave alone. The
    // curve starts at 130.8 Hz: bin 3 is at 129.2 Hz, below it, and bin 4 at 172.3 Hz is the first
    // one above.
    for (int i = 0; i < 4; ++i)
        table[i] = -1;
    view->calcHertzValuesFromOctaveBezierCurve();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[i], -1) << i;
    // Bins 4, 23, 58 and 232 lie just inside the curve's start and just below 1000, 2500 and 10000
    // Hz, so every segment is sampled near its ends; 511 is the last bin.
    for (int i : {4, 23, 58, 232, 300, 511})
        EXPECT_NEAR(table[i], i, 0.01) << i;

    // Raising the bent segment's handle raises the bins it covers.
    ASSERT_EQ(view->getCtrl(), controller.get());
    // Up in the view is negative y, so this raises the handle by 40 pixels, about 686 cents.
    drag(segment(0)->endControlPoint(), 0, -40);
    // Bin 30, at 1292 Hz, is inside the first segment, which runs from 130.8 to 2500 Hz. Nothing
    // calls the calculation here, so the drag itself has to refresh the table, and in the same
    // buffer, since the pointer was fetched before it.
    EXPECT_GT(table[30], 31.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[i], -1) << i;
}

TEST_F(FormantMappingTest, AControlPointDragsAlone)
{
    const Points before = points();
    drag(segment(0)->startControlPoint(), 7, -5);
    const Points after = points();
    for (size_t i = 0; i < after.size(); ++i) {
        // Index 1 is the first segment's start control point. The drag by -5 pixels in y becomes
        // +5 in the curve, because the two axes point opposite ways: the point moves by 120 and
        // about 85.7 cents.
        if (i == 1)
            expectNear(after[i], {before[i].x + 7 * kPixel, before[i].y + 5 * kPixel}, "the dragged point");
        else
            expectNear(after[i], before[i], "point " + std::to_string(i));
    }
}

TEST_F(FormantMappingTest, OptionDraggingAnEndPointDragsTheRestOfTheCurveButNotItsLastPoint)
{
    const Points before = points();
    const double dx = 4 * kPixel, dy = 3 * kPixel;
    drag(segment(1)->startPoint(), 4, -3, KTOptionKeyFlag);
    const Points after = points();
    // Segment 1's start point was dragged and the end points after it
    // follow; the control points after the first segment are smoothed.
    expectNear(after[4], {before[4].x + dx, before[4].y + dy}, "dragged");
    // Indexes 7 and 8 are the same joint, the end of segment 1 and the start of segment 2, and
    // must move together or the curve would break apart there.
    for (size_t i : {7u, 8u})
        expectNear(after[i], {before[i].x + dx, before[i].y + dy}, "follows " + std::to_string(i));
    expectNear(after[11], before[11], "the last point stays");
    expectNear(after[0], before[0], "the first point stays");

    // Without Option the same drag moves the end point only.
    send("ResetValues");
    // The Option drag has changed the curve, so the second half needs its own starting values,
    // taken after the reset.
    const Points reset = points();
    drag(segment(1)->startPoint(), 4, -3);
    const Points plain = points();
    // Covers segment 1's end and all of segment 2, including its control points at 9 and 10.
    for (size_t i : {7u, 8u, 9u, 10u, 11u})
        expectNear(plain[i], reset[i], "stays " + std::to_string(i));
}

TEST_F(FormantMappingTest, DraggingTheFirstPointDragsTheCurveWithoutSmoothing)
{
    const Points before = points();
    const double dx = 3 * kPixel, dy = 2 * kPixel;
    drag(segment(0)->startPoint(), 3, -2);
    const Points after = points();
    expectNear(after[0], {before[0].x + dx, before[0].y + dy}, "dragged");
    // The range includes the control points 2, 5, 6, 9 and 10. That they shift by exactly the same
    // amount as the end points is what shows that no smoothing took place, unlike in the Option
    // drag above.
    for (size_t i = 2; i < 11; ++i)
        expectNear(after[i], {before[i].x + dx, before[i].y + dy}, "follows " + std::to_string(i));
    expectNear(after[11], before[11], "the last point stays");
}

TEST_F(FormantMappingTest, TheTablePanelWidensTheWindow)
{
    // On, off and on again shows that the width returns to the same two values instead of growing
    // with each switch. The last case must leave the panel open, because the pixels below are read
    // from it.
    const struct {
        int on;
        float windowWidth, viewWidth;
    } cases[] = {{1, 1204, 1200}, {0, 604, 600}, {1, 1204, 1200}};
    for (const auto& c : cases) {
        // Sets the switch's state without a click; the action sent next is what makes the
        // controller act on it.
        controller->getShowFrequencyMappingSwitch()->setIntValue(c.on);
        send("ShowFrequencyMapping");
        EXPECT_EQ(controller->getWindow()->getContentSize().width, c.windowWidth);
        EXPECT_EQ(controller->getWindow()->getContentSize().height, 664);
        EXPECT_EQ(view->getFrame().width, c.viewWidth);
        EXPECT_EQ(view->getFrame().height, 600);
    }
    // The identity table runs up the panel's diagonal from (650, 550).
    KTWindow* window = controller->getWindow();
    window->getRootView()->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    // The view starts at (2, 62) in the window. The point 100 right and 100 up from the panel's
    // origin is (750, 450) in the view and so pixel (752, 512); the second sample lies 40 pixels
    // above it, off the line.
    const uint32_t onTable = headless()->getWindowPixel(window->getPrivate(), 2 + 650 + 100, 62 + 550 - 100);
    const uint32_t beside = headless()->getWindowPixel(window->getPrivate(), 2 + 650 + 100, 62 + 550 - 140);
    EXPECT_EQ(beside, 0xFFFFFFFFu);
    EXPECT_NE(onTable, 0xFFFFFFFFu);
}

TEST_F(FormantMappingTest, TheSpectrumComesFromAReadableSoundFileOnly)
{
    char pattern[] = "/tmp/zephra-formant-XXXXXX";
    // mkdtemp() writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the controller opens it.
    std::ofstream(folder + "/broken.wav") << "RIFF not really";
    {
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(KTFilePathForSystemPath((folder + "/ramp.wav").c_str()), 2, 1, 44100, 65, 0, nullptr);
        std::vector<float> ramp(3000);
        // A sawtooth that restarts every 100 samples and stays between 0 and 0.495. Its 3000
        // samples reach beyond index 2047, the highest one read back below.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i % 100) / 200.0f;
        // One pointer per channel, and the file is mono.
        float* buffers[1] = {ramp.data()};
        out->appendSamples(buffers, int(ramp.size()));
        out->close();
    }
    auto& dialogs = Platform::HeadlessFileDialogs::shared();
    // Each LoadSpectrum uses up one queued answer. The two failing ones come first, while the
    // spectrum is still null, because after a good load a null check could no longer show that
    // nothing was loaded.
    dialogs.queueCancel();
    send("LoadSpectrum");
    EXPECT_EQ(controller->getAverageSpectrum(), nullptr) << "cancelled";
    dialogs.queueOpenAnswer({folder + "/broken.wav"});
    send("LoadSpectrum");
    EXPECT_EQ(controller->getAverageSpectrum(), nullptr) << "unreadable";
    dialogs.queueOpenAnswer({folder + "/ramp.wav"});
    send("LoadSpectrum");
    ASSERT_NE(controller->getAverageSpectrum(), nullptr);
    // The values expected are the file's own samples, unchanged: 0.005 at index 1, 0.495 at 99 and
    // 0.25 at 150, where the sawtooth has already restarted once.
    for (int i : {0, 1, 99, 150, 2047})
        EXPECT_NEAR(controller->getAverageSpectrum()[i], float(i % 100) / 200.0f, 1e-4) << i;
    std::filesystem::remove_all(folder);
}

} // namespace
