// KTBrowserDataSource: what a column browser (KTBrowser) asks for everything
// it shows: the subitems of an item, the text of an item, whether an item has
// subitems, column widths, row heights and the pasteboard contents of a drag.
// An implementer is a KTObject that also derives from this class; the browser
// retains it and reaches it by cross-casting. Items are any KTObjects the
// source chooses; the null item is the root, whose subitems fill the first
// column.
//
//     class SongsSource : public KTObject, public KTBrowserDataSource { ... };
//     browser->setBrowserDataSource(source);
//     browser->reload();
//
// KTBrowserFileSystemDataSource (KTBrowserFileSystemDataSource.h) browses
// the file system from a start folder.
//
// Threads: main thread only.
#pragma once

class KTBrowser;
class KTList;
class KTObject;
class KTPasteboard;

class KTBrowserDataSource {
public:
    virtual ~KTBrowserDataSource() = default;
    // Null: the item has no subitems.
    virtual KTList* getSubitemsForBrowserItem(KTBrowser*, KTObject*) { return nullptr; }
    // As a rule a KTString; "Item" unless overridden.
    virtual KTObject* getValueForBrowserItem(KTBrowser* browser, KTObject* item);
    // Through the browser's subitem cache: true for a list with at least one item.
    virtual bool browserItemHasSubitems(KTBrowser* browser, KTObject* item);
    virtual void setValueForBrowserItem(KTBrowser*, KTObject*, KTObject*) {}
    // True when the source put the dragged items on the pasteboard.
    virtual bool browserWillProvideItems(KTBrowser*, KTList*, KTPasteboard*) { return false; }
    // Asked per column, with the item whose subitems the column shows.
    virtual float getColumnWidthForBrowserItem(KTBrowser*, KTObject*) { return 200; }
    virtual void setColumnWidthForBrowserItem(KTBrowser*, float, KTObject*) {}
    // -1 asks for the browser's row height.
    virtual float getRowHeightForBrowserItem(KTBrowser*, KTObject*) { return -1; }
};
