// The instrument's note editor under test: the panel of the stand-alone
// application on the headless loop (the shipped "Tivorn", the green theme)
// with a phrase of four known notes on key 60 shown in the editor tab.
#pragma once

#include "../Panel/PanelTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Editor/OVEditorView.h"

#include <vector>

class EditorTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped())
            return;
        editor = controller->getEditorView();
        ASSERT_NE(editor, nullptr);
    }

    // Four notes of half a second at 60, 62, 64 and 67 semitones (cents
    // 6000, 6200, 6400, 6700), played unprocessed, at the tempo.
    QVArrangement* makeFixturePhrase(double tempo = 120, const std::string& name = "")
    {
        AnalysedWave* wave = makeWave(2.0, true, name.empty() ? "fixture" + std::to_string(phrases.size()) + ".wav" : name);
        const float cents[] = {6000, 6200, 6400, 6700};
        for (int i = 0; i < 4; ++i)
            addNote(wave, 0.5 * i, 0.5 * i + 0.01, 0.5 * (i + 1), cents[i]);
        KTRef<QVArrangement> phrase = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        QVTrack* track = phrase->addTrack();
        QVWaveSegment* segment = makeSegment(wave);
        segment->insertInMelodyAtTimeAfterNote(track->getMelody(), segment->firstNote()->timeAnchorInMelody(), nullptr);
        QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound();
        params->setTimeModeForPlainPlayback(1);
        segment->setPlayAlgorithm(params);
        segment->validate();
        phrase->getTimeTrack()->setTempo(phrase->getTimeTrack()->getFirstTimeDefinition(), tempo, true);
        phrase->setArrangementPlayRange(0.0, 2.0, false);
        phrases.push_back(phrase);
        return phrase.get();
    }

    // The fixture phrase on the key, shown in the editor.
    OVKeyMapping* showFixture(uint8_t key = 60, double tempo = 120)
    {
        OVKeyMapping* mapping = mapPhrase(key, makeFixturePhrase(tempo));
        editor->setKeyMapping(mapping);
        return mapping;
    }

    QVMelody* melody() { return editor->getMelody(); }
    QVMelodyNote* note(int index) { return static_cast<QVMelodyNote*>(melody()->melodyNotes()->getObjectAtIndex(index)); }
    TZDisplayRep* melodyRep() { return editor->getCurrentMelodyRep(); }
    KTList* noteReps() { return melodyRep()->getSubRepresentations(); }
    OVEditorNoteRep* repOf(QVMelodyNote* item)
    {
        KTList* reps = noteReps();
        for (int i = 0; reps && i < reps->getCount(); ++i) {
            auto* rep = static_cast<OVEditorNoteRep*>(reps->getObjectAtIndex(i));
            if (rep->getDisplayedItem() == item)
                return rep;
        }
        return nullptr;
    }
    // The tube of the note, its rectangles brought up to date.
    _KTRect tubeOf(int index)
    {
        OVEditorNoteRep* rep = repOf(note(index));
        rep->getNewBackgroundRect();
        return rep->getAppearanceRect();
    }
    _KTPoint centreOf(int index, float fraction = 0.5f)
    {
        const _KTRect tube = tubeOf(index);
        return KTMakePoint(tube.x + fraction * tube.width, tube.y + 0.5f * tube.height);
    }
    std::vector<float> pitches()
    {
        std::vector<float> out;
        for (int i = 0; i < melody()->melodyNotes()->getCount(); ++i)
            out.push_back(note(i)->displayPitchCenter());
        return out;
    }
    // Brings the editor to the scales through its zoom.
    void setScales(float pixelsPerSecond, float pixelsPerCent)
    {
        editor->_doZoom(pixelsPerSecond / editor->getPixPerSecond(), pixelsPerCent / editor->getCentHeight(), 3);
    }
    // A drag as the family view's mouse tracking delivers it, in one event.
    void drag(_KTPoint from, std::vector<_KTPoint> through, int flags = 0, int clicks = 1)
    {
        editor->mouseDown(from, flags, clicks);
        _KTPoint previous = from;
        for (const _KTPoint& point : through) {
            editor->mouseMoved(point, previous, flags);
            previous = point;
        }
        editor->mouseUp(previous, flags);
        if (KTUndoManager* manager = editor->getUndoManager())
            manager->newUndoFrame();
    }
    void click(_KTPoint at, int flags = 0, int clicks = 1) { drag(at, {}, flags, clicks); }
    void perform(const char* name)
    {
        editor->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
    }

    OVEditorView* editor = nullptr;
};
