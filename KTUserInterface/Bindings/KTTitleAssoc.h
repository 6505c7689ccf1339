// The title associations put text from the model into controls and windows
// and write nothing back:
// - KTTitleAssoc shows the "value" of the selected object as a control's
//   object value and enables the control from a bound "enabled";
// - KTTitlesAssoc fills the item titles of a pop-up button or combo box with
//   one key ("values") of every displayed object of a group;
// - KTFormattedTitleAssoc composes a control's or window's title from a
//   format and up to five values bound as "value1", "value2", ..., each
//   optionally passed through a formatter.
//
//     association->setObject(window);
//     association->setFormat(KTSTR("%@ — %@"));
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value1"), KTSTR("name"), documents);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value2"), KTSTR("state"), documents);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTFormatter;

class KTTitleAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTTitleAssoc)
public:
    // Multiple selection is on.
    void initObject() override;

    // "Control Title".
    KTString* getName() override;
    // Controls but the qualifier editor.
    bool isValidForObject(KTObject* object) override;
    // "value", "enabled".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // An empty selection shows nil and leaves the enabled state alone.
    void subjectChanged() override;
};

class KTTitlesAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTTitlesAssoc)
public:
    // Multiple selection is off.
    void initObject() override;

    // "Titles".
    KTString* getName() override;
    bool isValidForObject(KTObject* object) override;
    // "values".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Only an object of exactly the class KTPopUpButton or KTComboBox gets
    // the titles; an object without a value for the key shows "".
    void subjectChanged() override;
};

class KTFormattedTitleAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTFormattedTitleAssoc)
public:
    // Creates the formatter dictionary.
    void initObject() override;
    void releaseObjects() override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    // "Formatted Title".
    KTString* getName() override;
    // Controls and windows.
    bool isValidForObject(KTObject* object) override;
    // "value1" up to one more than the number of bindings.
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // The format filled with the values, or the null title when they are all
    // nil, becomes the title. A format with conversions other than "%@" and
    // "%%", or with more "%@" than bindings, shows the null title and is
    // logged. Raises "KTNotImplementedException" for more than five bindings
    // with a value.
    void subjectChanged() override;

    // The number of bindings plus one.
    int getValueAspectCount();
    KTFormatter* getFormatterForAspect(KTString* aspect);
    void setFormatterForAspect(KTFormatter* formatter, KTString* aspect);
    void setFormat(KTString* format);
    KTString* getFormat() const { return _format; }
    void setNullTitle(KTString* title);
    KTString* getNullTitle() const { return _nullTitle; }

    // Whether format holds only "%@" and "%%" conversions, at most
    // valueCount of the first.
    static bool isFormatAcceptable(KTString* format, int valueCount);

    static void setUpClassDescription(KTClassDescription* d);

private:
    KTDictionary* _formatters = nullptr;
    KTString* _format = nullptr;
    KTString* _nullTitle = nullptr;
};

KTObject* _KTNew_KTTitleAssoc();
KTObject* _KTNew_KTTitlesAssoc();
KTObject* _KTNew_KTFormattedTitleAssoc();
