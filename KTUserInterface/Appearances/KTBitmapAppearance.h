// KTBitmapAppearance: an appearance whose fonts, colours, window background
// and the look of each control type come from a bundle: a folder ending in
// ".appearance" that holds an XML "Info.plist" and the image files it names.
// The registry makes one per bundle whose "classname" is "KTBitmapAppearance";
// what the bundle leaves out is the simple appearance's.
//
//     <dict>
//       <key>classname</key><string>KTBitmapAppearance</string>
//       <key>title</key><string>Green</string>
//       <key>identifier</key><string>org.zephra.Zephra.green</string>
//       <key>fonts</key><dict><key>system</key><dict><key>name</key><string>Helvetica</string>
//                                                     <key>height</key><integer>11</integer></dict></dict>
//       <key>colors</key><dict><key>lightGrayColor</key><string>C0D0C0</string></dict>
//       <key>window</key><dict><key>image</key><string>WindowBackground</string></dict>
//       <key>controls</key><array>
//         <dict><key>type</key><string>PushButton</string><key>image</key><string>PushButton</string>
//               <key>pressedImage</key><string>PushButtonPressed</string></dict>
//         <dict><key>type</key><string>SliderKnob</string><key>image</key><string>Knob</string></dict>
//       </array>
//     </dict>
//
// A control record's image is stretched over the control's frame by
// replicating its middle pixel column and row (drawImageInRect), as far as its
// stretching bits allow (autoresizeRect). A colour is six hexadecimal digits
// ("FF8000") or three or four fractions ("1,0.5,0" or "1,0,0,0.5").
//
// The bundle is read again each time the appearance becomes current; a read
// that fails leaves the appearance exactly as it was.
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "KTUserInterface/Appearances/KTAppearance.h"

#include <array>
#include <memory>
#include <optional>

// One control type's background or knob, or one layer drawn over it.
struct _KTControlBackInfo {
    // Kept alive by the record itself: the framework's resource cache may be
    // emptied while the appearance still draws with them.
    KTRef<KTImage> image;
    // The on state (button state 1).
    KTRef<KTImage> alternateImage;
    // A disabled control's knob.
    KTRef<KTImage> disabledImage;
    KTRef<KTImage> pressedImage;
    // The part of the image that stands for the control's frame.
    _KTRect bounds = KTZeroRect;
    bool present = false;
    // The view autoresizing bits: 1 left margin, 2 width, 4 right margin,
    // 8 top margin, 16 height, 32 bottom margin.
    int stretching = 0;
    // Left and right, when the bundle gives margins.
    std::optional<std::array<int, 2>> margins;
    std::unique_ptr<_KTControlBackInfo> sub;
};

class KTBitmapAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KTBitmapAppearance)
public:
    KTBitmapAppearance();
    ~KTBitmapAppearance() override;
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Loading

    // Keeps the path, lists the bundle's files once and reads the bundle;
    // failures raise "KTAppearanceException" to the caller.
    void initWithFilePath(KTFilePath* infoPlist) override;
    // Reads the bundle again.
    void willBecomeCurrentAppearance() override;
    void willResignCurrentAppearance() override;
    // Reads "Info.plist" (and its platform variant); raises
    // "KTAppearanceException" at the first fault and then changes nothing.
    void update();
    // update, with a failure shown as the alert "Cannot update %s: %s (%s)".
    void performUpdate();

    //==============================================================================
    // Answers

    KTString* getTitle() override;
    KTString* getIdentifier() override;
    KTFont* getSystemFont() override;
    KTFont* getSmallSystemFont() override;
    KTFont* getUserFont() override;
    KTFont* getFixedWidthFont() override;
    KTColor* getBlackColor() override;
    KTColor* getWhiteColor() override;
    KTColor* getDarkGrayColor() override;
    KTColor* getLightGrayColor() override;
    KTColor* getColorForIdentifier(KTString* identifier) override;
    KTColor* getWindowBackgroundColor() override;
    KTColor* getWindowBorderColor() override;
    KTColor* getControlBackgroundColor(KTControlType type, char enabled, char pressed) override;
    KTColor* getControlTextColor(KTControlType type, char enabled, char pressed) override;
    KTColor* getSelectedTextBackgroundColor(KTControlType type, char enabled) override;
    KTColor* getSelectedTextColor(KTControlType type, char enabled) override;
    KTColor* getClipViewBackgroundColor() override;
    KTColor* getDraggingDestinationIndicatorColor() override;
    // A bundle file whose name, with or without its extension, is the name
    // and that loads as an image; cached for the appearance's life.
    KTImage* getImageWithName(KTString* name) override;
    bool scrollersHaveButtons() override;
    bool suggestsWindowBackgroundCaching() override;
    _KTSize getPressedButtonTextOffset() override;
    _KTSize getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn) override;

    // Raises "KTAppearanceException" for a string that is not a colour.
    virtual KTColor* colorWithString(KTString* string);
    // The bundle's colour of the name (its "colors"), or nil.
    virtual KTColor* getColorWithName(KTString* name);

    //==============================================================================
    // Drawing

    void drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect) override;
    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused) override;
    void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size, char enabled,
        char pressed, char focused) override;
    _KTRect getControlDrawingRect(KTControlType type, _KTRect rect) override;
    _KTRect getControlKnobRect(KTControlType type, _KTRect rect, float value, float size) override;
    void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect) override;

    // The image placed over the frame: bounds is the part of the image that
    // stands for the frame, the stretching bits say how it follows the
    // frame's size, and the middle pixel column and row are repeated to fill.
    static void drawImageInRect(KTImage* image, _KTRect bounds, _KTRect frame, int stretching);
    static void drawImageInRect(KTImage* image, _KTRect bounds, _KTRect frame, int stretching, const int* margins);
    // Where a rectangle goes when its container changes from the old size to
    // the new one, by the autoresizing bits. The margins are not used.
    static _KTRect autoresizeRect(_KTRect rect, _KTSize oldSize, _KTSize newSize, int stretching, const int* margins);

    // The records the bundle gave, for the drawing and for tests; nil when the
    // type has none.
    const _KTControlBackInfo* getBackgroundRecord(KTControlType type) const;
    const _KTControlBackInfo* getKnobRecord(KTControlType type) const;

    // The tables of one read, built aside and swapped in whole.
    struct Tables;

private:
    KTImage* imageNamed(KTObject* name);
    void setupRecord(_KTControlBackInfo& record, KTDictionary* entry);
    KTFont* readFont(KTDictionary* fonts, const char* key, KTFont* current);

    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
    KTFilePath* _infoFilePath = nullptr;
    KTList* _bundleFiles = nullptr;
    KTColor* _blackColor = nullptr;
    KTColor* _whiteColor = nullptr;
    KTColor* _lightGrayColor = nullptr;
    KTColor* _darkGrayColor = nullptr;
    KTImage* _windowImage = nullptr;
    KTFont* _fixedWidthFont = nullptr;
    KTFont* _userFont = nullptr;
    KTFont* _systemFont = nullptr;
    KTFont* _smallSystemFont = nullptr;
    KTDictionary* _namedColors = nullptr;
    KTDictionary* _imageCache = nullptr;
    std::unique_ptr<Tables> _tables;
};

KTObject* _KTNew_KTBitmapAppearance();

// The slicing of one axis of an image drawn at a target size: the first part
// from the image's start, the middle pixel at middlePosition repeated
// middleCount times (middleSize is 1, or 0 without a middle), the last part
// from the image's end.
void KTBitmapAppearance_measureSubImageSizes(int imageSize, int targetSize, int& first, int& middlePosition, int& middleSize,
    int& middleCount, int& last);

// Forgets which font substitutions were reported, so that the next one is
// reported again as in a new run; for tests.
void _KTBitmapAppearanceForgetReportedSubstitutions();
