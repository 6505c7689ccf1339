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
#include "KTFoundation/Runtime/KTObject.h"

class KTAttributeType : public KTObject {
    KT_DECLARE_CLASS(KTAttributeType)
public:
    void releaseObjects() override;

    static KTAttributeType* createAttributeTypeWithNameAndCType(KTString* name, KTString* cType);
    static KTAttributeType* createAttributeTypeWithName(KTString* name);
    static KTAttributeType* createAttributeTypeWithNameAndClassname(KTString* name, KTString* classname);
    static KTAttributeType* getDefaultTypeForCType(KTString* cType);
    static KTAttributeType* getDefaultTypeForCType(char cType);
    static KTAttributeType* getDefaultTypeForClassname(KTString* classname);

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

private:
    KTString* _name = nullptr;
    KTString* _cType = nullptr;
    KTString* _classname = nullptr;
    KTString* _enumName = nullptr;
    int32_t _maxLength = -1;
};

KTObject* _KTNew_KTAttributeType();
