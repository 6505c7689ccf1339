// KTMethodInvocation and the typed access to argument records.
#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValueConversion.h"

#include <cstring>

// An invocation holds a target, a selector and one record per signature letter. Record 0 is the
// return value and the arguments follow, while the public argument index starts one lower: for
// signature vi@, index -1 is the void result, 0 the int and 1 the object. A record without a value
// has a null valueLocation; once set, the location points at the record's own buffer. Records hold
// plain object pointers, so _retainedArgumentObjects carries an entry for each object set through
// setArgumentAtIndex.
KT_IMPLEMENT_CLASS(KTMethodInvocation, KTObject)

static const char* const kInvocationSourceName = "KTFoundation/KTMethodInvocation";

// These widths decide how many bytes setArgumentAtIndex and getReturnValue copy, so each must
// equal the size of the type that setArgumentsByVAList reads for the same letter, such as 8 for a
// KTRange and 16 for a _KTRect. An unknown letter is a fatal error; -1 is returned only while exit
// is disabled.
static int widthOfType(char type)
{
    switch (type) {
    case '@':
    case '^': return int(sizeof(void*));
    case 'C':
    case 'P':
    case 'd': return 8;
    case 'R': return 16;
    case 'b':
    case 'c': return 1;
    case 'f':
    case 'i': return 4;
    case 's': return 2;
    case 'v': return 0;
    default:
        KTExitOnError("KTMethodInvocation::setMethodSignature: Unknown type %c", type);
        return -1;
    }
}

// Allocates with KTMalloc because freeText releases with KTFree. Null stays null, so an unset text
// remains distinguishable from an empty one.
static char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KTMalloc(int(length)));
    std::memcpy(copy, text, length);
    return copy;
}

// Takes the pointer by reference and clears it, so a second call does no harm. The test avoids the
// line KTFree logs for null.
static void freeText(char*& text)
{
    if (text)
        KTFree(text);
    text = nullptr;
}

// The signature has to be set before the arguments are read, since it creates the records and
// their types tell how to read each variadic value. The first letter is the return type and,
// unless it is v, takes a variadic value as well: vi with 7 fills argument 0, while ii expects a
// value for the result and then the argument. The result is autoreleased, so a caller that keeps
// it must retain it.
KTMethodInvocation* KTMethodInvocation::createWithParameters(KTObject* target, const char* selector, const char* signature, ...)
{
    KTAssert(target);
    KTAssert(selector);
    KTAssert(signature);
    KTMethodInvocation* invocation = KTNewObject<KTMethodInvocation>();
    invocation->autorelease();
    invocation->setSelector(selector);
    invocation->setTarget(target);
    invocation->setMethodSignature(signature);
    va_list arguments;
    va_start(arguments, signature);
    invocation->setArgumentsByVAList(arguments);
    va_end(arguments);
    return invocation;
}

void KTMethodInvocation::initObject()
{
    KTObject::initObject();
    _retainedArgumentObjects = KTNewObject<KTList>();
}

void KTMethodInvocation::releaseObjects()
{
    KTReleaseAndClear(_retainedArgumentObjects);
    KTReleaseAndClear(_arguments);
    KTReleaseAndClear(_target);
    freeText(_selector);
    freeText(_signature);
    KTObject::releaseObjects();
}

void KTMethodInvocation::setSelector(const char* selector)
{
    // A copy: callers may pass a buffer that does not outlive the invocation.
    char* copy = copyText(selector);
    // Freed only after the copy is made, so passing the invocation's own selector text works.
    freeText(_selector);
    _selector = copy;
}

void KTMethodInvocation::setTarget(KTObject* target) { KTAssign(_target, target); }

void KTMethodInvocation::setMethodSignature(const char* signature)
{
    // The signature can be set once only; initWithCoder clears the old one before it calls this.
    KTAssert(_signature == 0);
    KTAssert(signature);
    int count = int(std::strlen(signature));
    // Called for its check alone: an unknown letter is reported before any member has changed.
    for (int i = 0; i < count; ++i)
        widthOfType(signature[i]);
    _signature = copyText(signature);
    _arguments = KTNewObject<KTStorage>();
    // The storage must hold copies of the records, because the record added below is a local
    // variable of the loop.
    _arguments->setStoresElementsByReference(false);
    _arguments->setElementSize(int(sizeof(KTMethodInvocationArgument)));
    // The records point into themselves, so the storage must never move.
    _arguments->setCapacity(count);
    for (int i = 0; i < count; ++i) {
        // Value initialization zeroes the buffer too, which textOfRecord relies on when it prints
        // a record that has no value yet.
        KTMethodInvocationArgument record{};
        record.type = signature[i];
        record.size = widthOfType(signature[i]);
        // The location must not be set to the buffer here, since that would be the buffer of the
        // local record and not of its copy in the storage. It is set on first use, when the record
        // is in its final place.
        record.valueLocation = nullptr;
        _arguments->addElement(&record);
    }
}

// Takes the record number, not the argument index: callers with an argument index add 1.
KTMethodInvocationArgument* KTMethodInvocation::recordAt(int record) const
{
    return static_cast<KTMethodInvocationArgument*>(_arguments->getElementAtIndex(record));
}

// Drops the list entry of the object now in the record, so it has to run before the value is
// overwritten. It removes one entry only, because the same object may be the value of several
// records and then has an entry for each.
void KTMethodInvocation::forgetObjectOfRecord(KTMethodInvocationArgument* record)
{
    if (record->type != '@' || !record->valueLocation)
        return;
    KTObject* old = *static_cast<KTObject**>(record->valueLocation);
    if (!old)
        return;
    int index = _retainedArgumentObjects->getIndexOfObjectIdenticalTo(old);
    // The object may have no entry, since KTSetTypedMethodInvocationArgumentPointerAtIndex writes
    // into a record without touching the list.
    if (index >= 0)
        _retainedArgumentObjects->removeObjectAtIndex(index);
}

void KTMethodInvocation::keepObjectOfRecord(KTMethodInvocationArgument* record)
{
    if (record->type != '@' || !record->valueLocation)
        return;
    if (KTObject* object = *static_cast<KTObject**>(record->valueLocation))
        _retainedArgumentObjects->addObject(object);
}

// Copies as many bytes as the record's type is wide, so argumentLocation must point at a value of
// that type; for an object it is the address of the pointer. Index -1 sets the return value.
void KTMethodInvocation::setArgumentAtIndex(const void* argumentLocation, int index)
{
    KTAssert(argumentLocation);
    KTAssert(_signature);
    KTAssert(_arguments);
    KTAssert(index >= -1);
    // With the three records of vi@, index 1 passes as 3 > 2 and index 2 fails as 3 > 3.
    KTAssert(_arguments->getCount() > index + 1);
    KTMethodInvocationArgument* record = recordAt(index + 1);
    // The order matters: the old object is looked up through the value that the copy overwrites,
    // and the new one can be entered only after the copy.
    forgetObjectOfRecord(record);
    if (!record->valueLocation)
        record->valueLocation = record->buffer;
    std::memcpy(record->valueLocation, argumentLocation, size_t(record->size));
    keepObjectOfRecord(record);
}

void KTMethodInvocation::setObjectAtIndex(KTObject* object, int index) { setArgumentAtIndex(&object, index); }

// Reads one value per record in signature order. The caller must have passed exactly the types the
// letters name, since a mismatch also shifts the values after it.
void KTMethodInvocation::setArgumentsByVAList(va_list arguments)
{
    KTAssert(_arguments);
    int count = _arguments->getCount();
    for (int r = 0; r < count; ++r) {
        int index = r - 1;
        switch (recordAt(r)->type) {
        // Void consumes no variadic value, so the next value belongs to argument 0.
        case 'v': break;
        case '@':
        case '^': { void* v = va_arg(arguments, void*); setArgumentAtIndex(&v, index); break; }
        // Structures are passed by value on x86-64 and read as the structures they are.
        case 'C': { KTRange v = va_arg(arguments, KTRange); setArgumentAtIndex(&v, index); break; }
        case 'P': { _KTPoint v = va_arg(arguments, _KTPoint); setArgumentAtIndex(&v, index); break; }
        case 'R': { _KTRect v = va_arg(arguments, _KTRect); setArgumentAtIndex(&v, index); break; }
        // C promotes char, bool and short to int and float to double in variadic calls. They have
        // to be read in the promoted type and narrowed before their address is passed on.
        case 'b':
        case 'c': { char v = char(va_arg(arguments, int)); setArgumentAtIndex(&v, index); break; }
        case 's': { int16_t v = int16_t(va_arg(arguments, int)); setArgumentAtIndex(&v, index); break; }
        case 'i': { int32_t v = va_arg(arguments, int32_t); setArgumentAtIndex(&v, index); break; }
        case 'f': { float v = float(va_arg(arguments, double)); setArgumentAtIndex(&v, index); break; }
        case 'd': { double v = va_arg(arguments, double); setArgumentAtIndex(&v, index); break; }
        default: break;
        }
    }
}

void KTMethodInvocation::getArgumentAtIndex(void*, int) { KTNotImplemented("getArgumentAtIndex", kInvocationSourceName); }
void KTMethodInvocation::setReturnValue(void*) { KTNotImplemented("setReturnValue", kInvocationSourceName); }

// Calls the target with the whole record storage, so the callee can read its arguments and leave a
// result in record 0. The direct answer is passed on only for return types that invokeReturnsValue
// accepts; for the others it is 0 and the caller uses getReturnValue.
intptr_t KTMethodInvocation::invoke()
{
    // Without a target or selector the call does nothing, and record 0 keeps its earlier value.
    if (!_target || !_selector)
        return 0;
    KTAssert(_signature);
    KTAssert(_arguments);
    KTMethodInvocationArgument* result = recordAt(0);
    // The list entry of an earlier result has to go before the call, because afterwards record 0
    // may hold a different object and the old one could no longer be found. The new result is
    // entered after the call.
    forgetObjectOfRecord(result);
    intptr_t answer = _target->invokeMethodWithArguments(_selector, _arguments);
    keepObjectOfRecord(result);
    return invokeReturnsValue() ? answer : 0;
}

// False for the structure types and double, whose results are not passed on as an intptr_t, and
// false before a signature is set. Void counts as true.
bool KTMethodInvocation::invokeReturnsValue() const
{
    if (!_signature)
        return false;
    switch (_signature[0]) {
    case 'C':
    case 'P':
    case 'd':
    case 'R': return false;
    default: return true;
    }
}

// The destination must have room for the width of the return type, 16 bytes for R. A void result
// leaves it untouched, and a result that was never set reads as zero bytes.
void KTMethodInvocation::getReturnValue(void* returnValueLocation)
{
    KTAssert(returnValueLocation);
    KTAssert(_arguments);
    KTAssert(_arguments->getCount() > 0);
    KTMethodInvocationArgument* result = recordAt(0);
    if (result->size == 0)
        return;
    if (result->valueLocation)
        std::memcpy(returnValueLocation, result->valueLocation, size_t(result->size));
    else
        std::memset(returnValueLocation, 0, size_t(result->size));
}

// Counts a fixed part and the records only; the texts, the target and the argument objects are
// left out.
int KTMethodInvocation::getUsedMemorySize() const
{
    int count = _arguments ? _arguments->getCount() : 0;
    return 72 + count * int(sizeof(KTMethodInvocationArgument));
}

//==============================================================================
// Description

static KTString* textOfRecord(KTMethodInvocationArgument* record)
{
    // A record without a value falls back to its zeroed buffer, so an unset int prints as 0 and an
    // unset object as NULL.
    const void* value = record->valueLocation ? record->valueLocation : record->buffer;
    switch (record->type) {
    case '@': {
        KTObject* object = *static_cast<KTObject* const*>(value);
        return object ? object->getFlatObjectDescription() : KTSTR("NULL");
    }
    case 'C': return KTSTR("KTCharacterRange");
    case 'P': return KTSTR("KTPoint");
    case 'R': return KTSTR("KTRect");
    case '^': return KTSTR("PTR");
    case 'b':
    case 'c': {
        char c = *static_cast<const char*>(value);
        // Bytes 0 and 1 are written as digits, as they are not printable characters and a 0 byte
        // would end the text. A bool therefore shows as 000 or 001.
        if (c == 0)
            return KTSTR("000");
        if (c == 1)
            return KTSTR("001");
        return KTString::createWithFormat("%c", c);
    }
    case 'd': return KTString::createWithFormat("%f", *static_cast<const double*>(value));
    case 'f': return KTString::createWithFormat("%f", double(*static_cast<const float*>(value)));
    case 'i': return KTString::createWithFormat("%i", *static_cast<const int32_t*>(value));
    case 's': return KTString::createWithFormat("%i", int(*static_cast<const int16_t*>(value)));
    default: return KTSTR("?");
    }
}

KTString* KTMethodInvocation::getObjectDescription()
{
    if (!_selector || !_signature || !_target || !_arguments)
        return KTObject::getObjectDescription();
    KTString* targetText = _target->getFlatObjectDescription();
    KTString* text = KTNewObject<KTString>();
    text->appendFormat("%s->%s(", targetText ? targetText->getCString() : "", _selector);
    for (int r = 1; r < _arguments->getCount(); ++r)
        text->appendFormat(r == 1 ? "%s" : ", %s", textOfRecord(recordAt(r))->getCString());
    text->appendCString(");");
    text->makeImmutable();
    text->autorelease();
    return text;
}

//==============================================================================
// Coding. The records are written as typed values, never as raw bytes, so that
// a decoded invocation (an undo step read from an archive) holds real values
// and objects.

static void encodeText(KTCoder* coder, const char* text)
{
    // The terminating 0 is counted, so ab is written as 3 bytes and an empty text as 1. Length 0
    // is thus free to stand for null, which decodeText turns back into null.
    if (text)
        coder->encodeBytes(text, int(std::strlen(text)) + 1);
    else
        coder->encodeBytes("", 0);
}

// The returned text belongs to the caller, who releases it with freeText. The buffer from the
// coder is freed here on both paths.
static char* decodeText(KTCoder* coder)
{
    int length = 0;
    char* bytes = coder->decodeBytesWithReturnedLength(&length);
    if (!bytes || length <= 0) {
        if (bytes)
            KTFree(bytes);
        return nullptr;
    }
    // Never trust the archive to end the text.
    char* text = static_cast<char*>(KTMalloc(length + 1));
    std::memcpy(text, bytes, size_t(length));
    text[length] = 0;
    KTFree(bytes);
    return text;
}

// The order is the archive format and must match initWithCoder step by step: base class, selector,
// signature, target, record count, then for each record a flag and, if it is set, the value.
void KTMethodInvocation::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    encodeText(coder, _selector);
    encodeText(coder, _signature);
    coder->encodeObject(_target);
    int count = _arguments ? _arguments->getCount() : 0;
    coder->encodeInt(count);
    for (int r = 0; r < count; ++r) {
        KTMethodInvocationArgument* record = recordAt(r);
        // The flag keeps unset records unset after decoding, instead of turning them into zero
        // values.
        bool hasValue = record->valueLocation != nullptr;
        coder->encodeBool(hasValue);
        if (!hasValue)
            continue;
        const void* value = record->valueLocation;
        switch (record->type) {
        case '@': coder->encodeObject(*static_cast<KTObject* const*>(value)); break;
        case 'C': {
            KTRange range;
            std::memcpy(&range, value, sizeof range);
            // A range is stored as two ints, location first, and read back in that order.
            coder->encodeInt(range.location);
            coder->encodeInt(range.length);
            break;
        }
        case 'P': { _KTPoint p; std::memcpy(&p, value, sizeof p); coder->encodePoint(p); break; }
        case 'R': { _KTRect r; std::memcpy(&r, value, sizeof r); coder->encodeRect(r); break; }
        case 'b':
        case 'c': coder->encodeChar(*static_cast<const char*>(value)); break;
        case 's': coder->encodeInt(*static_cast<const int16_t*>(value)); break;
        case 'i': coder->encodeInt(*static_cast<const int32_t*>(value)); break;
        case 'f': coder->encodeFloat(*static_cast<const float*>(value)); break;
        case 'd': coder->encodeDouble(*static_cast<const double*>(value)); break;
        default: break; // a raw pointer means nothing in another process
        }
    }
}

void KTMethodInvocation::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // Clears whatever the object held, so that the assertion in setMethodSignature passes and no
    // old records or object entries mix with the decoded ones.
    freeText(_selector);
    freeText(_signature);
    KTReleaseAndClear(_arguments);
    if (_retainedArgumentObjects)
        _retainedArgumentObjects->removeAllObjects();
    else
        _retainedArgumentObjects = KTNewObject<KTList>();
    _selector = decodeText(coder);
    // Kept in a local variable because setMethodSignature makes its own copy and refuses to run
    // once _signature is set. The target comes next in the archive and has to be read before the
    // signature is applied.
    char* signature = decodeText(coder);
    setTarget(coder->decodeObject());
    int count = coder->decodeInt();
    if (signature) {
        setMethodSignature(signature);
        freeText(signature);
    }
    int recordCount = _arguments ? _arguments->getCount() : 0;
    // The loop below takes its bound from the archive, so a count that differs from the signature
    // has to be refused before recordAt is called with it. For signature vi@ only 3 passes;
    // without a signature only 0 does.
    if (count != recordCount)
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTMethodInvocation: %d arguments archived for signature %s.",
            count, _signature ? _signature : "");
    for (int r = 0; r < count; ++r) {
        KTMethodInvocationArgument* record = recordAt(r);
        if (!coder->decodeBool())
            continue;
        // Values go in through the setters, so each lands in its record's own buffer and decoded
        // objects are entered in the list.
        int index = r - 1;
        switch (record->type) {
        case '@': setObjectAtIndex(coder->decodeObject(), index); break;
        case 'C': {
            KTRange range;
            range.location = coder->decodeInt();
            range.length = coder->decodeInt();
            setArgumentAtIndex(&range, index);
            break;
        }
        case 'P': { _KTPoint p = coder->decodePoint(); setArgumentAtIndex(&p, index); break; }
        case 'R': { _KTRect rect = coder->decodeRect(); setArgumentAtIndex(&rect, index); break; }
        case 'b':
        case 'c': { char c = coder->decodeChar(); setArgumentAtIndex(&c, index); break; }
        case 's': { int16_t v = int16_t(coder->decodeInt()); setArgumentAtIndex(&v, index); break; }
        case 'i': { int32_t v = coder->decodeInt(); setArgumentAtIndex(&v, index); break; }
        case 'f': { float v = coder->decodeFloat(); setArgumentAtIndex(&v, index); break; }
        case 'd': { double v = coder->decodeDouble(); setArgumentAtIndex(&v, index); break; }
        // For a raw pointer the archive holds the flag alone, so nothing is read and the argument
        // becomes null.
        default: { void* none = nullptr; setArgumentAtIndex(&none, index); break; }
        }
    }
}

//==============================================================================
// Typed access

static KTMethodInvocationArgument* argumentRecord(KTStorage* arguments, int index)
{
    // The index here is the record number: 0 is the return value and 1 the first argument, one
    // more than the index setArgumentAtIndex takes.
    KTAssert(arguments);
    return static_cast<KTMethodInvocationArgument*>(arguments->getElementAtIndex(index));
}

// Gives the address of an argument as the type the caller names. Where the record already holds a
// plain value, or a pointer type is asked for, that is the record's own location, which is null if
// no value was set. Where the record holds an object but a value type is asked for, the object is
// converted: a number object read as int yields the address of a converted int, and writing there
// does not change the record.
void* KTGetTypedMethodInvocationArgumentPointerAtIndex(const char* typeName, int index, KTStorage* arguments)
{
    KTMethodInvocationArgument* record = argumentRecord(arguments, index);
    if (record->type != '@' || std::strchr(typeName, '*'))
        return record->valueLocation;
    KTObject* object = record->valueLocation ? *static_cast<KTObject**>(record->valueLocation) : nullptr;
    // Scratch space is requested by thread and index, so arguments converted for one call can ask
    // for separate places.
    void* scratch = KTThread::getCurrentThread()->_getConversionScratch(index);
    auto convert = [&](auto value) -> void* {
        // Sixteen bytes is the width of the largest type converted here, the rectangle. A wider
        // type stops the build instead of overrunning the limit.
        static_assert(sizeof(value) <= 16);
        std::memcpy(scratch, &value, sizeof(value));
        return scratch;
    };
    // A missing object converts like the failure of any other wrong value.
    auto checked = [&]() {
        if (!object)
            KTException::raise(KTSTR("KTInvalidTypeException"));
        return object;
    };
    if (std::strcmp(typeName, "bool") == 0) return convert(KTGetBoolForObjectValue(checked()));
    if (std::strcmp(typeName, "char") == 0) return convert(KTGetCharForObjectValue(checked()));
    if (std::strcmp(typeName, "int") == 0) return convert(KTGetIntForObjectValue(checked()));
    if (std::strcmp(typeName, "float") == 0) return convert(KTGetFloatForObjectValue(checked()));
    if (std::strcmp(typeName, "double") == 0) return convert(KTGetDoubleForObjectValue(checked()));
    if (std::strcmp(typeName, "KTRect") == 0) return convert(KTGetRectForObjectValue(checked()));
    if (std::strcmp(typeName, "KTSize") == 0) return convert(KTGetSizeForObjectValue(checked()));
    if (std::strcmp(typeName, "KTPoint") == 0) return convert(KTGetPointForObjectValue(checked()));
    if (std::strcmp(typeName, "KTRange") == 0) return convert(KTGetRangeForObjectValue(checked()));
    // A type name without a conversion gets the location of the object pointer itself.
    return record->valueLocation;
}

// The counterpart of the conversions above: wraps a plain value in an object according to the type
// name. The value must point at exactly that type. Null means the name is not known.
static KTObject* boxValue(const char* typeName, void* value)
{
    if (std::strcmp(typeName, "bool") == 0) return KTNumber::createWithBoolValue(*static_cast<bool*>(value));
    if (std::strcmp(typeName, "char") == 0) return KTValue::createWithChar(*static_cast<char*>(value));
    if (std::strcmp(typeName, "int") == 0) return KTNumber::createWithIntValue(*static_cast<int32_t*>(value));
    if (std::strcmp(typeName, "float") == 0) return KTNumber::createWithFloatValue(*static_cast<float*>(value));
    if (std::strcmp(typeName, "double") == 0) return KTNumber::createWithDoubleValue(*static_cast<double*>(value));
    if (std::strcmp(typeName, "KTRange") == 0) return KTValue::createWithRange(*static_cast<KTRange*>(value));
    if (std::strcmp(typeName, "KTRect") == 0) return KTValue::createWithRect(*static_cast<_KTRect*>(value));
    if (std::strcmp(typeName, "KTPoint") == 0) return KTValue::createWithPoint(*static_cast<_KTPoint*>(value));
    if (std::strcmp(typeName, "KTSize") == 0) return KTValue::createWithSize(*static_cast<_KTSize*>(value));
    return nullptr;
}

// Stores a value of the named type into a record, which is how a result can reach record 0. If the
// record holds an object and a value type is named, the value is boxed first: an int 5 becomes a
// number object.
void KTSetTypedMethodInvocationArgumentPointerAtIndex(const char* typeName, int index, KTStorage* arguments, void* value)
{
    KTMethodInvocationArgument* record = argumentRecord(arguments, index);
    // A record without a value yet gets its own buffer, as setArgumentAtIndex does.
    if (!record->valueLocation)
        record->valueLocation = record->buffer;
    if (record->type == '@' && !std::strchr(typeName, '*')) {
        if (KTObject* boxed = boxValue(typeName, value)) {
            *static_cast<KTObject**>(record->valueLocation) = boxed;
            // The boxed object is not entered in _retainedArgumentObjects here; for record 0,
            // invoke does that once the call returns.
            return;
        }
        KTLog("KTSetTypedMethodInvocationArgumentPointerAtIndex() failed.");
    }
    // Copies the width of the record's type whatever the type name says, so value must supply that
    // many bytes: 4 for i, or the address of an object pointer for an object.
    std::memcpy(record->valueLocation, value, size_t(record->size));
}
