// OVBrowserDataField: one row of the sound-bank browser. A sound-file row
// shows its number or title, the file's waveform (with its analysed notes in
// display mode 2) and a play button at its right end; a folder row shows its
// name and an arrow. A folder that stands for a section of a bank (its own
// or an enclosing "Info.plist" says "section" and it holds no folder) is
// drawn and previewed like a sound file. One prototype serves every row: the
// browser sets its path and its selected and playing states before drawing.
//
//     field->setSelected(true);
//     field->setFilePath(path);      // after the states: the colours follow them
//     field->drawRect(field->getBounds());
//
// Threads: main thread only; the section cache is shared without a lock.
#pragma once

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"

class KTDictionary;
class KTNotification;
class QVSoundFileOverView;

class OVBrowserDataField : public KTSoundFileBrowserDataField {
    KT_DECLARE_CLASS(OVBrowserDataField)
public:
    // Left of the waveform, where the row number or title stands.
    static constexpr float kTitleWidth = 20;

    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    bool _isDirectCodingEnabled() override { return false; }
    // An appearance change sets the overview's colours again.
    void handleNotification(KTNotification* notification) override;

    // 0 titles, 1 waveform, 2 waveform with notes; the overview is a subview
    // only in modes 1 and 2.
    void setDisplayMode(int mode);
    void setFilePath(KTFilePath* path) override;
    void setSelected(bool flag) { _selected = flag; }
    bool isSelected() const { return _selected; }
    void setIsPlaying(bool flag) { _playing = flag; }
    bool isPlaying() const { return _playing; }
    void setIsSectionDirectory(bool flag) { _sectionDirectory = flag; }
    bool isSectionDirectory() const { return _sectionDirectory; }
    // How much of the row's left end the browser's sideways scrolling hides:
    // a folder's name then starts where the row comes into view, shortened
    // with "..." to the room left before the arrow.
    void setHiddenLeftWidth(float width) { _hiddenLeftWidth = width; }
    float getHiddenLeftWidth() const { return _hiddenLeftWidth; }
    QVSoundFileOverView* getOverView() const { return _overView; }

    bool isSoundfile() override;
    // A square as high as the row at its right end.
    _KTRect getPlayButtonRect() override;
    void drawRect(_KTRect rect) override;
    void drawPlayButton(_KTRect rect) override;

    // The folder's "Info.plist" as a dictionary, or nil.
    static KTDictionary* getInfoPlistForFilePath(KTFilePath* path);
    // Whether the folder's (or the nearest enclosing folder's) "Info.plist"
    // marks sections; kept per path for the life of the program.
    static bool directoryReflectsSections(KTFilePath* path);
    // A folder whose listing holds no folder (an empty one too).
    static bool directoryRepresentsSection(KTFilePath* path);

private:
    void setupOverview();
    void takeWaveColors();
    void drawFolderTitle();

    QVSoundFileOverView* _overView = nullptr;
    bool _selected = false;
    bool _sectionDirectory = false;
    bool _playing = false;
    float _hiddenLeftWidth = 0;
};

KTObject* _KTNew_OVBrowserDataField();
