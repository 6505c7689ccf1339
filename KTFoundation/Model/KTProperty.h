// KTProperty: one key a class description lists for its class, with a
// transient flag that keeps it out of archives, a back reference to the
// listing description and optional potential values; KTAttribute adds the
// value type of a key that holds plain values or value objects.
//
//     description->addAttribute(KTAttribute::createAttributeWithNameAndType(
//         KTSTR("title"), KTAttributeType::getDefaultTypeForCType('@')));
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAttributeType;

class KTProperty : public KTObject {
    KT_DECLARE_CLASS(KTProperty)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;

    void setKey(KTString* key);
    KTString* getKey() const { return _key; }
    void setIsTransient(bool isTransient) { _isTransient = isTransient; }
    bool isTransient() const { return _isTransient; }
    // Not retained: the description owns its properties.
    void setOwnerClassDescription(KTClassDescription* owner) { _ownerClassDescription = owner; }
    KTClassDescription* getOwnerClassDescription() const { return _ownerClassDescription; }
    void setPotentialValues(KTList* values) { KTAssign(_potentialValues, values); }
    KTList* getPotentialValues() const { return _potentialValues; }

    // Undoable edits for the class-model editor.
    void _editKey(KTString* key);
    void _editIsTransient(bool isTransient);

    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

protected:
    KTString* _key = nullptr;
    bool _isTransient = false;
    KTClassDescription* _ownerClassDescription = nullptr;
    KTList* _potentialValues = nullptr;

private:
    static void setUpClassDescription(KTClassDescription* d);
};

class KTAttribute : public KTProperty {
    KT_DECLARE_CLASS(KTAttribute)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;

    // Formatters are held as plain objects through which editors show and
    // parse the value.
    static KTAttribute* createAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTObject* formatter);
    static KTAttribute* createAttributeWithNameAndType(KTString* name, KTAttributeType* type);
    static KTAttribute* createTransientAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTObject* formatter);
    static KTAttribute* createTransientAttributeWithNameAndType(KTString* name, KTAttributeType* type);
    // Same name, type, default formatter and transient flag (the same objects);
    // owner and potential values are not copied.
    static KTAttribute* createWithAttribute(KTAttribute* attribute);

    // The name is the property's key.
    void setName(KTString* name) { KTAssign(_key, name); }
    KTString* getName() const { return _key; }
    void setType(KTAttributeType* type) { KTAssign(_type, type); }
    KTAttributeType* getType() const { return _type; }
    void setDefaultFormatter(KTObject* formatter) { KTAssign(_defaultFormatter, formatter); }
    KTObject* getDefaultFormatter() const { return _defaultFormatter; }

    void _editName(KTString* name);
    void _editType(KTAttributeType* type);
    void _editDefaultFormatter(KTObject* formatter);

    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTAttributeType* _type = nullptr;
    KTObject* _defaultFormatter = nullptr;
};

KTObject* _KTNew_KTProperty();
KTObject* _KTNew_KTAttribute();
