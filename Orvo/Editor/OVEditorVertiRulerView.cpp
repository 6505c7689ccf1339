// The instrument's pitch ruler: note names on an octave tile and pitch-row selection.
#include "Orvo/Editor/OVEditorVertiRulerView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorView.h"

#include <cmath>

KT_IMPLEMENT_CLASS(OVEditorVertiRulerView, QVEditorVertiRulerView)

void OVEditorVertiRulerView::initObject()
{
    QVEditorVertiRulerView::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void OVEditorVertiRulerView::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
    QVEditorVertiRulerView::releaseObjects();
}

void OVEditorVertiRulerView::handleNotification(KTNotification* notification)
{
    if (notification && notification->getName() && notification->getName()->isEqualToCString("KTAppearanceChangedNotification")) {
        invalidateBackgroundTiles();
        setNeedsDisplay();
        return;
    }
    QVEditorVertiRulerView::handleNotification(notification);
}

void OVEditorVertiRulerView::drawBackgroundForRect(_KTRect rect, KTList* tiles) { QVHrmvRulerView::drawBackgroundForRect(rect, tiles); }

void OVEditorVertiRulerView::makeBackImage()
{
    _backgroundTiles->removeAllObjects();
    auto* view = dynamic_cast<OVEditorView*>(getDocumentView());
    TZToneScale* scale = view ? view->getToneScale() : nullptr;
    if (!view || !scale || scale->notesPerOctave() < 12)
        return;
    const float width = getRulerWidth();
    const float ppc = view->getCentHeight();
    const int octave = std::max(1, int(std::lround(1200 * ppc)));
    _tileRect = KTMakeRect(0, 0, width, float(octave));

    float y[13];
    for (int k = 0; k <= 12; ++k)
        y[k] = float(octave - int((scale->centForNote(k) - scale->centForNote(0)) * ppc + 0.5f));
    const float shift = y[12];
    for (int k = 1; k <= 12; ++k)
        y[k] -= shift;
    y[0] = float(octave);

    KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(width, float(octave)), 32, true);
    tile->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    const bool antialiasing = gc->isAntialiasingEnabled();
    gc->setAntialiasingEnabled(true);
    KTFont* font = getLabelFont(float(int(100 * ppc + 0.5f)));
    if (font)
        gc->setFont(font);
    OVAppearance* appearance = OVAppearance::si();
    gc->setColor(appearance && appearance->getGreenLineColor() ? appearance->getGreenLineColor() : KTColor::createWithRGBValues(1, 1, 1));
    for (int k = 11; k >= 0; --k) {
        const float top = y[k + 1], bottom = y[k];
        KTString* name = scale->getRelativeNoteNameForNote(k);
        if (k == 0) {
            name = KTString::createWithFormat("%s   ", name ? name->getCString() : "");
            _octaveLabelRect = KTMakeRect(0, top, width, bottom - top);
        }
        // Drawn whole where it stands, not clipped two pixels inside its
        // lane: that cut the top and bottom rows of the glyphs ("E" lost its
        // lower bar and read "F").
        if (name && font) {
            const _KTRect text = getLabelRect(font->getSizeOfString(name), top, bottom, width, float(octave));
            gc->drawString(name, text.x, text.y + font->getAscender());
        }
    }
    gc->setAntialiasingEnabled(antialiasing);
    tile->unlockFocus();
    _backgroundTiles->addObject(tile.get());
    _tilesAreValid = true;
}

KTFont* OVEditorVertiRulerView::getLabelFont(float laneHeight)
{
    KTAppearance* theme = KTAppearance::getCurrentAppearance();
    KTFont* font = theme ? theme->getUserFont() : KTFont::getSystemFont();
    if (font && font->getHeight() > laneHeight)
        font = KTFont::getUserFontOfHeight(std::max(1.0f, laneHeight));
    return font;
}

_KTRect OVEditorVertiRulerView::getLabelRect(_KTSize text, float top, float bottom, float width, float tileHeight)
{
    const _KTRect lane = KTMakeRect(1, top, width + 1, bottom - top + 1);
    // Centred on the lane also when the line is taller than the lane (at
    // strong zoom-outs): its glyphs then still lie inside the lane, the line's
    // leading reaching beyond; pushed inside the tile it would cover the next
    // label.
    (void)tileHeight;
    const float y = lane.y + (lane.height - text.height) * 0.5f;
    return KTMakeRect(lane.x + (lane.width - text.width) * 0.5f + 5, y, text.width, text.height);
}

void OVEditorVertiRulerView::drawSeperatorLineInRect(_KTRect)
{
    OVAppearance* appearance = OVAppearance::si();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || !appearance || !appearance->getGreenLineColor())
        return;
    const _KTRect bounds = getBounds();
    const float x = bounds.width - 1;
    gc->saveState();
    gc->setColor(appearance->getGreenLineColor());
    gc->setLineWidth(1);
    gc->strokeLine(x, bounds.y, x, bounds.y + bounds.height);
    gc->restoreState();
}

void OVEditorVertiRulerView::mouseDown(_KTPoint point, int, int)
{
    auto* view = dynamic_cast<OVEditorView*>(getDocumentView());
    QVMelody* melody = view ? view->getMelody() : nullptr;
    if (!melody)
        return;
    const float cent = view->getCentForViewY(point.y);
    const int semitone = int((cent + 50) / 100);
    KTList* notes = KTList::createWithObjects(nullptr);
    KTList* all = melody->melodyNotes();
    for (int i = 0; all && i < all->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(all->getObjectAtIndex(i));
        if (!note->isSilenceOrNoise() && note->assignedScaleNote(0, view->getToneScale()) == semitone)
            notes->addObject(note);
    }
    view->selectNotes(notes);
}

intptr_t OVEditorVertiRulerView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTView::invokeMethodWithArguments(selector, arguments);
}
