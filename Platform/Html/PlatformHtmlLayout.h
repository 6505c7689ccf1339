// One page laid out for a width: the blocks of a parsed page stacked from
// the top (the cells of a table row side by side), text broken into lines by the text engine, images scaled to fit,
// and the place of every piece of every link. The renderer keeps one per
// page shown and draws it at the scroll offset.
//
//     Platform::HtmlPageLayout layout;
//     layout.setDocument(page, images);   // images: one per block, nil where none
//     layout.layOut(400);
//     layout.draw(context, 10, 10 - scroll, region, isVisited);
//
// Page coordinates: origin at the page's top-left corner, y down, in pixels.
//
// Threads: main thread only, as the text engine.
#pragma once

#include "Platform/Html/PlatformHtmlDocument.h"
#include "Platform/Html/PlatformHtmlRenderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PlatformGraphicsContext;
class PlatformImageSurface;

namespace Platform {

class HtmlPageLayout {
public:
    HtmlPageLayout();
    ~HtmlPageLayout();
    HtmlPageLayout(const HtmlPageLayout&) = delete;
    HtmlPageLayout& operator=(const HtmlPageLayout&) = delete;

    // The page and its decoded images, one entry per block (nil for blocks
    // that are no images and for images that could not be had); forgets
    // the last layout.
    void setDocument(const HtmlDocument& document, std::vector<std::shared_ptr<PlatformImageSurface>> images);
    const HtmlDocument& getDocument() const { return _document; }
    // Lays the page out for the width (pixels; below 1 counts as 1).
    void layOut(double width);
    double getWidth() const { return _width; }
    double getHeight() const { return _height; }

    // Draws what lies inside the region (context coordinates) with the
    // page's top-left corner at (originX, originY) of the context. Links
    // for which isVisited answers true take the visited colour.
    void draw(PlatformGraphicsContext* context, double originX, double originY, const HtmlRect& region,
        const std::function<bool(int link)>& isVisited);
    // The link under a page point, -1 for none.
    int getLinkAt(double x, double y) const;
    // The pieces of a link, page coordinates.
    std::vector<HtmlRect> getLinkRects(int link) const;
    // The top of the block that holds the anchor, -1 when no block does.
    double getAnchorTop(const std::string& name) const;

private:
    struct TextBlock;
    struct Item;
    struct LinkArea;

    void layOutText(Item& item, const HtmlBlock& block, double x, double width);
    Item layOutBlock(size_t block, double x, double y, double available);
    // The blocks of the table row that starts at firstBlock, from y, which
    // moves below the row; answers the block after the row.
    size_t layOutTableRow(size_t firstBlock, double x, double& y, double available);

    HtmlDocument _document;
    std::vector<std::shared_ptr<PlatformImageSurface>> _images;
    std::vector<Item> _items;
    std::vector<LinkArea> _linkAreas;
    double _width = 0;
    double _height = 0;
};

} // namespace Platform
