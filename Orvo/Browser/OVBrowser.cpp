// The sound-bank browser: its controller and display mode.
#include "Orvo/Browser/OVBrowser.h"

#include "Orvo/Panel/OVProcessorController.h"

KT_IMPLEMENT_CLASS(OVBrowser, KTSoundFileBrowser)

OVInstrument* OVBrowser::getInstrument() { return _processorController ? _processorController->getInstrument() : nullptr; }

void OVBrowser::setDisplayMode(int mode)
{
    if (mode == _displayMode)
        return;
    setNeedsDisplay();
    _displayMode = mode;
    if (KTBrowserColumn* column = _getLastColumn())
        column->reload();
}

void OVBrowser::setNeedsDisplayLastColumn()
{
    if (KTBrowserColumn* column = _getLastColumn())
        column->setNeedsDisplayAllItems();
}
