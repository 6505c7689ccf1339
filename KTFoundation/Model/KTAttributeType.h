// KTAttributeType: the value type of an attribute, named by a one-character C
// type code ("@" for every object type) and, for object values, the class name
// of the values. Default types are shared: every request for the same code or
// class name answers the same object.
//
//     KTAttributeType* flag = KTAttributeType::getDefaultTypeForCType('b');
//     KTAttributeType* text = KTAttributeType::getDefaultTypeForClassname(KTSTR("KTString"));
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAttributeType : public KTObject {
    KT_DECLARE_CLASS(KTAttributeType)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    static KTAttributeType* createAttributeTypeWithNameAndCType(KTString* name, KTString* cType);
    static KTAttributeType* createAttributeTypeWithName(KTString* name);
    static KTAttributeType* createAttributeTypeWithNameAndClassname(KTString* name, KTString* classname);
    static KTAttributeType* getDefaultTypeForCType(KTString* cType);
    static KTAttributeType* getDefaultTypeForCType(char cType);
    static KTAttributeType* getDefaultTypeForClassname(KTString* classname);
    // A source-code title ("int", "KTRect") gives the default type of its
    // code; any other title is taken as a class name.
    static KTAttributeType* getDefaultTypeForSourceCodeType(KTString* title);

    // The source-code type table: title to code, in a fixed order that the
    // index operations use. An index outside the table is a list index error.
    static KTDictionary* getSourceCodeTypeDict();
    static KTList* getSourceCodeTitles();
    static KTList* getCTypes();
    static int getIndexForCType(KTString* cType);
    static int getIndexForSourceCodeTitle(KTString* title);
    static KTString* getCTypeForIndex(int index);
    static KTString* getSourceCodeTitleForIndex(int index);
    static KTString* getSourceCodeTitleForCType(KTString* cType);

    void setName(KTString* name) { KTAssign(_name, name); }
    KTString* getName() const { return _name; }
    void setCType(KTString* cType) { KTAssign(_cType, cType); }
    KTString* getCType() const { return _cType; }
    void setClassname(KTString* classname) { KTAssign(_classname, classname); }
    KTString* getClassname() const { return _classname; }
    void setEnumName(KTString* enumName) { KTAssign(_enumName, enumName); }
    KTString* getEnumName() const { return _enumName; }
    void setMaxLength(int maxLength) { _maxLength = maxLength; }
    int getMaxLength() const { return _maxLength; }
    bool hasMaxLength();

    // Undoable edits for the class-model editor: each registers the inverse
    // call with the old value, then sets.
    void _editName(KTString* name);
    void _editCType(KTString* cType);
    void _editClassname(KTString* classname);
    void _editEnumName(KTString* enumName);
    void _editMaxLength(int maxLength);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _name = nullptr;
    KTString* _cType = nullptr;
    KTString* _classname = nullptr;
    KTString* _enumName = nullptr;
    int32_t _maxLength = -1;
};

KTObject* _KTNew_KTAttributeType();
