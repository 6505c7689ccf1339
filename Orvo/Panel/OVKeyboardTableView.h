// OVKeyboardTableView: the key table of the instrument panel. Its first
// column is covered by a drawn piano keyboard for the table's rows (key 72 at
// the top down to key 36), with octave labels and a grid line under every
// row; a held or drop-target key is lit. Pressing a drawn key sends
// "OVKeyboardTableViewNoteOnAction" to the table's responder with {"row": r}
// and, when the mouse is released anywhere, "OVKeyboardTableViewNoteOffAction"
// for the same row; a double click on the phrase column posts
// "OVKeyboardTableViewInitsEdit".
//
//     table->setHighlightedRowsArray(instrument->getPressedNoteNumbers() + 36);   // keys 36 up
//     table->highlightRowsInRange(KTMakeRange(row, 1));                           // a drop target
//
// Rows are drawn 16 pixels apart: row i's top line lies at y = 1 + 16 i.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Tables/KTTableView.h"

#include <cstdint>

class KTAppearance;
class KTColor;
class KTGraphicsContext;
class KTString;

class OVKeyboardTableView : public KTTableView {
    KT_DECLARE_CLASS(OVKeyboardTableView)
public:
    static constexpr int kHighlightCount = 128;
    static constexpr float kRowPitch = 16.0f;

    // No highlight, no drop feedback of the table's own.
    void initObject() override;

    //==============================================================================
    // Highlights

    // Clears every highlight, then lights range.length rows from
    // range.location, kept inside 0 to 127.
    void highlightRowsInRange(KTRange range);
    // Row r is lit as keys[rows - 1 - r]: keys[0] is the bottom row.
    void setHighlightedRowsArray(const uint8_t* keys);
    virtual bool isRowHighlighted(int row);

    //==============================================================================
    // View

    void draggingExited(KTDraggingInfo* info) override;
    // The row under the point: a drop goes onto a key.
    int getRowForDropLocation(_KTPoint point) override;
    // Grown by 12 pixels up and down: a drawn key overlaps its neighbours.
    void setNeedsDisplayRect(_KTRect rect) override;
    // Column 0 lies under the drawn keyboard.
    void drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row) override;
    bool handleEvent(KTEvent* event) override;
    // The note actions go to the table's responder.
    void handleAction(KTAction* action) override;
    void drawRect(_KTRect rect) override;

    // Forgets the shared keyboard images; they load again on the next draw.
    static void clearResourceCache();
    // Whether the shared keyboard images are loaded (for tests).
    static bool _hasLoadedImages();

private:
    void drawOctaveLabel(KTGraphicsContext* context, KTString* label, float baseline, KTAppearance* theme, KTColor* gridColor);
    // The strip of the drawn keyboard that a highlight change redraws.
    void setNeedsDisplayHighlightStrip();
    void sendNoteAction(const char* name, int row);

    uint8_t _highlights[kHighlightCount] = {};
};

// Forgets the shared images and the registration of this handler.
void OVKeyboardTableViewCleanUpHandler(void* argument);

KTObject* _KTNew_OVKeyboardTableView();
