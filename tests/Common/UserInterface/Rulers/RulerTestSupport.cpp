/*
 * Builds the scene the ruler tests draw in and turns a drawing into lists of texts, lines and
 * boxes that can be compared. A recording context notes each call and passes it on to the base
 * class, so the picture is painted too. drawRecorded makes that context current, lets the view
 * draw and copies the lists out. Expected coordinates depend on the scale and anchor, so tests
 * call setGeometry before they draw.
 */
#include "RulerTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstdlib>
#include <filesystem>

namespace rulertest {

// A null string is recorded as an empty text, whereas drawStringInRect records nothing for one.
void RecordingContext::drawString(KTString* string, float x, float y)
{
    strings.push_back({string ? string->getCString() : "", x, y});
    KTGraphicsContext::drawString(string, x, y);
}

// The colour is read at the moment of the stroke, so each line keeps its own; without a colour it
// counts as black.
void RecordingContext::strokeLine(float x1, float y1, float x2, float y2)
{
    KTColor* color = getColor();
    lines.push_back({x1, y1, x2, y2, color ? color->getRedValue() : 0, color ? color->getGreenValue() : 0, color ? color->getBlueValue() : 0});
    KTGraphicsContext::strokeLine(x1, y1, x2, y2);
}

void RecordingContext::drawStringInRect(KTString* string, _KTRect rect, int alignment)
{
    KTColor* color = getColor();
    KTFont* font = getFont();
    if (string)
        boxes.push_back({string->getCString(), rect, color ? color->getRedValue() : 0, font ? font->getHeight() : 0});
    KTGraphicsContext::drawStringInRect(string, rect, alignment);
}

std::vector<DrawnString> Drawing::named(const std::string& text) const
{
    std::vector<DrawnString> found;
    for (const DrawnString& s : strings)
        if (s.text == text)
            found.push_back(s);
    return found;
}

// Coordinates are compared exactly, with no tolerance, so a label half a pixel off is not found.
bool Drawing::has(const std::string& text, float x, float y) const
{
    for (const DrawnString& s : strings)
        if (s.text == text && s.x == x && s.y == y)
            return true;
    return false;
}

void RulerTest::SetUp()
{
    HrmvViewTest::SetUp();
    char pattern[] = "/tmp/ruler-tests-XXXXXX";
    // mkdtemp writes the unique name into the array itself, which is why the pattern is not a
    // string constant.
    folder = mkdtemp(pattern);
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
    // Fetched before the view leaves its superview, while it can still be reached through the
    // view.
    KTWindow* window = view->getEffectiveWindow();
    KTRef<KTClipView> made = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clip = made.get();
    window->addView(clip);
    clip->setEnclosingFrame(KTMakeRect(0, 0, 600, 300));
    // Holds the view through the move, between leaving its old superview and becoming the clip's
    // document view.
    KTRef<hrmvtest::TestHrmvView> keep = KTRef<hrmvtest::TestHrmvView>::retain(view);
    view->removeFromSuperview();
    clip->setDocumentView(view);
    view->setFrame(KTMakeRect(0, 0, 2000, 600));
    timeRuler = KTRef<QVHrmvHorizRulerView>::adopt(KTNewObject<QVHrmvHorizRulerView>());
    pitchRuler = KTRef<QVHrmvVertiRulerView>::adopt(KTNewObject<QVHrmvVertiRulerView>());
    clip->setHorizontalRulerView(timeRuler.get());
    clip->setVerticalRulerView(pitchRuler.get());
}

void RulerTest::TearDown()
{
    timeRuler = KTRef<QVHrmvHorizRulerView>();
    pitchRuler = KTRef<QVHrmvVertiRulerView>();
    HrmvViewTest::TearDown();
    // The preferences are reset before the folder with their file is deleted.
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(folder);
}

QVTimeMarker* RulerTest::addMarker(const char* title, double start, double end)
{
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    marker->setTitle(KTString::createWithCString(title));
    timeTrack()->addTimeMarker(marker.get());
    marker->setStartTime(start);
    marker->setEndTime(end);
    // The marker was first added before it had its times. Adding it again sorts it in by its real
    // start, and the local reference keeps it alive in between.
    timeTrack()->removeTimeMarker(marker.get());
    timeTrack()->addTimeMarker(marker.get());
    return marker.get();
}

// A time t then lies at x = t · pixPerSecond + anchorX: with 50 and 100, time 2 is at 200. The
// tiles are thrown away so that the next drawing rebuilds them for the new scale.
void RulerTest::setGeometry(float pixPerSecond, float anchorX)
{
    view->setPixPerSecond(pixPerSecond);
    view->setContentAnchor(KTMakePoint(anchorX, 0));
    timeRuler->invalidateBackgroundTiles();
}

Drawing drawRecorded(KTView* view, _KTRect rect, int width, int height)
{
    // Declared before the context so that it is destroyed after it.
    PlatformImageSurface surface(width, height, 0);
    KTRef<RecordingContext> gc = KTRef<RecordingContext>::adopt(static_cast<RecordingContext*>((new RecordingContext)->_initNewObject()));
    gc->_getPrivate().context = PlatformGraphicsContext::createForImageSurface(&surface);
    gc->lockFocus();
    view->drawRect(rect);
    gc->unlockFocus();
    return {gc->strings, gc->lines, gc->boxes};
}

Drawing RulerTest::drawTimeRuler(_KTRect rect) { return drawRecorded(timeRuler.get(), rect, int(timeRuler->getBounds().width) + 2, 40); }

} // namespace rulertest
