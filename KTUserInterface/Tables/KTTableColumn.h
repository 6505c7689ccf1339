// KTTableColumn: one column of a table view: its identity, title, width and
// width limits, the two controls that draw its header cell and every data
// cell, whether its cells may be edited in place, and its sorting state. A
// column is a plain object, not a view: it never draws anything itself; the
// table and its header draw through its prototypes.
//
//     KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
//     column->setIdentifier(KTSTR("name"));
//     column->setTitle(KTSTR("Name"));
//     column->setWidth(160);
//     table->addTableColumn(column.get());     // the table reloads
//
// The width is stored as given; only mouse resizing in the header keeps it
// within the limits.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTControl;
class KTFormatter;
class KTLocale;
class KTString;
class KTTableHeaderView;
class KTTableView;

class KTTableColumn : public KTObject {
    KT_DECLARE_CLASS(KTTableColumn)
public:
    static void setUpClassDescription(KTClassDescription* d);
    // A column made new gets a header field, a data field and the title "Column".
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Prototypes (retained; the same object again changes nothing)

    void setHeaderPrototype(KTControl* control);
    KTControl* getHeaderPrototype() const { return _headerPrototype; }
    void setDataPrototype(KTControl* control);
    KTControl* getDataPrototype() const { return _dataPrototype; }
    // The data prototype's "formatter" by key; nil without a data prototype.
    KTFormatter* getDataFormatter();

    //==============================================================================
    // Geometry

    // Stored unchanged; the table redisplays.
    void setWidth(float width);
    float getWidth() const { return _width; }
    void setMinWidth(float width) { _minWidth = width; }
    float getMinWidth() const { return _minWidth; }
    void setMaxWidth(float width) { _maxWidth = width; }
    float getMaxWidth() const { return _maxWidth; }
    // Not retained; only the table sets it.
    void setTableView(KTTableView* table) { _tableView = table; }
    KTTableView* getTableView() const { return _tableView; }
    // The header of the column's table, nil without one.
    KTTableHeaderView* getTableHeaderView();

    //==============================================================================
    // Identity and title

    // Retained.
    void setIdentifier(KTObject* identifier);
    KTObject* getIdentifier() const { return _identifier; }
    // An equal title changes nothing; a new one redisplays the header.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setLocalizationHint(KTString* hint);
    KTString* getLocalizationHint() const { return _localizationHint; }
    // The own hint wins over the one passed in; an unchanged text is not set.
    virtual void localizeWithLocal(KTLocale* locale, KTString* hint);

    //==============================================================================
    // Behaviour

    void setDataPrototypeTracksMouseDown(bool flag) { _dataPrototypeTracksMouseDown = flag; }
    bool dataPrototypeTracksMouseDown() const { return _dataPrototypeTracksMouseDown; }
    void setEditable(bool flag) { _isEditable = flag; }
    bool isEditable() const { return _isEditable; }
    void setShouldUseFormatterToSort(bool flag) { _shouldUseFormatterToSort = flag; }
    bool shouldUseFormatterToSort() const { return _shouldUseFormatterToSort; }

    //==============================================================================
    // Sorting: the setters of the state ask the table to sort again and
    // redisplay the header.

    void setSortingAllowed(bool flag);
    bool isSortingAllowed() const { return _sortingAllowed; }
    void setIsSorting(bool flag);
    bool isSorting() const { return _isSorting; }
    // 0 ascending, 1 descending.
    void setSortOrderDirection(int direction);
    int getSortOrderDirection() const { return _sortOrderDirection; }

    //==============================================================================
    // Layout in the preferences

    // A string identifier itself; for a column association the key bound to
    // its "value"; else the title (nil without identifier).
    KTString* getPreferenceIdentifier();
    // "identifier" (when there is one), "width", "sortOrderDirection", "isSorting".
    KTObject* getGeometryDescription();
    // Only an object of exactly the class KTDictionary; entries of the wrong
    // class are skipped. The identifier is not applied.
    void setGeometryWithDescription(KTObject* description);

    // Passed to the prototypes before the window's responders go.
    virtual void responderHierarchyWillBeReleased();

private:
    // After a sorting change: the table sorts again, the header redisplays.
    void sortingDidChange();

    KTControl* _headerPrototype = nullptr;
    KTControl* _dataPrototype = nullptr;
    float _width = 100;
    float _maxWidth = 2000;
    float _minWidth = 20;
    KTTableView* _tableView = nullptr;
    KTObject* _identifier = nullptr;
    KTString* _title = nullptr;
    bool _dataPrototypeTracksMouseDown = false;
    bool _isEditable = false;
    bool _sortingAllowed = false;
    bool _isSorting = false;
    int32_t _sortOrderDirection = 0;
    bool _shouldUseFormatterToSort = false;
    KTString* _localizationHint = nullptr;
};

KTObject* _KTNew_KTTableColumn();
