// KTQualifierEditorPreset: the saved state of a search in the find editor:
// its groups (one per tab), the selected group, the result list's geometry
// and whether choosing the preset runs the search at once. The groups fold
// from the left into one qualifier, each joined by its own group join
// operator: ((g1 op2 g2) op3 g3) ..., empty groups skipped with theirs.
//
//     KTQualifierEditorPreset* preset = KTNewObject<KTQualifierEditorPreset>();
//     preset->addProxyGroup(group);              // selected: the first
//     KTQualifier* q = preset->getQualifier();   // nil when no group has rows
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTData;
class KTGroupQualifier;
class KTList;
class KTQualifier;
class KTQualifierEditor;

class KTQualifierEditorPreset : public KTObject {
    KT_DECLARE_CLASS(KTQualifierEditorPreset)
public:
    static void setUpClassDescription(KTClassDescription* d);
    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;
    // A preset without identifier gets a new one.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    virtual void setOutputPreferences(KTObject* preferences);
    virtual KTObject* getOutputPreferences() { return _outputPreferences; }
    virtual void setProxyGroups(KTList* groups);
    virtual KTList* getProxyGroups() { return _proxyGroups; }
    // Nil and present groups are ignored.
    virtual void addProxyGroup(KTGroupQualifier* group);
    // The selected group's removal selects the first remaining one.
    virtual void removeProxyGroup(KTGroupQualifier* group);
    virtual KTGroupQualifier* getProxyGroupAtIndex(int index);
    virtual int getIndexOfProxyGroup(KTGroupQualifier* group);
    virtual void setSelectedProxyGroup(KTGroupQualifier* group);
    // The first group when none is selected; nil without groups.
    virtual KTGroupQualifier* getSelectedProxyGroup();
    virtual bool getAutoSearch() { return _autoSearch; }
    // An autoreleased qualifier, nil when no group contributes.
    virtual KTQualifier* getQualifier();
    // The editor's active rows become the selected group's qualifiers (copies).
    virtual void adjustPresetFromInputController(KTQualifierEditor* editor);
    virtual void adjustPresetFromResultOutput(KTQualifierEditor* editor);
    virtual void adjustResultOutputFromPreset(KTQualifierEditor* editor);
    // Presets are not built from raw data: only logs.
    virtual void initWithData(KTData* data);

    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    KTString* getIdentifier() const { return _identifier; }
    void setIdentifier(KTString* identifier);

    // A new globally unique string.
    static KTString* createIdentifier();
    // A deep copy made through the key-value archiver; nil when it fails.
    static KTObject* createCopyOfObject(KTObject* object);

private:
    KTList* _proxyGroups = nullptr;
    KTGroupQualifier* _selectedProxyGroup = nullptr;
    KTObject* _outputPreferences = nullptr;
    bool _autoSearch = false;
    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
};

KTObject* _KTNew_KTQualifierEditorPreset();
