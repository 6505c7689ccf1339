// KTVectorAppearance: an appearance that draws every control it knows from
// paths, gradients and a small set of numeric parameters. The parameters are
// attributes of the class (title, the colours and gradients, the margins and
// radii below), read from an appearance bundle whose "Info.plist" holds them
// as a key-value archive under "data", changed by key-value coding (each
// change posts "KTAppearanceChangedNotification", queued and coalesced, so
// windows redraw) and written back as a new bundle by writeToFile.
//
//     <dict>
//       <key>classname</key><string>KTVectorAppearance</string>
//       <key>title</key><string>Steel</string>
//       <key>identifier</key><string>Steel</string>
//       <key>data</key><data>...an XML key-value archive of the appearance...</data>
//     </dict>
//
// A bundle is outside input: its archive may only make vector appearances,
// colours, gradients and plain values, and every attribute must hold the
// kind of object it stands for. What the archive leaves out keeps its default.
//
// KTVectorAppearanceEditor is the view controller that edits one vector
// appearance (view "KTVectorAppearanceEditor") and saves it under a new name.
//
// Threads: main thread only; the fonts, texture and window bitmap shared by
// all vector appearances are not locked.
#pragma once

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTAction;
class KTColorGradient;
class KTDisplayGroup;
class KTDrawPath;
class KTRadialColorGradient;

class KTVectorAppearance : public KTAppearance, public KTKeyValueUnarchiverDelegate {
    KT_DECLARE_CLASS(KTVectorAppearance)
public:
    KTVectorAppearance();
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // The bundle

    // Without "data" the defaults stay; otherwise the archive's attributes
    // are set on this appearance. Raises "KTAppearanceException" for an
    // unreadable file or an attribute of the wrong kind, and the
    // unarchiver's exceptions for an archive that does not decode.
    void initWithFilePath(KTFilePath* infoPlist) override;
    // This appearance itself for the archived appearance, nil for the rest.
    KTObject* keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver* unarchiver, KTDictionary* dictionary) override;
    // A new bundle folder at the path holding only "Info.plist", written
    // under a temporary name beside it and renamed into place. An existing
    // appearance bundle there is replaced; any other file or folder is left
    // alone and "KTAppearanceException" is raised.
    virtual void writeToFile(KTFilePath* folder);
    // White, whatever the name.
    virtual KTColor* getColorWithName(KTString* name);
    // A rounded rectangle covering the pixels of rect, with the corner radius
    // limited to half the sides; "VerticalScroller" starts it on the left edge.
    virtual KTDrawPath* getDrawPathWithName(KTGraphicsContext* context, KTString* name, float radius, _KTRect rect);

    // Posts "KTAppearanceChangedNotification" after every change; "window…"
    // keys make the window bitmap be drawn again.
    void _setValueForKeyDirectly(KTObject* value, KTString* key, char inverse) override;
    void willBecomeCurrentAppearance() override;
    // Raises "KTNotImplementedException": the editor has no window yet.
    void runEditor() override;

    //==============================================================================
    // Identity, fonts, colours and metrics

    KTString* getTitle() override;
    KTString* getIdentifier() override;
    KTFont* getSystemFont() override;
    KTFont* getUserFont() override;
    KTFont* getSmallSystemFont() override;
    KTFont* getLargeFont() override;
    KTColor* getBlackColor() override;
    KTColor* getWhiteColor() override;
    KTColor* getDarkGrayColor() override;
    KTColor* getLightGrayColor() override;
    KTColor* getSelectedTextBackgroundColor(KTControlType type, char enabled) override;
    KTColor* getSelectedTextColor(KTControlType type, char enabled) override;
    KTColor* getMenuSelectedTextBackgroundColor() override;
    KTColor* getControlKnobColor(KTControlType type, char enabled, char pressed) override;
    KTColor* getControlBackgroundColor(KTControlType type, char enabled, char pressed) override;
    KTColor* getClipViewBackgroundColor() override;
    bool isControlBackgroundOpaque(KTControlType type, _KTRect rect) override;
    bool wantsWindowShadows() override;
    bool suggestsWindowBackgroundCaching() override;
    float getBorderWidthForEmbeddedScollers() override;
    _KTSize getPressedButtonTextOffset() override;
    _KTRect getBoxDrawingRect(KTBorderStyle style, _KTRect rect, KTString* title) override;
    _KTRect getControlDrawingRect(KTControlType type, _KTRect rect) override;
    _KTRect getControlContentRect(KTControlType type, _KTRect rect) override;

    //==============================================================================
    // Drawing

    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused) override;
    void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
        char enabled, char pressed, char focused) override;
    void drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTString* text, KTFont* font,
        int alignment, char enabled, char pressed, char focused) override;
    void drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect) override;
    void addBorderPath(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect) override;
    void drawBox(KTGraphicsContext* context, KTBorderStyle style, _KTRect rect, KTString* title) override;
    void drawMenuBackground(KTGraphicsContext* context, _KTRect rect, int flags) override;
    void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect) override;

    // The centre of a slider's ball of the radius at the value.
    _KTPoint getSliderKnobCenter(_KTRect rect, float radius, float value);
    // The groove of a slider, bulging around the ball.
    KTDrawPath* getSliderBackgroundDrawPath(_KTRect rect, float radius, float value);
    // Whether the window bitmap must be drawn again before the next use.
    static bool _isWindowBitmapValid();

private:
    KTColor* borderColor(char enabled);
    KTColor* widgetColor(char enabled);
    void drawInnerShadowForPath(KTGraphicsContext* context, KTDrawPath* path, int direction);
    void drawBallControl(KTGraphicsContext* context, _KTPoint centre, float radius, char enabled, KTColor* fill);
    void drawBezel(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border, KTButtonState state,
        char enabled, char pressed);
    void drawScroller(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTButtonState state, char enabled, char pressed);
    void drawScrollerKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size, char enabled);
    void checkAttributes();

    KTString* _title = nullptr;
    KTColor* _blackColor = nullptr;
    KTColor* _whiteColor = nullptr;
    KTColor* _lightGrayColor = nullptr;
    KTColor* _darkGrayColor = nullptr;
    KTColor* _shadowColor = nullptr;
    KTColor* _controlGraveColor = nullptr;
    KTColor* _controlBorderColor = nullptr;
    KTColor* _disabledControlBorderColor = nullptr;
    KTColor* _controlWidgetColor = nullptr;
    KTColor* _disabledControlWidgetColor = nullptr;
    KTColor* _textFieldBackgroundColor = nullptr;
    KTColor* _scrollerBackgroundColor = nullptr;
    KTColor* _menuSelectedTextBackgroundColor = nullptr;
    KTColor* _selectedTextBackgroundColor = nullptr;
    KTColor* _selectedTextColor = nullptr;
    KTColor* _separatorBorderFillColor = nullptr;
    KTColor* _graveBorderColor = nullptr;
    KTColor* _graveTopBorderColor = nullptr;
    KTColorGradient* _buttonBackgroundColor = nullptr;
    KTColorGradient* _pressedButtonBackgroundColor = nullptr;
    KTColorGradient* _selectedButtonBackgroundColor = nullptr;
    KTColorGradient* _scrollerKnobBackgroundColor = nullptr;
    KTColorGradient* _menuBackgroundColor = nullptr;
    KTRadialColorGradient* _ballFillColor = nullptr;
    KTRadialColorGradient* _disabledBallFillColor = nullptr;
    KTRadialColorGradient* _ballWidgetFillColor = nullptr;
    KTRadialColorGradient* _disabledBallWidgetFillColor = nullptr;
    KTRadialColorGradient* _radioButtonBackgroundColor = nullptr;
    KTColor* _windowFillBorderColor = nullptr;
    KTColor* _windowFillCenterColor = nullptr;
    float _scrollerMargin = 5;
    float _scrollerKnobMargin = 2;
    float _innerShadowDepth = 8;
    float _sliderLineThickness = 1;
    float _separatorBorderRadius = 8;
    float _roundedButtonBorderRadius = 3;
    float _squareButtonBorderRadius = 1;
    float _panelButtonBorderRadius = 20;
    float _textFieldBorderRadius = 2;
};

KTObject* _KTNew_KTVectorAppearance();

class KTVectorAppearanceEditor : public KTViewController {
    KT_DECLARE_CLASS(KTVectorAppearanceEditor)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Loads the view of the definition "KTVectorAppearanceEditor".
    void makeView() override;
    // "saveAs": asks for a bundle path and writes the edited appearance there.
    void handleAction(KTAction* action) override;
    // Makes the view and a window controller, then raises
    // "KTNotImplementedException": the editor's window is not finished.
    virtual void runWithAppearance(KTAppearance* appearance);

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    void setDisplayGroup(KTDisplayGroup* group);

private:
    KTDisplayGroup* _displayGroup = nullptr;
};

KTObject* _KTNew_KTVectorAppearanceEditor();
