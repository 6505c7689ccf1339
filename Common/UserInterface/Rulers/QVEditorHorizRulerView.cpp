/*
 * Registers the note editor's time ruler, which adds no behaviour to QVHrmvHorizRulerView.
 */
#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"

KT_IMPLEMENT_CLASS(QVEditorHorizRulerView, QVHrmvHorizRulerView)
