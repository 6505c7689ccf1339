// What the score and arrangement representation tests share: a melody in D
// major on a time map of two 4/4 bars then 3/4 (120 quarters a minute, so a
// quarter is 0.5 s), with a note tied across a bar line, three triplet
// eighths and a quarter that leaves a 16th rest; a melody view of the tests'
// own that answers pixels per second, the anchor and group selection; and a
// recorder of the glyphs the score-note drawer draws.
#pragma once

#include "Graphics/KTGraphicsTestSupport.h"
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"

#include <string>
#include <vector>

namespace scoretest {

inline bool reptestSameRect(_KTRect a, _KTRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct Drawn {
    std::string name;
    float x, y;
    bool operator==(const Drawn& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Drawn& drawn)
{
    return out << drawn.name << " at (" << drawn.x << ", " << drawn.y << ")";
}

// Answers what the score strip borrows from its melody view.
class ScoreTestMelodyView : public hrmvtest::TestHrmvView {
    KT_DECLARE_CLASS(ScoreTestMelodyView)
public:
    bool shouldSelectNoteGroups() override { return selectsGroups; }
    bool selectsGroups = false;
};

// An arrangement view whose scale and standard height the test sets.
class TestArrangementView : public QVArrangementView {
    KT_DECLARE_CLASS(TestArrangementView)
public:
    void setPixPerSecond(float value) { _pixPerSecond = value; }
    void setTrackHeightValue(int height)
    {
        _standardTrackHeight = height;
        _calcScalesAndSizes();
    }
};

// One note of the fixture melody: scale note, score position in quanta.
struct NoteSpec {
    int scaleNote;
    int quanta;
};

// Two 4/4 bars then 3/4, 120 quarters a minute; D major.
void prepareScoreArrangement(QVArrangement* arrangement);
// F#, three triplet eighths (G#, A, B), an E of six quarters from two
// quarters before the first bar line, a C of a quarter and a 16th on the 3/4
// bar's start, then a D.
std::vector<NoteSpec> standardNotes();
// Adds the notes with times and score positions that agree on the time map,
// not recorded for undo.
void addScoreNotes(QVMelody* melody, const std::vector<NoteSpec>& notes);

class ScoreFixture : public hrmvtest::HrmvViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void addScoreNotes(const std::vector<NoteSpec>& notes)
    {
        scoretest::addScoreNotes(melody, notes);
        undo()->clearStack();
    }
    std::vector<std::string> names() const;

    std::vector<Drawn> drawn;
};

} // namespace scoretest
