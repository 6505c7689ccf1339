// KTTextAutoCompleter: completes what the user types into a text view from a
// fixed list of candidates. The text view offers every key to its completer
// first; the completer may take it, write the rest of the first matching
// candidate into the text with that tail selected, and float a list of the
// other candidates under the view, through which the arrow keys move.
//
//     KTTextAutoCompleter* completer = KTTextMultiWordAutoCompleter::createWithCompletions(
//         KTList::createWithObjects(KTSTR("Apricot"), KTSTR("Apron"), nullptr));
//     field->setAutoCompleter(completer);    // handed to the field editor while editing
//
// The single-word completer treats all text before the insertion point as
// one word; the multi-word completer completes each entry of a comma
// separated list. An item may be an alias: matched by its own text, it
// completes to another item's text ("nyc -> New York").
//
// The text view is not retained (it retains the completer). The pop-up list
// and its window live from the first showing until the completer is released.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTDisplayGroup;
class KTOutlineView;
class KTTextAutoCompleter;
class KTTextView;
class KTWindow;

class KTTextAutoCompleterItem : public KTObject {
    KT_DECLARE_CLASS(KTTextAutoCompleterItem)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The description, the own completion and, for an alias, "-> <title>".
    KTString* getObjectDescription() override;
    // "getMenuTitle" answers a "KTString *"; other names go to KTObject.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    // A new autoreleased item; a null string fails the assertion "completion".
    static KTTextAutoCompleterItem* createWithCompletion(KTString* completion);

    virtual void setCompletion(KTString* completion);
    // The completion item's completion for an alias, else the own one.
    virtual KTString* getCompletion();
    virtual void setTitle(KTString* title);
    // The own title, else the completion.
    virtual KTString* getTitle();
    // Not retained.
    virtual void setCompleter(KTTextAutoCompleter* completer);
    virtual KTTextAutoCompleter* getCompleter();
    // Retained; makes this item an alias of the other.
    virtual void setCompletionItem(KTTextAutoCompleterItem* item);
    virtual KTTextAutoCompleterItem* getCompletionItem();
    // "nyc -> New York" for an alias, else the title.
    virtual KTString* getMenuTitle();

    bool isAlias() const { return _completionItem != nullptr; }
    // The own completion text, which matches an alias.
    KTString* getOwnCompletion() const { return _completion; }

private:
    KTString* _title = nullptr;
    KTString* _completion = nullptr;
    KTTextAutoCompleter* _completer = nullptr;
    KTTextAutoCompleterItem* _completionItem = nullptr;
};

class KTTextAutoCompleter : public KTResponder {
    KT_DECLARE_CLASS(KTTextAutoCompleter)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Creating and filling

    // An item per string, in order; a null list fails the assertion "completions".
    virtual void initWithCompletions(KTList* completions);
    // Replaces the items by the list's objects; their completer is not touched.
    virtual void setItems(KTList* items);
    virtual KTList* getItems();
    // A null item or one already held is ignored.
    virtual void addItem(KTTextAutoCompleterItem* item);
    virtual void addItemsFromList(KTList* items);
    virtual void removeItem(KTTextAutoCompleterItem* item);
    virtual void removeItemsFromList(KTList* items);

    //==============================================================================
    // Lookups

    virtual void setCompletion(KTString* completion);
    KTString* getCompletion() const { return _currentCompletion; }
    // The items that are not aliases, in proposal order.
    virtual void setProposedItems(KTList* items);
    KTList* getProposedItems() const { return _proposals; }
    // Clamped, without wrapping: past the end the first item, before the start
    // the last; nil without items.
    virtual KTTextAutoCompleterItem* getItemRelativeToIndex(int index, int offset);
    // The non-alias item whose value for the key equals the value, moved by
    // the offset over aliases; see KTTextAutoCompleter.cpp.
    virtual KTTextAutoCompleterItem* getItemForKeyValueAndOffset(KTString* key, KTString* value, int offset);
    // A new autoreleased list of the items whose value for the key begins with the prefix.
    virtual KTList* getItemsForKeyAndPrefix(KTString* key, KTString* prefix, bool ignoringCase);
    // A new autoreleased list of the values that are set.
    virtual KTList* getValuesForKeyFromItems(KTString* key, KTList* items);

    //==============================================================================
    // Driving the completion

    // Every key-down of an editable text view; true consumes the key.
    virtual bool tryCompletionInTextView(KTTextView* textView, KTString* key, int keyFlags);
    virtual void prepareCompletion(KTTextView* textView, KTString* key);
    // The entry around the insertion point, white space trimmed at its ends.
    virtual KTRange getCursorItemRange();
    // The trimmed text back to the separator followed by the key; nil when
    // there is no such text.
    virtual KTString* getPrefixToSearch(KTString* key);
    virtual bool proceedCompletionInTextViewForOffset(KTTextView* textView, int offset);
    virtual bool proceedCompletionInTextView(KTTextView* textView, KTString* key);
    virtual void proceedCompletionFromDisplayGroup();

    //==============================================================================
    // The pop-up list

    virtual void configureOutlineColumns(KTOutlineView* outline);
    // Shows every item for the view.
    virtual void activateMenuWindow(KTTextView* textView);
    virtual void activateMenuWindow();
    virtual bool activateMenuWindowAndSelectCurrentItem();
    // Once; a later call while the window exists does nothing.
    virtual void createMenuWindow();
    virtual void closeMenuWindow();
    // False only for a tab, which keyboard navigation needs.
    virtual bool shouldHandleKeySequence(KTString* key);
    // Single selection here.
    virtual void configureOutlineView(KTOutlineView* outline);
    // The characters that separate entries; none here.
    virtual KTString* getSeparatorCharacterSet();

    KTWindow* getMenuWindow() const { return _window; }
    KTOutlineView* getListView() const { return _listView; }
    KTDisplayGroup* getProposalGroup() const { return _proposalGroup; }
    KTDisplayGroup* getSelectionGroup() const { return _selectionGroup; }
    KTTextView* getTextView() const { return _textView; }

protected:
    // The backward range from the selection to the separator; an empty range
    // when the scan answers a negative length (the caret before a separator).
    KTRange getBackwardRange();
    void sortProposals();

    KTList* _items = nullptr;
    KTString* _currentCompletion = nullptr;
    KTList* _proposals = nullptr;
    KTDisplayGroup* _proposalGroup = nullptr;
    KTDisplayGroup* _selectionGroup = nullptr;
    KTWindow* _window = nullptr;
    KTOutlineView* _listView = nullptr;
    KTTextView* _textView = nullptr;
};

class KTTextSingleWordAutoCompleter : public KTTextAutoCompleter {
    KT_DECLARE_CLASS(KTTextSingleWordAutoCompleter)
public:
    // A new autoreleased completer with an item per string.
    static KTTextSingleWordAutoCompleter* createWithCompletions(KTList* completions);
};

class KTTextMultiWordAutoCompleter : public KTTextAutoCompleter {
    KT_DECLARE_CLASS(KTTextMultiWordAutoCompleter)
public:
    // A new autoreleased completer with an item per string.
    static KTTextMultiWordAutoCompleter* createWithCompletions(KTList* completions);
    // ",".
    KTString* getSeparatorCharacterSet() override;
    // Also allows multiple selection.
    void configureOutlineView(KTOutlineView* outline) override;
};

KTObject* _KTNew_KTTextAutoCompleterItem();
KTObject* _KTNew_KTTextAutoCompleter();
KTObject* _KTNew_KTTextSingleWordAutoCompleter();
KTObject* _KTNew_KTTextMultiWordAutoCompleter();
