// The note editor's tool inspectors, one class per inspector type: each
// answers its type and installs as every inspector does; the controls each
// shows are listed beside it.
//
//     QVInspector* pitch = KTNewObject<QVInspectorEditPitch>();   // type 2
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Inspectors/QVInspector.h"

// Type 1: the selected note's name and frequency.
class QVInspectorEditSelect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditSelect)
public:
    int getInspectorType() override;
};

// Type 2: note name, cent offset, frequency and pitch transition.
class QVInspectorEditPitch : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitch)
public:
    int getInspectorType() override;
};

// Type 3: pitch modulation or pitch drift of the selected notes.
class QVInspectorEditPitchAlign : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitchAlign)
public:
    int getInspectorType() override;
};

// Type 4: pitch transition on or off.
class QVInspectorEditPitchTrans : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitchTrans)
public:
    int getInspectorType() override;
};

// Type 5: formant offset of the selected notes.
class QVInspectorEditFormant : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditFormant)
public:
    int getInspectorType() override;
};

// Type 6: amplitude offset of the selected notes.
class QVInspectorEditAmp : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditAmp)
public:
    int getInspectorType() override;
};

// Type 7: the quantise reference track.
class QVInspectorEditTime : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditTime)
public:
    int getInspectorType() override;
};

// Type 8: attack change of the selected notes.
class QVInspectorEditTimeHandle : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditTimeHandle)
public:
    int getInspectorType() override;
};

// Type 9: quantise amount and reference track.
class QVInspectorEditQuant : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditQuant)
public:
    int getInspectorType() override;
};

// Type 10: nothing: an empty strip.
class QVInspectorEditSeparation : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditSeparation)
public:
    int getInspectorType() override;
};

// Type 15: detected note and redetection, separation and silence settings of the definition.
class QVInspectorDefSelect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefSelect)
public:
    int getInspectorType() override;
};

// Type 16: detected note name and frequency, redetection options.
class QVInspectorDefRedetect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefRedetect)
public:
    int getInspectorType() override;
};

// Type 23: the melody's playback algorithm.
class QVInspectorPlayAlgo : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorPlayAlgo)
public:
    int getInspectorType() override;
};

// Type 24: the melody's MIDI output.
class QVInspectorMidiSend : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorMidiSend)
public:
    int getInspectorType() override;
};

KTObject* _KTNew_QVInspectorEditSelect();
KTObject* _KTNew_QVInspectorEditPitch();
KTObject* _KTNew_QVInspectorEditPitchAlign();
KTObject* _KTNew_QVInspectorEditPitchTrans();
KTObject* _KTNew_QVInspectorEditFormant();
KTObject* _KTNew_QVInspectorEditAmp();
KTObject* _KTNew_QVInspectorEditTime();
KTObject* _KTNew_QVInspectorEditTimeHandle();
KTObject* _KTNew_QVInspectorEditQuant();
KTObject* _KTNew_QVInspectorEditSeparation();
KTObject* _KTNew_QVInspectorDefSelect();
KTObject* _KTNew_QVInspectorDefRedetect();
KTObject* _KTNew_QVInspectorPlayAlgo();
KTObject* _KTNew_QVInspectorMidiSend();
