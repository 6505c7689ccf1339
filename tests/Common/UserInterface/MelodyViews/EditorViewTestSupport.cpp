/*
 * Builds the editor fixture that the melody view tests share: an application, a document with its
 * arrangement, and a controller whose window shows an 8000 x 3000 editor view through an 800 x 300
 * clip view. SetUp connects these and TearDown closes the controller before releasing them, while
 * the helpers fill tracks with evenly spaced notes. SpanMelodyRep turns a fixed span of time and
 * pitch into rectangles at the editor's current scale.
 */
#include "EditorViewTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {

KT_IMPLEMENT_CLASS(TestEditorView, QVEditorView)
KT_IMPLEMENT_CLASS(SpanMelodyRep, QVEditorMelodyRep)
KT_IMPLEMENT_CLASS(TestEditorController, QVHrmvViewController)

void SpanMelodyRep::calcRects()
{
    // Without an editor view there is no scale to work with, so the rectangles stay as they were.
    auto* editor = dynamic_cast<QVEditorView*>(getRepresentationView());
    if (!editor)
        return;
    const _KTPoint anchor = editor->getContentAnchor();
    // y grows downwards, so the highest pitch gives the top edge. With the anchor at y 1000 and
    // 0.1 pixels per cent, 6050 cents lies at 1000 - 605 = 395.
    const float top = anchor.y - highCents * editor->getCentHeight();
    const float left = float(anchor.x + start * editor->getPixPerSecond());
    _appearanceRect = _selectionRect = KTMakeRect(left, top, float((end - start) * editor->getPixPerSecond()),
        (highCents - lowCents) * editor->getCentHeight());
    _newBackgroundRect = _appearanceRect;
}

void EditorViewTest::SetUp()
{
    application = KTNewObject<TestFamilyApplication>();
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    document = KTNewObject<QVArrangementDocument>();
    arrangement = document->getArrangement();
    melody = melodyOfTrack(0);
    controller = KTNewObject<TestEditorController>();
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(800, 300));
    document->_addWindowController(controller);
    KTRef<TestEditorView> made = KTRef<TestEditorView>::adopt(KTNewObject<TestEditorView>());
    // A plain pointer: after SetUp the view lives on through the clip view and controller it is
    // handed to.
    view = made.get();
    view->setFrame(KTMakeRect(0, 0, 8000, 3000));
    KTRef<KTClipView> clipView = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clip = clipView.get();
    window->addView(clip);
    clip->setDocumentView(view);
    clip->setEnclosingFrame(KTMakeRect(0, 0, 800, 300));
    controller->setHrmvView(view);
    controller->makeWindow();
    window->orderFront();
}

void EditorViewTest::TearDown()
{
    controller->close();
    controller->release();
    document->release();
    application->release();
}

void EditorViewTest::addNotes(QVMelody* target, std::vector<float> pitches, double length, std::vector<float> energies)
{
    const int first = target->melodyNotes()->getCount();
    for (size_t i = 0; i < pitches.size(); ++i) {
        KTRef<QVMelodyNote> made = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // Continues after the existing notes, provided they have the same length: with two present
        // and a length of 0.5, the next starts at 1.0.
        const double start = (first + i) * length;
        made->initWithValues(start, start, start + length, pitches[i]);
        made->setMaximumEnergy(i < energies.size() ? energies[i] : 0.5f, start);
        target->_insertNoteAtIndex(made.get(), target->melodyNotes()->getCount());
    }
    // Leaves the undo stack empty, so a test finds only its own steps there.
    arrangement->getUndoManager()->clearStack();
}

void EditorViewTest::makeThreeMelodies()
{
    while (arrangement->getTracks()->getCount() < 3)
        arrangement->addTrack();
    for (int i = 0; i < 3; ++i)
        addNotes(melodyOfTrack(i), {6000.0f + 100 * i, 6200.0f + 100 * i});
}

std::vector<int> EditorViewTest::typeNumbers(KTList* types)
{
    std::vector<int> out;
    for (int i = 0; types && i < types->getCount(); ++i)
        out.push_back(static_cast<KTNumber*>(types->getObjectAtIndex(i))->getIntValue());
    return out;
}

} // namespace hrmvtest
