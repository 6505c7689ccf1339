// QVHrmvRulerView: the base of the rulers beside a melody view (time above,
// pitch to the left). It paints its background from a cached tile image,
// repeated in phase with the document view's content anchor so that the
// ruler's pattern lines up with the view's grid while both scroll. The tiles
// are built on the first drawing and rebuilt after invalidateBackgroundTiles;
// the views that own the rulers call it whenever what the tiles show changes.
//
//     KTRef<QVHrmvVertiRulerView> ruler = KTRef<QVHrmvVertiRulerView>::adopt(KTNewObject<QVHrmvVertiRulerView>());
//     scrollView->setVerticalRulerView(ruler.get());
//     ruler->invalidateBackgroundTiles();   // after a pitch zoom
//
// Without a document view every operation does nothing or answers its
// neutral value. Subclasses elsewhere override the virtual operations below,
// so they keep their order.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Views/KTRulerView.h"

class KTEvent;
class KTList;

class QVHrmvRulerView : public KTRulerView {
    KT_DECLARE_CLASS(QVHrmvRulerView)
public:
    void initObject() override;
    void releaseObjects() override;
    // Mouse moves outside tracking go to mouseMovedWithoutClick.
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return true; }
    // 25.
    float getRulerWidth() override;

    //==============================================================================
    // What the rulers answer (in this order of slots)

    // Rebuilds the tiles and their period and marks them valid.
    virtual void makeBackImage();
    // Paints the rectangle from the tiles, column 0 at the content anchor's x
    // and row 0 at its y plus the view's tile offset (both modulo the period).
    virtual void drawBackgroundForRect(_KTRect rect, KTList* tiles);
    // Which coordinates of a point place the tiles: both here.
    virtual _KTPoint adaptTileOffset(_KTPoint point);
    virtual _KTPoint adaptContentAncor(_KTPoint point);
    virtual bool wantsToTrackMouse();
    virtual void mouseMovedWithoutClick(_KTPoint point, int keyFlags);

    //==============================================================================
    // Tiles

    // The next drawing rebuilds the tiles.
    void invalidateBackgroundTiles() { _tilesAreValid = false; }
    // Repaints without rebuilding.
    void invalidateBackground() { setNeedsDisplay(); }
    KTList* getBackgroundTiles() const { return _backgroundTiles; }
    _KTRect getTileRect() const { return _tileRect; }
    bool areTilesValid() const { return _tilesAreValid; }

protected:
    // The document view's content anchor and tile offset when it is a melody
    // view (representation view), else the origin.
    _KTPoint documentContentAnchor();
    _KTPoint documentTileOffset();

    KTList* _backgroundTiles = nullptr;
    _KTRect _tileRect = {0, 0, 0, 0};
    bool _tilesAreValid = false;
};

KTObject* _KTNew_QVHrmvRulerView();
