// KTMethodInvocation: a call by name packaged as target, selector, signature
// and typed argument records (record 0 the result), so that it can be built
// from a variable argument list, kept, described, invoked later and archived.
// It keeps its target, its object arguments and its last object result
// retained.
//
//     KTMethodInvocation* call = KTMethodInvocation::createWithParameters(track, "setName", "v@", name);
//     call->invoke();
//
// Signature characters: '@' object, 'C' range, 'P' point, 'R' rectangle,
// '^' pointer, 'b' bool, 'c' char, 'd' double, 'f' float, 'i' int, 's' short,
// 'v' no value (result only).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdarg>
#include <cstdint>
#include <type_traits>

class KTStorage;

// One typed record of an argument storage.
struct KTMethodInvocationArgument {
    char type;
    int32_t size;
    // Nil until a value is set, then the record's own buffer.
    void* valueLocation;
    alignas(8) unsigned char buffer[16];
};

class KTMethodInvocation : public KTObject {
    KT_DECLARE_CLASS(KTMethodInvocation)
public:
    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    // The variable arguments follow the signature, result character included
    // (pass nil as the initial value of an object result).
    static KTMethodInvocation* createWithParameters(KTObject* target, const char* selector, const char* signature, ...);

    // The selector and signature texts are copied.
    void setSelector(const char* selector);
    const char* getSelector() const { return _selector; }
    void setTarget(KTObject* target);
    KTObject* getTarget() const { return _target; }
    void setMethodSignature(const char* signature);
    const char* getMethodSignature() const { return _signature; }
    KTStorage* getArguments() const { return _arguments; }

    // Index -1 is the result, 0 the first argument.
    void setArgumentAtIndex(const void* argumentLocation, int index);
    void setObjectAtIndex(KTObject* object, int index);
    void setArgumentsByVAList(va_list arguments);
    void getArgumentAtIndex(void* location, int index);
    void setReturnValue(void* location);

    // The result as a machine word for the result types that fit one; nil for
    // the others, which getReturnValue copies out.
    intptr_t invoke();
    bool invokeReturnsValue() const;
    void getReturnValue(void* returnValueLocation);

    KTList* getRetainedArgumentObjects() const { return _retainedArgumentObjects; }
    bool retainsArguments() const { return true; }
    int getUsedMemorySize() const;

private:
    KTMethodInvocationArgument* recordAt(int record) const;
    void forgetObjectOfRecord(KTMethodInvocationArgument* record);
    void keepObjectOfRecord(KTMethodInvocationArgument* record);

    char* _selector = nullptr;
    char* _signature = nullptr;
    KTObject* _target = nullptr;
    KTStorage* _arguments = nullptr;
    KTList* _retainedArgumentObjects = nullptr;
};

KTObject* _KTNew_KTMethodInvocation();

//==============================================================================
// Typed access to argument records for a class's invokeMethodWithArguments.
// Type names are C type names: "KTString *" (any name with '*' is an object),
// "bool", "char", "int", "float", "double", "KTRect", "KTSize", "KTPoint",
// "KTRange".

// A plain value asked of an object record is converted into the current
// thread's conversion scratch for that argument index, so several converted
// arguments can be held at once.
void* KTGetTypedMethodInvocationArgumentPointerAtIndex(const char* typeName, int index, KTStorage* arguments);
// A plain value handed to an object record is boxed.
void KTSetTypedMethodInvocationArgumentPointerAtIndex(const char* typeName, int index, KTStorage* arguments, void* value);

// The value of argument index read as T under typeName.
template <class T>
inline T KTGetTypedArgument(const char* typeName, int index, KTStorage* arguments)
{
    return *static_cast<T*>(KTGetTypedMethodInvocationArgumentPointerAtIndex(typeName, index, arguments));
}

// The object argument at index, as the class T the invoked method takes.
template <class T>
inline T* KTGetObjectArgument(int index, KTStorage* arguments)
{
    return static_cast<T*>(KTGetTypedArgument<KTObject*>("KTObject *", index, arguments));
}

// Stores a result into record 0 under typeName and answers it as a machine word.
template <class T>
inline intptr_t KTSetTypedResult(const char* typeName, KTStorage* arguments, T value)
{
    KTSetTypedMethodInvocationArgumentPointerAtIndex(typeName, 0, arguments, &value);
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<intptr_t>(value);
    else
        return intptr_t(value);
}
