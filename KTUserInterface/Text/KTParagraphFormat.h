// KTParagraphFormat and KTParagraphTab: the look of a paragraph (alignment,
// line spacing, tab stops and the default character format of text without a
// format of its own). A paragraph layout reads the line spacing at every
// layout pass and takes alignment and default format when the format is
// applied to it.
//
//     KTParagraphFormat* format = KTNewObject<KTParagraphFormat>();
//     format->setTextAlignment(2)->setLineSpacing(4);   // centred, 4 points below each line
//     format->setDefaultCharacterFormat(characterFormat);
//
// Archive: "textAlignment", "lineSpacing", "defaultCharacterFormat" and
// "tabs" by the generic member coding; a tab keeps no values of its own in it.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTCharacterFormat;

class KTParagraphTab : public KTObject {
    KT_DECLARE_CLASS(KTParagraphTab)
public:
    virtual KTParagraphTab* setLocation(float location);
    virtual float getLocation();
    virtual KTParagraphTab* setAlignment(int alignment);
    virtual int getAlignment();

private:
    float _location = 0;
    int _alignment = 0;
};

class KTParagraphFormat : public KTObject {
    KT_DECLARE_CLASS(KTParagraphFormat)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // 0 left, 1 right, 2 centred.
    virtual KTParagraphFormat* setTextAlignment(int alignment);
    virtual int getTextAlignment();
    virtual void setDefaultCharacterFormat(KTCharacterFormat* format);
    virtual KTCharacterFormat* getDefaultCharacterFormat();
    // Points added below every line; 2 for a new format.
    virtual KTParagraphFormat* setLineSpacing(float spacing);
    virtual float getLineSpacing();
    virtual void addTab(KTParagraphTab* tab);
    virtual void removeTab(KTParagraphTab* tab);
    // The format's own list keeps its identity and takes the given members.
    virtual void setTabs(KTList* tabs);
    virtual KTList* getTabs();
    // The paragraph after a break looks the same: the format itself.
    virtual KTParagraphFormat* getNextParagraphFormat();

private:
    int32_t _textAlignment = 0;
    KTCharacterFormat* _defaultCharacterFormat = nullptr;
    float _lineSpacing = 0;
    KTList* _tabs = nullptr;
};

KTObject* _KTNew_KTParagraphTab();
KTObject* _KTNew_KTParagraphFormat();
