// KTCharacterFormat: the look of a run of characters (a font, a text colour
// and a rendering style). Each format owns one engine style and keeps it in
// step with its attributes, so that a paragraph layout hands the style to the
// text engine for its run. Formats are shared by reference: a change reaches
// every run that holds the format once its layout is laid out again.
//
//     KTCharacterFormat* format = KTNewObject<KTCharacterFormat>();
//     format->initWithFont(KTFont::getSystemFont());
//     format->setTextColor(KTColor::createWithRGBValues(1, 0, 0));
//
// Archive: "textColor", "renderingStyle" and "fontDescription" by the generic
// member coding; after decoding the font is looked up from its description,
// and the decoded colour and rendering style reach the engine style too.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTColor;
class KTFont;
class KTFontDescription;
class PlatformTextStyle;

// 0 the engine's default rendering, 1 antialiased, 2 without antialiasing.
using KTRenderingStyle = int;

class KTCharacterFormat : public KTObject {
    KT_DECLARE_CLASS(KTCharacterFormat)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // Equal fonts and equal colours (both may be nil); the rendering style takes no part.
    bool isEqualTo(KTObject* other) override;
    static void setUpClassDescription(KTClassDescription* d);

    // Asserts a font ("font"), then setFont.
    virtual void initWithFont(KTFont* font);
    // The font and its description; the font must be given.
    virtual void setFont(KTFont* font);
    // The font, or the font its description finds (then kept); nil otherwise.
    virtual KTFont* getFont();
    // Writes the font into the engine style.
    virtual void fontDidChange();
    virtual void setTextColor(KTColor* color);
    virtual KTColor* getTextColor();
    virtual KTRenderingStyle getRenderingStyle();
    // Nothing for the current style; otherwise the engine's rendering options.
    virtual void setRenderingStyle(KTRenderingStyle style);

    KTFontDescription* getFontDescription() const { return _fontDescription; }
    // The engine style the paragraph layout hands over for this format's runs.
    const PlatformTextStyle& getEngineStyle() const { return *_private; }

    //==============================================================================
    // Class-wide defaults of new formats

    static KTRenderingStyle getDefaultRenderingStyle();
    static void setDefaultRenderingStyle(KTRenderingStyle style);
    // Black until replaced; a nil colour raises "textColor".
    static KTColor* getDefaultTextColor();
    static void setDefaultTextColor(KTColor* textColor);
    // Whether a decoded format whose family is not installed takes the system
    // font at the described height instead (off by default).
    static void setAutosubstitutesFont(bool substitutes);
    static bool autosubstitutesFont();

private:
    void writeColor();
    void writeRenderingOptions();

    PlatformTextStyle* _private = nullptr;
    KTFont* _font = nullptr;
    KTColor* _textColor = nullptr;
    int32_t _renderingStyle = 0;
    KTFontDescription* _fontDescription = nullptr;
};

KTObject* _KTNew_KTCharacterFormat();
