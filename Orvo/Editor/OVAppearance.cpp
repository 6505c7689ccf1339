// The instrument's appearance: its colours from the current theme.
#include "Orvo/Editor/OVAppearance.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"

KT_IMPLEMENT_CLASS(OVAppearance, QVAppearance)

namespace {
KTColor* themeColor(const char* name)
{
    auto* theme = dynamic_cast<KTBitmapAppearance*>(KTAppearance::getCurrentAppearance());
    return theme ? theme->getColorWithName(KTString::createWithCString(name)) : nullptr;
}
} // namespace

void OVAppearance::initObject()
{
    QVAppearance::initObject();
    updateImagesAndColors();
}

void OVAppearance::releaseObjects()
{
    for (KTColor** color :
        {&_backgroundLineColor, &_greenLineColor, &_greenGridColor, &_cycleRangeColor, &_waveFillColor, &_waveBorderColor})
        KTReleaseAndClear(*color);
    QVAppearance::releaseObjects();
}

OVAppearance* OVAppearance::si() { return dynamic_cast<OVAppearance*>(QVAppearance::si()); }

void OVAppearance::updateImagesAndColors()
{
    KTAssign(_backgroundLineColor, themeColor("editorGidColor"));
    KTAssign(_greenLineColor, themeColor("lineColor"));
    KTAssign(_greenGridColor, themeColor("browserGidColor"));
    KTAssign(_cycleRangeColor, themeColor("cycleRangeColor"));
    KTAssign(_waveFillColor, themeColor("waveFillColor"));
    KTAssign(_waveBorderColor, themeColor("waveBorderColor"));
}

KTColor* OVAppearance::getSelectedWaveFillColor()
{
    return KTAppearance::getCurrentAppearance()->getSelectedTextColor(KTControlTypeDataField, true);
}
