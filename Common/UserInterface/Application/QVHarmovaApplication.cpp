// The family application: its temporary playback switches and its answers as
// the resynthesis engine's host.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"

KT_IMPLEMENT_CLASS(QVHarmovaApplication, KTApplication)

namespace {
// Made on the main thread together with the application, so that the audio
// thread's questions never create them.
QVExportPanel* exportPanelOfApplication = nullptr;
QVPreferences* preferencesOfApplication = nullptr;
} // namespace

void QVHarmovaApplication::initObject()
{
    KTApplication::initObject();
    exportPanelOfApplication = QVExportPanel::exportPanel();
    preferencesOfApplication = QVPreferences::si();
    QVResynthesisHost::setHost(this);
    // Plug-in hosting asks this application, no longer the headless default.
    KTAudioPlugInHostDelegate::setDelegate(QVAudioPlugInHostDelegate::getSharedDelegate());
}

void QVHarmovaApplication::releaseObjects()
{
    if (QVResynthesisHost::getHost() == this)
        QVResynthesisHost::setHost(nullptr);
    if (KTAudioPlugInHostDelegate::getDelegate() == QVAudioPlugInHostDelegate::getSharedDelegate())
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
    KTApplication::releaseObjects();
}

bool QVHarmovaApplication::isExporting() const noexcept
{
    return exportPanelOfApplication && exportPanelOfApplication->isExporting();
}

bool QVHarmovaApplication::alwaysUseBestQuality() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->alwaysUseBestQuality();
}

bool QVHarmovaApplication::processStereoChannelsSeparately() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->processStereoChannelsSeparately();
}
