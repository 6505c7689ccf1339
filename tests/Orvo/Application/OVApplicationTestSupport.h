// A fixture for tests of the instrument's application object: a folder of the
// test's own with a preferences file in it, the source-wave pool without
// panels, and a fresh application; everything is put back afterwards.
#pragma once

#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "Orvo/Application/OVApplication.h"

class InstrumentApplicationTest : public SoundbankFolderTest {
protected:
    void SetUp() override
    {
        SoundbankFolderTest::SetUp();
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath(path("instrument.prefs")));
        QVSourceWavePool::si()->setAutorunsPanels(false);
        application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
    }
    void TearDown() override
    {
        application = KTRef<OVApplication>();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
        KTPreferences::_resetDefaultPreferences();
        SoundbankFolderTest::TearDown();
    }

    KTRef<OVApplication> application;
};
