// The formatters of the model's musical values: note names, bar positions,
// SMPTE and clock times, time-signature numerators and denominators, and
// frequency ratios as cents. Text fields, rulers and tool tips hold one and
// ask it for the text of a value, the value of a text, and the text after an
// arrow step or a drag. While the event being handled is a mouse move (a
// drag), increments come from mouse motion and are scaled down.
//
//     QVSecondsFormatter* f = KTNewObject<QVSecondsFormatter>();
//     f->getStringForFloatValue(3725.25f);      // "01:02:05.250"
//     f->release();
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"

class QVTimeTrack;
class QVTimeTrackClient;
class TZToneScale;

// MIDI note numbers by the tone scale's note names; in multiple mode, note
// offsets ("+5", "-3", "---" for none).
class QVNoteNameFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVNoteNameFormatter)
public:
    void initObject() override;
    void releaseObjects() override;

    KTString* getStringForIntValue(int value) override;
    // Makes the note read the current note.
    int getIntValueForString(KTString* s) override;
    KTString* getStringValueForObjectValue(KTObject* value) override;
    KTObject* getObjectValueForStringValue(KTString* s) override;
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    bool stringIsValid(KTString* s) override;

    void setToneScale(TZToneScale* scale);
    TZToneScale* getToneScale() const { return _toneScale; }
    void setMultipleMode(bool flag) { _multipleMode = flag; }
    bool isMultipleMode() const { return _multipleMode; }
    void setCurrentNote(int note) { _currentNote = note; }
    int getCurrentNote() const { return _currentNote; }
    // Pixels of mouse motion per note while dragging; at least 1.
    void setPixelsPerNoteChange(int pixels) { _pixelsPerNoteChange = pixels > 0 ? pixels : 1; }
    int getPixelsPerNoteChange() const { return _pixelsPerNoteChange; }

private:
    int _currentNote = 60;
    bool _multipleMode = false;
    TZToneScale* _toneScale = nullptr;
    int _pixelsPerNoteChange = 3;
};

// Song times as bar positions "0001.01.01.000" (bar, beat, sub-beat, tick).
class QVBeatPosFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVBeatPosFormatter)
public:
    void releaseObjects() override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    // Makes a new client on the track, even when it is the same track again.
    void setTimeTrack(QVTimeTrack* track);
    QVTimeTrack* getTimeTrack() const { return _timeTrack; }

private:
    QVTimeTrack* _timeTrack = nullptr;
    QVTimeTrackClient* _timeTrackClient = nullptr;
};

// Song times from the beat origin as SMPTE times "hh:mm:ss:ff".
class QVSmpteFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVSmpteFormatter)
public:
    void initObject() override;
    void releaseObjects() override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    void setSmpteType(int type) { _smpteType = type; }
    int getSmpteType() const { return _smpteType; }
    void setTimeTrack(QVTimeTrack* track);
    QVTimeTrack* getTimeTrack() const { return _timeTrack; }

private:
    int _smpteType = 0;
    QVTimeTrack* _timeTrack = nullptr;
};

// Song times from the beat origin as clock times "hh:mm:ss.mmm".
class QVSecondsFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVSecondsFormatter)
public:
    void releaseObjects() override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    void setTimeTrack(QVTimeTrack* track);
    QVTimeTrack* getTimeTrack() const { return _timeTrack; }

private:
    QVTimeTrack* _timeTrack = nullptr;
};

// Time-signature numerators within a range.
class QVSignatureNumFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVSignatureNumFormatter)
public:
    KTString* getStringForIntValue(int value) override;
    int getIntValueForString(KTString* s) override;
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    bool stringIsValid(KTString* s) override;
    void setMinimum(int value) { _minimum = value; }
    void setMaximum(int value) { _maximum = value; }

private:
    int _minimum = 1;
    int _maximum = 99;
};

// Time-signature denominators: powers of two within a range.
class QVSignatureDenomFormatter : public KTFormatter {
    KT_DECLARE_CLASS(QVSignatureDenomFormatter)
public:
    KTString* getStringForIntValue(int value) override;
    int getIntValueForString(KTString* s) override;
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    bool stringIsValid(KTString* s) override;
    void setMinimum(int value) { _minimum = value; }
    void setMaximum(int value) { _maximum = value; }

private:
    int _minimum = 1;
    int _maximum = 64;
};

// Frequency ratios shown as cents ("1200.0 cent" for 2); "---" for none.
class QVCentFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(QVCentFormatter)
public:
    void initObject() override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    bool canFormatInt() { return false; }
    bool canFormatFloat() { return true; }
    void setCentIncrement(float increment) { _centIncrement = increment; }
    float getCentIncrement() const { return _centIncrement; }

private:
    float _centIncrement = 10.0f;
};

KTObject* _KTNew_QVNoteNameFormatter();
KTObject* _KTNew_QVBeatPosFormatter();
KTObject* _KTNew_QVSmpteFormatter();
KTObject* _KTNew_QVSecondsFormatter();
KTObject* _KTNew_QVSignatureNumFormatter();
KTObject* _KTNew_QVSignatureDenomFormatter();
KTObject* _KTNew_QVCentFormatter();
