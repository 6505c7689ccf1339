// KTMethodTable: the operations a class offers by name. One table per class
// serves both invokeMethodWithArguments (which runs the entry) and
// respondsToSelector (which answers the entry's announced flag); a name that a
// class's table lacks is looked up in its superclass's table, and a name no
// table has makes the root raise "KTKeyValueCodingException".
//
//     class KTProperty : public KTObject {
//         KT_DECLARE_CLASS(KTProperty)
//         KT_DECLARE_METHOD_TABLE()
//         ...
//     };
//     KT_IMPLEMENT_METHOD_TABLE(KTProperty, KTObject,
//         KT_SETTER(KTProperty, "setKey", "KTString *", setKey),
//         KT_GETTER(KTProperty, "getKey", "KTString *", getKey),
//         KT_HIDDEN_SETTER(KTProperty, "_editKey", "KTString *", _editKey))   // dispatched, not announced
//
// A class written with its own invokeMethodWithArguments and respondsToSelector
// overrides still works: the names it does not handle reach the table of its
// nearest ancestor that has one.
//
// Threads: tables are built on first use (thread-safe) and only read after.
#pragma once

#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KTObject;
class KTStorage;

struct KTMethodEntry {
    const char* name;
    // Runs the operation on self; typeName is the entry's own.
    intptr_t (*invoke)(KTObject* self, KTStorage* arguments, const char* typeName);
    // The type name of the result (getters) or of the one argument (setters).
    const char* typeName = "";
    // Whether respondsToSelector answers true for the name.
    bool isAnnounced = false;
};

class KTMethodTable {
public:
    using SuperTableFunction = const KTMethodTable* (*)();

    KTMethodTable(const KTMethodEntry* entries, size_t count, SuperTableFunction superTable);
    template <size_t N>
    KTMethodTable(const KTMethodEntry (&entries)[N], SuperTableFunction superTable)
        : KTMethodTable(entries, N, superTable)
    {
    }

    // The entry for selector in this table or an ancestor's; nil when none has it.
    const KTMethodEntry* find(const char* selector) const;
    // This table's own entry only.
    const KTMethodEntry* findOwn(const char* selector) const;
    size_t getCount() const { return _sorted.size(); }

private:
    std::vector<const KTMethodEntry*> _sorted;
    SuperTableFunction _superTable;
};

//==============================================================================
// Entries

template <class Method>
struct _KTMethodArgument;
template <class Class, class Result, class Argument>
struct _KTMethodArgument<Result (Class::*)(Argument)> {
    using type = Argument;
};

template <class Class, auto method>
intptr_t _KTInvokeGetter(KTObject* self, KTStorage* arguments, const char* typeName)
{
    return KTSetTypedResult(typeName, arguments, (static_cast<Class*>(self)->*method)());
}

template <class Class, auto method>
intptr_t _KTInvokeSetter(KTObject* self, KTStorage* arguments, const char* typeName)
{
    using Argument = typename _KTMethodArgument<decltype(method)>::type;
    (static_cast<Class*>(self)->*method)(KTGetTypedArgument<Argument>(typeName, 1, arguments));
    return 0;
}

// name() answering typeName.
#define KT_GETTER(Class, name, typeName, method) KTMethodEntry{name, &_KTInvokeGetter<Class, &Class::method>, typeName, true}
// name(argument of typeName), no result.
#define KT_SETTER(Class, name, typeName, method) KTMethodEntry{name, &_KTInvokeSetter<Class, &Class::method>, typeName, true}
// The same, dispatched but not announced by respondsToSelector.
#define KT_HIDDEN_GETTER(Class, name, typeName, method) KTMethodEntry{name, &_KTInvokeGetter<Class, &Class::method>, typeName, false}
#define KT_HIDDEN_SETTER(Class, name, typeName, method) KTMethodEntry{name, &_KTInvokeSetter<Class, &Class::method>, typeName, false}
// Any other form: function is intptr_t (*)(KTObject* self, KTStorage* arguments, const char* typeName).
#define KT_METHOD(name, function) KTMethodEntry{name, function, "", true}
#define KT_HIDDEN_METHOD(name, function) KTMethodEntry{name, function, "", false}

//==============================================================================
// Declaring and implementing a class's table

#define KT_DECLARE_METHOD_TABLE()                                                   \
public:                                                                             \
    static const KTMethodTable* getMethodTableOfClass();                            \
    const KTMethodTable* getMethodTable() override;                                 \
                                                                                    \
private:

#define KT_IMPLEMENT_METHOD_TABLE(Class, Super, ...)                                \
    const KTMethodTable* Class::getMethodTableOfClass()                             \
    {                                                                               \
        static const KTMethodEntry entries[] = {__VA_ARGS__};                       \
        static const KTMethodTable table(entries, &Super::getMethodTableOfClass);   \
        return &table;                                                              \
    }                                                                               \
    const KTMethodTable* Class::getMethodTable() { return getMethodTableOfClass(); }
