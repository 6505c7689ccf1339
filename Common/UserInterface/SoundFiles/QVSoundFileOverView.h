// QVSoundFileOverView: one sound file as a horizontal strip at a fixed number
// of pixels per second: its waveform or, once the file has been analysed, its
// notes on a small staff. It shows a time selection (snapping to notes when
// they are shown), a selection cursor and a play cursor, and reports clicks,
// selections and double clicks by notification. It never changes the file.
//
//     KTRef<QVSoundFileOverView> overview = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
//     overview->setFrame(KTMakeRect(0, 0, 300, 34));
//     overview->setSoundFilePath(path);
//     overview->setDisplayMode(QVSoundFileOverViewDisplayModeSplitWaveform);
//     overview->sizeToFit();        // pixels per second × duration wide
//
// The view never draws the file itself: it composites a picture rendered off
// screen once per path, height, scale, mode and waveform colour and kept in a
// cache of 100 pictures shared by every overview. With asynchronous loading
// on (the default), a missing picture is queued and rendered one per 0.01 s
// timer tick, each followed by "QVSoundFileOverViewDidLoadImageNotification";
// the waiting views draw it on their next redraw.
//
// Threads: main thread only; the class-wide caches and the queue take no lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTFloatRange.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTColor;
class KTDictionary;
class KTEvent;
class KTFilePath;
class KTGraphicsContext;
class KTImage;
class KTSoundFile;
class KTString;

enum QVSoundFileOverViewDisplayMode : int32_t {
    QVSoundFileOverViewDisplayModeWaveform = 0,
    QVSoundFileOverViewDisplayModeScore = 1,
    QVSoundFileOverViewDisplayModeScoreOnWaveform = 2,
    // The waveform drawn around each note's staff position.
    QVSoundFileOverViewDisplayModeSplitWaveform = 3,
};

class QVSoundFileOverView : public KTView {
    KT_DECLARE_CLASS(QVSoundFileOverView)
public:
    static constexpr int kImageCacheSize = 100;
    static constexpr int kFormatCacheSize = 100;
    static constexpr double kAsyncLoadInterval = 0.01;

    static void setUpClassDescription(KTClassDescription* d);
    QVSoundFileOverView();
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // The sound file

    // Drops the open file in every case; no redisplay.
    void setSoundFilePath(KTFilePath* path);
    void setSoundFile(KTSoundFile* file);
    KTFilePath* getSoundFilePath();
    // Opened on first need; none (after a log line) when it cannot be read.
    KTSoundFile* getSoundFile();
    // 0 and 44100 without a path or a readable file; readable files' answers
    // are kept in class-wide caches of 100 paths.
    double getSoundFileDuration();
    double getSoundFileSampleRate();
    static void clearFormatCaches();

    //==============================================================================
    // What is drawn

    // Cancels the queued picture requests of every overview.
    void setDisplayMode(QVSoundFileOverViewDisplayMode mode);
    QVSoundFileOverViewDisplayMode getDisplayMode();
    // The file's analysis holds at least one note and the mode is not 0;
    // everything else treats the mode as 0.
    bool displaysNotes();
    // 1 when the selection stands for notes, else 0.
    int getSelectionType();
    // Raises "KTAssertionException" for a value that is not positive and finite.
    void setPixelsPerSecond(float pixelsPerSecond);
    float getPixelsPerSecond() const { return _pixelsPerSecond; }
    void setPixelsPerThird(int pixels) { _pixelsPerThird = pixels; }
    int getPixelsPerThird() const { return _pixelsPerThird; }
    void setDrawsBackground(bool flag);
    bool drawsBackground() const { return _drawsBackground; }
    void setDrawsForeground(bool flag);
    bool drawsForeground() const { return _drawsForeground; }
    void setAsyncLoadingEnabled(bool flag) { _asyncLoadingEnabled = flag; }
    bool isAsyncLoadingEnabled() const { return _asyncLoadingEnabled; }

    //==============================================================================
    // Colours. The first five setters raise "KTAssertionException" for none;
    // the others take none. None requests a redisplay.

    void setBackgroundColor(KTColor* color);
    void setForegroundColor(KTColor* color);
    void setSelectionBackgroundColor(KTColor* color);
    void setSelectionForegroundColor(KTColor* color);
    void setCursorColor(KTColor* color);
    KTColor* getBackgroundColor();
    KTColor* getForegroundColor();
    KTColor* getSelectionBackgroundColor();
    KTColor* getSelectionForegroundColor();
    KTColor* getCursorColor();
    void setWaveformOverViewColor(KTColor* color);
    void setWaveformSplitFrontColor(KTColor* color);
    void setWaveformSplitBackColor(KTColor* color);
    void setStaffColor(KTColor* color);
    void setBarlineColor(KTColor* color);
    KTColor* getWaveformOverViewColor() const { return _waveformOverViewColor; }
    KTColor* getWaveformSplitFrontColor() const { return _waveformSplitFrontColor; }
    KTColor* getWaveformSplitBackColor() const { return _waveformSplitBackColor; }
    KTColor* getStaffColor() const { return _staffColor; }
    KTColor* getBarlineColor() const { return _barlineColor; }
    // The ten colours of a new view.
    void setDefaultColors();

    //==============================================================================
    // Selection and play cursor

    KTFloatRange getSelectedTimeRange() const { return _selectedTimeRange; }
    KTFloatRange getSelectedPixelRange() const { return _selectedPixelRange; }
    void setSelectedTimeRangeAndPixelRange(KTFloatRange timeRange, KTFloatRange pixelRange);
    // The time range from a pixel range, optionally snapped to the notes and
    // with the pixel range recomputed from the resulting time range.
    void setSelectedPixelRange(KTFloatRange pixelRange, bool snapToNotes, bool recomputePixelRange);
    // -1 removes the play cursor.
    void setPlayCursorSampleIndex(int sampleIndex);
    float getPlayCursorLocation() const { return _playCursorLocation; }

    //==============================================================================
    // View behaviour

    // Pixels per second × duration wide; the height stays.
    void sizeToFit() override;
    void drawRect(_KTRect rect) override;
    // Tracks a left press: selects, snaps, asks for play on a double click and
    // hands drags of the selection to performDragWithEvent.
    bool handleEvent(KTEvent* event) override;
    // Called when the user drags the selection or drags out of the view vertically.
    virtual void performDragWithEvent(KTEvent* event);

    //==============================================================================
    // Pictures: the shared cache and the queue of requests

    static KTString* getKeyForSoundFileImage(KTFilePath* path, float height, float pixelsPerSecond,
        QVSoundFileOverViewDisplayMode mode, KTColor* waveformColor);
    bool hasCachedSoundFileImage(float height, float pixelsPerSecond);
    // Renders the picture now when it is not cached; none when that fails.
    KTImage* getCachedSoundFileImage(float height, float pixelsPerSecond);
    // Renders with this view's colours, pixels per third and maximum width,
    // enters the picture into the cache and answers it (autoreleased).
    KTImage* loadCachedSoundFileImage(KTFilePath* path, float height, float pixelsPerSecond,
        QVSoundFileOverViewDisplayMode mode);
    // The picture of a file with its notes information into a context; the
    // colour argument is not used.
    void drawSoundFileImage(KTSoundFile* file, KTDictionary* notesInfo, KTGraphicsContext* context, _KTSize size,
        _KTRect rect, float pixelsPerSecond, KTColor* color, QVSoundFileOverViewDisplayMode mode);
    // The widest picture kept for a file unless a maximum is set.
    static constexpr float kDefaultMaxCachedImageWidth = 1024;
    // Raising the maximum drops the pictures that were cut to the old one.
    void setMaxImageCacheWidth(float width);
    float getMaxImageCacheWidth() const { return _maxImageCacheWidth; }
    static void clearImageCache();
    // Queues a picture request for this view's file (one per path).
    void cacheImageFileAsync(float height, float pixelsPerSecond);
    // Cancels the pending timer and empties the queue of every overview.
    static void clearAsyncImageFileCache();
    // One step of the queue: renders the first request.
    void _loadNextImageFile();

    // For tests and benchmarks: what the class-wide cache and queue hold.
    static int _getCachedImageCount();
    static int _getWidthLimitedImageCount();
    static int _getQueuedRequestCount();
    static bool _isImageKeyCached(KTString* key);

private:
    // Display mode as drawn, selected and cached: 0 unless notes are displayed.
    QVSoundFileOverViewDisplayMode getEffectiveDisplayMode();
    KTDictionary* getNotesInfo();
    void setSelectionWithoutUpdate(float anchor, float delta);
    float clampedDelta(float anchor, float x);
    void postNotification(const char* name, KTDictionary* userInfo);
    static void registerCleanUpHandlerOnce();

    int32_t _displayMode = 0;
    float _pixelsPerSecond = 0;
    KTFloatRange _selectedTimeRange = {0, 0};
    KTFloatRange _selectedPixelRange = {0, 0};
    float _playCursorLocation = 0;
    KTColor* _backgroundColor = nullptr;
    KTColor* _foregroundColor = nullptr;
    KTColor* _selectionBackgroundColor = nullptr;
    KTColor* _selectionForegroundColor = nullptr;
    KTColor* _cursorColor = nullptr;
    KTColor* _waveformOverViewColor = nullptr;
    KTColor* _waveformSplitFrontColor = nullptr;
    KTColor* _waveformSplitBackColor = nullptr;
    KTColor* _staffColor = nullptr;
    KTColor* _barlineColor = nullptr;
    int32_t _pixelsPerThird = 0;
    bool _drawsBackground = false;
    bool _drawsForeground = false;

    KTFilePath* _soundFilePath = nullptr;
    KTSoundFile* _soundFile = nullptr;
    float _maxImageCacheWidth = 0;
    bool _asyncLoadingEnabled = false;
};

KTObject* _KTNew_QVSoundFileOverView();

// The queue timer's function: the argument is the view that armed it.
void QVSoundFileOverViewCacheImageFileAsyncFunction(void* view);
// Empties the picture cache when the task ends.
void QVSoundFileCleanUpHandler(void* argument);
