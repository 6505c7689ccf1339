// The one way a class registers itself: KT_DECLARE_CLASS in the class body and
// KT_IMPLEMENT_CLASS in its source file give the class its factory
// (_KTNew_ followed by the class name) and a getClassDescription that
// registers the class on its first call.
//
//     class KTLock : public KTObject {
//         KT_DECLARE_CLASS(KTLock)
//     public:
//         ...
//     };
//     KT_IMPLEMENT_CLASS(KTLock, KTObject)       // in KTLock.cpp
//
#pragma once

class KTObject;
class KTClassDescription;

struct _KTClassSlot {
    KTClassDescription* description;
    bool isRegistering;
};

// Registers the class on the first call and answers its description; answers
// nil to a request that arrives while the class is registering itself.
KTClassDescription* _KTRegisterClass(_KTClassSlot& slot, const char* classname, KTObject* (*factory)(),
    const char* superClassname, void (*setup)(KTClassDescription*));

#define KT_DECLARE_CLASS(Class)                                                     \
public:                                                                             \
    static KTClassDescription* getClassDescriptionOfClass();                        \
    KTClassDescription* getClassDescription() override;                             \
                                                                                    \
private:

// Registering a class registers its superclass first, so that the superclass
// chain always resolves.
#define _KT_IMPLEMENT_CLASS(Class, registerSuper, superName, setup)                 \
    KTObject* _KTNew_##Class() { return new Class; }                                \
    KTClassDescription* Class::getClassDescriptionOfClass()                         \
    {                                                                               \
        static _KTClassSlot slot;                                                   \
        if (slot.description) [[likely]]                                            \
            return slot.description;                                                \
        registerSuper;                                                              \
        return _KTRegisterClass(slot, #Class, &_KTNew_##Class, superName, setup);   \
    }                                                                               \
    KTClassDescription* Class::getClassDescription() { return getClassDescriptionOfClass(); }

#define KT_IMPLEMENT_CLASS(Class, Super) \
    _KT_IMPLEMENT_CLASS(Class, Super::getClassDescriptionOfClass(), #Super, nullptr)
// setup adds the class's member variables, properties and action names.
#define KT_IMPLEMENT_CLASS_WITH_SETUP(Class, Super, setup) \
    _KT_IMPLEMENT_CLASS(Class, Super::getClassDescriptionOfClass(), #Super, setup)
// A class registered without a superclass name.
#define KT_IMPLEMENT_ROOT_CLASS(Class) _KT_IMPLEMENT_CLASS(Class, (void)0, nullptr, nullptr)

// The interned string of a literal, looked up once per call site.
#define KTSTR(literal)                                                              \
    ([]() -> KTString* {                                                            \
        static KTString* const _ktInterned = KTString::createStaticWithConstCString(literal); \
        return _ktInterned;                                                         \
    }())

// Stores value in an owning field: retains the new value and releases the old
// one; storing the same object again changes nothing.
template <class Field, class Value>
inline void KTAssign(Field*& field, Value* value)
{
    if (field == value)
        return;
    if (value)
        value->retain();
    Field* old = field;
    field = value;
    if (old)
        old->release();
}

template <class Field>
inline void KTReleaseAndClear(Field*& field)
{
    Field* old = field;
    field = nullptr;
    if (old)
        old->release();
}
