// The one way a class registers itself: KT_DECLARE_CLASS in the class body and
// KT_IMPLEMENT_CLASS in its source file give the class its factory
// (_KTNew_ followed by the class name) and a getClassDescription that
// registers the class on its first call. KT_IMPLEMENT_CLASS also records the
// class in its layer's list, and start-up registers every recorded class on the
// main thread, layer by layer, before any other thread can ask for one.
//
//     class KTLock : public KTObject {
//         KT_DECLARE_CLASS(KTLock)
//     public:
//         ...
//     };
//     KT_IMPLEMENT_CLASS(KTLock, KTObject)       // in KTLock.cpp
//
// A library states its layer with the compile definition KT_CLASS_LAYER
// (0 the foundation, 1 audio, 2 user interface, 3 shared model, 4 shared user
// interface, 5 the instrument); start-up registers lower layers first.
//
// Threads: registration runs on the main thread at start-up; afterwards
// getClassDescriptionOfClass only reads.
#pragma once

class KTObject;
class KTClassDescription;

#ifndef KT_CLASS_LAYER
#define KT_CLASS_LAYER 0
#endif
// The last layer start-up registers; test executables record their own
// classes under a higher layer and leave them to register on first use.
constexpr int kKTLastClassLayer = 5;

struct _KTClassSlot {
    KTClassDescription* description;
    bool isRegistering;
};

// Registers the class on the first call and answers its description; answers
// nil to a request that arrives while the class is registering itself.
KTClassDescription* _KTRegisterClass(_KTClassSlot& slot, const char* classname, KTObject* (*factory)(),
    const char* superClassname, void (*setup)(KTClassDescription*));

// One implemented class, recorded before main by a static initializer; the
// records form a list that allocates nothing.
struct _KTClassRecord {
    const char* classname;
    KTClassDescription* (*registerClass)();
    int layer;
    _KTClassRecord* next;
    _KTClassRecord(const char* classname, KTClassDescription* (*registerClass)(), int layer) noexcept;
};

// Every class implemented in the linked program, in no particular order.
const _KTClassRecord* KTGetFirstClassRecord() noexcept;
// Main thread: registers every recorded class of layers first to last, lower
// layers first and within a layer by name. Answers how many were recorded.
int KTRegisterRecordedClasses(int firstLayer, int lastLayer);

#define KT_DECLARE_CLASS(Class)                                                     \
public:                                                                             \
    static KTClassDescription* getClassDescriptionOfClass();                        \
    KTClassDescription* getClassDescription() override;                             \
                                                                                    \
private:

// Registering a class registers its superclass first, so that the superclass
// chain always resolves.
#define _KT_IMPLEMENT_CLASS_WITH_FACTORY(Class, registerSuper, superName, setup, factory) \
    KTClassDescription* Class::getClassDescriptionOfClass()                         \
    {                                                                               \
        static _KTClassSlot slot;                                                   \
        if (slot.description) [[likely]]                                            \
            return slot.description;                                                \
        registerSuper;                                                              \
        return _KTRegisterClass(slot, #Class, factory, superName, setup);           \
    }                                                                               \
    KTClassDescription* Class::getClassDescription() { return getClassDescriptionOfClass(); } \
    static _KTClassRecord _ktClassRecord_##Class(#Class, &Class::getClassDescriptionOfClass, KT_CLASS_LAYER);

#define _KT_IMPLEMENT_CLASS(Class, registerSuper, superName, setup)                 \
    KTObject* _KTNew_##Class() { return new Class; }                                \
    _KT_IMPLEMENT_CLASS_WITH_FACTORY(Class, registerSuper, superName, setup, &_KTNew_##Class)

#define KT_IMPLEMENT_CLASS(Class, Super) \
    _KT_IMPLEMENT_CLASS(Class, Super::getClassDescriptionOfClass(), #Super, nullptr)
// setup adds the class's member variables, properties and action names.
#define KT_IMPLEMENT_CLASS_WITH_SETUP(Class, Super, setup) \
    _KT_IMPLEMENT_CLASS(Class, Super::getClassDescriptionOfClass(), #Super, setup)
// A class whose factory makes something other than the class itself (an
// abstract class whose decoded instances are of a concrete subclass): the
// source defines KTObject* _KTNew_<Class>() itself. setup may be nullptr.
#define KT_IMPLEMENT_CLASS_WITH_FACTORY(Class, Super, setup) \
    _KT_IMPLEMENT_CLASS_WITH_FACTORY(Class, Super::getClassDescriptionOfClass(), #Super, setup, &_KTNew_##Class)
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
