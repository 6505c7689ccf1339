// The tone-scale panel's shared controller.
#include "Common/UserInterface/Panels/TZToneScaleController.h"

KT_IMPLEMENT_CLASS(TZToneScaleController, KTWindowController)

TZToneScaleController* TZToneScaleController::si()
{
    static TZToneScaleController* shared = KTNewObject<TZToneScaleController>();
    return shared;
}

// The panel's window and its controls are made when the panel is first
// shown; until then there is nothing to redisplay.
void TZToneScaleController::displayCurrentScale() {}
