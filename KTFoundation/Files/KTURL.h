// KTURL: a small URL value, one string of the form protocol "://" domain path
// with an optional dictionary of query arguments. It completes partial input
// (a POSIX path becomes a "file" URL on "localhost", a name beginning with
// "www" an "http" URL), splits the string, writes and parses URL-encoded
// queries and turns "file" URLs back into file paths. It never touches the
// network and does not percent-decode paths.
//
//     KTURL* url = KTURL::createWithStringValue(KTSTR("/Volumes/Data/a.aif"));
//     url->getStringValue();   // "file://localhost/Volumes/Data/a.aif"
//     url->getFilePath();      // the path /Volumes/Data/a.aif
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTFilePath;

class KTURL : public KTObject {
    KT_DECLARE_CLASS(KTURL)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Creation: autoreleased URLs, nil when the string cannot be completed.

    static KTURL* createWithStringValue(KTString* string);
    static KTURL* createWithStringValueAndArguments(KTString* string, KTDictionary* arguments);
    static KTURL* createWithFilePath(KTFilePath* path);
    // Parses "url?key=value&..." with every part URL-decoded.
    static KTURL* createWithURLEncodedCString(const char* cString);

    // Each answers this, or nil when the string cannot be completed.
    KTURL* initWithStringValue(KTString* string);
    KTURL* initWithStringValueAndArguments(KTString* string, KTDictionary* arguments);
    KTURL* initWithFilePath(KTFilePath* path);

    //==============================================================================
    // Parts

    KTString* getStringValue() { return _string; }
    // The arguments as given, nil when none were.
    KTDictionary* getArguments() { return _arguments; }
    // Before the first "://".
    KTString* getProtocol();
    // After the first "://".
    KTString* getPathName();
    // The path name up to its first "/"; raises without one.
    KTString* getDomain();
    // The path name from its first "/" on (query included); empty without one.
    KTString* getPath();
    // Nil unless the protocol is "file".
    KTFilePath* getFilePath();

private:
    KTString* _string = nullptr;
    KTDictionary* _arguments = nullptr;
};

KTObject* _KTNew_KTURL();
