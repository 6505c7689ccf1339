// KTFontDescription: a font by value (family name, height, style mask), the
// form in which character formats archive their font. The font itself is
// looked up on demand and kept until name, height or style change. A font's
// own description answers that font while it still describes it, and never
// keeps it: the font keeps its description.
//
//     KTFontDescription* d = font->getFontDescription();
//     d->getFont();                    // the same font again
//
// Archive: the members "name", "height" and "style" by the generic member
// coding; the looked-up font is never archived.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTFont;

class KTFontDescription : public KTObject {
    KT_DECLARE_CLASS(KTFontDescription)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Each setter drops the looked-up font, even for an equal value.
    void setName(KTString* name);
    void setHeight(float height);
    void setStyleMask(int mask);
    KTString* getName() const { return _name; }
    float getHeight() const { return _height; }
    int getStyleMask() const { return _style; }

    // The looked-up font, or the font of name, style and height (kept); nil
    // without a name or when no such family exists.
    KTFont* getFont();
    // Keeps the font as the looked-up one without changing the values.
    void setFont(KTFont* font);

    // The font whose description this is, not kept; set and cleared by that
    // font only. A setter ends the description's answering with it.
    void _setOwnerFont(KTFont* font)
    {
        _ownerFont = font;
        _describesOwner = font != nullptr;
    }
    KTFont* _getOwnerFont() const { return _ownerFont; }

private:
    KTString* _name = nullptr;
    float _height = 0;
    int32_t _style = 0;
    KTFont* _font = nullptr;
    KTFont* _ownerFont = nullptr;
    bool _describesOwner = false;
};

KTObject* _KTNew_KTFontDescription();
