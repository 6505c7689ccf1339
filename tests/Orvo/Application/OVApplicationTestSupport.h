// A fixture for tests of the instrument's application object: a folder of the
// test's own with a preferences file in it, the source-wave pool without
// panels, and a fresh application; everything is put back afterwards.
#pragma once

#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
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
        // A test that created the preferences installed the application's own.
        QVPreferences::_resetInstalledPreferences();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
        // A change queues the store's writing for the idle time; written now,
        // it lands in this test's file, not in the file of the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTPreferences::_resetDefaultPreferences();
        SoundbankFolderTest::TearDown();
    }

    KTRef<OVApplication> application;
};
