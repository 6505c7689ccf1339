#include "Common/UserInterface/Inspectors/QVToolInspectors.h"

KT_IMPLEMENT_CLASS(QVInspectorEditSelect, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditPitch, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditPitchAlign, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditPitchTrans, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditFormant, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditAmp, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditTime, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditTimeHandle, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditQuant, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorEditSeparation, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorDefSelect, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorDefRedetect, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorPlayAlgo, QVInspector)
KT_IMPLEMENT_CLASS(QVInspectorMidiSend, QVInspector)

int QVInspectorEditSelect::getInspectorType() { return 1; }
int QVInspectorEditPitch::getInspectorType() { return 2; }
int QVInspectorEditPitchAlign::getInspectorType() { return 3; }
int QVInspectorEditPitchTrans::getInspectorType() { return 4; }
int QVInspectorEditFormant::getInspectorType() { return 5; }
int QVInspectorEditAmp::getInspectorType() { return 6; }
int QVInspectorEditTime::getInspectorType() { return 7; }
int QVInspectorEditTimeHandle::getInspectorType() { return 8; }
int QVInspectorEditQuant::getInspectorType() { return 9; }
int QVInspectorEditSeparation::getInspectorType() { return 10; }
int QVInspectorDefSelect::getInspectorType() { return 15; }
int QVInspectorDefRedetect::getInspectorType() { return 16; }
int QVInspectorPlayAlgo::getInspectorType() { return 23; }
int QVInspectorMidiSend::getInspectorType() { return 24; }
