// The head of the score strip's staff: gradient, lines, clef and key.
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cstdlib>

// Draws the start of the staff beside the score strip in layers: gradient, staff lines, clef, then
// key signature, each over the one before. The strip, found through the document view, supplies
// the arrangement and says whether its notes have tonal meaning. The gradient image is shared by
// all instances; the constructor arranges for its release when the task cleans up, and drawRect
// makes it on demand.
KT_IMPLEMENT_CLASS(QVScoreVertiRulerView, KTRulerView)

namespace {

constexpr float kRulerWidth = 40;
constexpr float kStaffBase = 18;
constexpr int kStaffSize = 6;

KTImage* gBackground = nullptr;
bool gScoreRulerCleanUpRegistered = false;

} // namespace

void QVScoreVertiRulerViewCleanUpHandler(void*)
{
    KTReleaseAndClear(gBackground);
    gScoreRulerCleanUpRegistered = false;
}

QVScoreVertiRulerView::QVScoreVertiRulerView()
{
    if (gScoreRulerCleanUpRegistered)
        return;
    // Without a current task the flag stays false, so the next ruler constructed tries again. Once
    // set, it keeps later instances from registering the handler twice.
    if (KTTask* task = KTTask::getCurrentTask()) {
        task->registerCleanUpHandler(&QVScoreVertiRulerViewCleanUpHandler, nullptr);
        gScoreRulerCleanUpRegistered = true;
    }
}

float QVScoreVertiRulerView::getRulerWidth() { return kRulerWidth; }

float QVScoreVertiRulerView::clefXForKeySignature(int keySignature)
{
    const int accidentals = std::abs(keySignature);
    // Starts at 20: up to two accidentals leave it there, three give 16, four give 12, and five or
    // more give 8. Sharps and flats count alike, so -4 also gives 12.
    float x = kRulerWidth / 2;
    for (int limit : {3, 4, 5})
        if (accidentals >= limit)
            x -= 4;
    return x;
}

int QVScoreVertiRulerView::getShownKeySignature()
{
    auto* strip = dynamic_cast<QVScoreNoteView*>(getDocumentView());
    QVArrangement* arrangement = strip ? strip->getArrangement() : nullptr;
    TZToneScale* scale = arrangement ? arrangement->getToneScale() : nullptr;
    // A scale can only have come from a strip, so strip is not null once scale has been tested.
    return scale && strip->notesHaveTonalMeaning() ? scale->getKeySignature() : 0;
}

void QVScoreVertiRulerView::drawRect(_KTRect rect)
{
    auto* strip = dynamic_cast<QVScoreNoteView*>(getDocumentView());
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!strip || !context)
        return;
    const int keySignature = getShownKeySignature();
    const bool tonal = strip->notesHaveTonalMeaning();
    const _KTRect bounds = getBounds();
    const float height = bounds.height;

    if (!gBackground && bounds.width >= 1 && height >= 1) {
        // The gradient is the same for every ruler: made once, blitted after.
        gBackground = KTImage::createOffscreenBitmapWithSize(KTMakeSize(bounds.width, height));
        if (gBackground) {
            // This reference belongs to the global and is given up in the clean-up handler.
            gBackground->retain();
            gBackground->lockFocus();
            // The context is fetched again because lockFocus has redirected drawing to the image,
            // while the local context still belongs to the ruler.
            QVScoreNoteView::drawGradientRows(KTGraphicsContext::getCurrentContext(), KTMakeRect(0, 0, bounds.width, height + 1), height);
            gBackground->unlockFocus();
        }
    }
    if (gBackground)
        gBackground->drawAtPoint(KTMakePoint(0, 0));
    else
        QVScoreNoteView::drawGradientRows(context, rect, height);
    QVScoreNoteView::drawStaffLines(context, rect, height, tonal);

    const float clefX = clefXForKeySignature(keySignature);
    const float baseY = height / 2 + kStaffBase;
    QVScoreNoteImages* glyphs = QVScoreNoteImages::si();
    if (!glyphs)
        return;
    glyphs->drawClefAt(KTMakePoint(clefX, baseY), kStaffSize);
    // A signature of 0 has no accidentals to draw. With four flats the clef is at x 12 and the
    // signature starts at 17.
    if (keySignature != 0)
        glyphs->drawKeySignatureAt(keySignature, KTMakePoint(clefX + 5, baseY), kStaffSize);
}
