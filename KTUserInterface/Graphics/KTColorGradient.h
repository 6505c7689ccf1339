// KTColorGradient and KTRadialColorGradient: colours that are not solid. A
// gradient holds up to four colours (with positions that are kept but that no
// fill uses) and an angle, and fills a rectangle with one-pixel bands of
// interpolated colour; the radial one fills with concentric circles. Set as
// the context's colour, a gradient fills every fillRect; all other drawing
// uses its own base components like a plain colour.
//
//     KTColorGradient* g = KTNewObject<KTColorGradient>();
//     g->initWithColorsAndPositions(KTColor::whiteColor(), 0.0, KTColor::blackColor(), 1.0, nullptr);
//     gc->setColor(g);
//     gc->fillRect(KTMakeRect(0, 0, 100, 20));     // white at the top towards black
//     g->release();
//
// Archive: after the colour's four floats, class version 1 writes the colour
// list, the position list and the angle; an archive without that version
// reads as a gradient with no colours.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Graphics/KTColor.h"

class KTList;

class KTColorGradient : public KTColor {
    KT_DECLARE_CLASS(KTColorGradient)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;

    // (colour, position) pairs, ended by a nil colour. Every position is
    // converted to a number here, so whole numbers are as welcome as floats.
    template <class... Rest>
    void initWithColorsAndPositions(KTColor* color, double position, Rest... rest)
    {
        if (!color)
            return;
        _addColorAndPosition(color, float(position));
        if constexpr (sizeof...(Rest) >= 2)
            initWithColorsAndPositions(rest...);
    }
    void _addColorAndPosition(KTColor* color, float position);
    // The other's colours and positions (the same objects) and its angle.
    void initWithColorGradient(KTColorGradient* other);

    int getColorCount() const;
    KTColor* getColorAtIndex(int index) { return _getColorAtIndex(index); }
    KTColor* _getColorAtIndex(int index);
    void setColorAtIndex(KTColor* color, int index);
    float _getPositionAtIndex(int index);
    KTList* getColors() const { return _colors; }
    KTList* getPositions() const { return _positions; }

    // Radians; the side of the first colour: about 0 the top, π/2 the right,
    // π the bottom, −π/2 the left.
    virtual float getAngle();
    virtual void rotateBy(float delta);

    bool isSolid() override;
    // Bands of colour, one line of width 1 each; leaves the context's line
    // width at 1 and its colour at the last band's.
    void fillRect(_KTRect rect) override;
    // A linear gradient (also of a radial one) of the same colours, each at alpha 0.5.
    KTColor* getBlackAlphaColor() override;
    bool isEqualTo(KTObject* other) override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // The two shared colours the fills set, one after the other, so that the
    // context's identity check never skips a band and no band allocates.

    static KTColor* _getGradientColor();
    static KTColor* _getGradientColorWithColors(KTColor* a, KTColor* b, float f);
    static KTColor* _getGradientColorWithRGBAValues(float red, float green, float blue, float alpha);

private:
    KTList* _colors = nullptr;
    KTList* _positions = nullptr;
    float _angle = 0;
};

class KTRadialColorGradient : public KTColorGradient {
    KT_DECLARE_CLASS(KTRadialColorGradient)
public:
    // Four colours: a disc from the first at the centre towards the second,
    // and around it a ring from the third towards the fourth; one colour
    // fills the rectangle; any other count draws nothing.
    void fillRect(_KTRect rect) override;
};

KTObject* _KTNew_KTColorGradient();
KTObject* _KTNew_KTRadialColorGradient();
