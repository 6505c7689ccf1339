// The sound-bank browser of the instrument panel under test: banks packed by
// the suite from short synthesised tones, analysed while the test builds
// them, registered with the application and shown by the panel's browser.
#pragma once

#include "../Panel/PanelTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <cstdio>
#include <map>
#include <string>

class BrowserTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        browser = controller->getBrowser();
        ASSERT_NE(browser, nullptr);
        instrument->setTempo(120);
    }
    void TearDown() override
    {
        if (instrument && instrument->getAuxVoice())
            instrument->getAuxVoice()->stopArrangment();
        PanelTest::TearDown();
    }

    // A packed bank: every phrase a tone of that frequency with its analysis
    // beside it, every other member the bytes given. Registered, loaded and
    // shown at the browser's top level.
    OVSoundbank* addBank(const std::string& name, const std::map<std::string, double>& phrases,
        std::map<std::string, std::string> members = {})
    {
        members["/Info.plist"] = infoPropertyList({{"identifier", "org.zephra.test." + name}, {"title", name}});
        int index = 0;
        for (const auto& [member, frequency] : phrases) {
            const std::string tone = path(name + "-tone" + std::to_string(index++) + ".wav");
            writeTone(tone, 0.6, frequency);
            EXPECT_NE(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone)), nullptr) << member;
            members[member] = fileContents(tone);
            members[member + ".qvd"] = fileContents(tone + ".qvd");
        }
        const std::string bankPath = path(name + ".zephra");
        EXPECT_TRUE(writeBankFile(bankPath, members, true));
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(bankPath)));
        EXPECT_TRUE(bank);
        if (!bank)
            return nullptr;
        application->addSoundbank(bank.get());
        application->updateSoundbanks();
        controller->updateSoundbanks();
        return bank.get();
    }
    // A bank folder of count phrases (one analysed tone under the names
    // 000.wav, 001.wav, ...) with a text file after every tenth phrase.
    OVSoundbank* addBankOfManyPhrases(const std::string& name, const std::string& folder, int count)
    {
        const std::string tone = path(name + "-many.wav");
        writeTone(tone, 0.4, 220.0);
        EXPECT_NE(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone)), nullptr);
        const std::string sound = fileContents(tone);
        const std::string analysis = fileContents(tone + ".qvd");
        std::map<std::string, std::string> members;
        for (int i = 0; i < count; ++i) {
            char file[64];
            std::snprintf(file, sizeof file, "%s/%03d.wav", folder.c_str(), i);
            members[file] = sound;
            members[std::string(file) + ".qvd"] = analysis;
            if (i % 10 == 0)
                members[std::string(file) + ".txt"] = "between the phrases";
        }
        return addBank(name, {}, members);
    }
    // The fixture bank: phrases A1, B1 and C1, a text file and a damaged
    // "sort.plist" in "/Phrases", and a "sort.plist" at the top that puts B
    // before A.
    OVSoundbank* addFixtureBank()
    {
        return addBank("fixture", {{"/Phrases/A1.wav", 220.0}, {"/Phrases/B1.wav", 247.0}, {"/Phrases/C1.wav", 262.0}},
            {{"/Phrases/notes.txt", "not a sound"}, {"/sort.plist", sortPropertyList({"B", "A"})},
                {"/Phrases/sort.plist", "<?xml version=\"1.0\"?><plist><dict><key>sort"}});
    }
    static std::string sortPropertyList(const std::vector<std::string>& prefixes)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (const std::string& prefix : prefixes)
            list->addObject(text(prefix));
        KTDictionary* plist = KTDictionary::create();
        plist->setObjectForKey(list, KTSTR("sort"));
        KTData* data = plist->getXMLData();
        return std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength()));
    }
    static KTFilePath* member(OVSoundbank* bank, const char* posix)
    {
        return bank->getFileArchive()->getFilePathWithPosixPath(KTString::createWithCString(posix));
    }
    // Opens the columns down to the folder: bank, then each folder.
    void showFolder(OVSoundbank* bank, std::initializer_list<const char*> folders)
    {
        KTList* chain = KTList::createWithObjects(bank, nullptr);
        for (const char* folder : folders)
            chain->addObject(member(bank, folder));
        browser->setSelectedItemPath(chain);
    }
    // The preview requests a row's play button posts.
    void requestPlay(KTFilePath* file)
    {
        KTRef<KTNotification> note = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
        note->setName(KTSTR("KTSoundFileBrowserRequestsPlayNotification"));
        note->setSender(browser);
        note->setUserInfo(KTDictionary::createWithObjectsAndKeys(file, KTSTR("path"), nullptr));
        browser->handleNotification(note.get());
    }
    void requestStop()
    {
        KTRef<KTNotification> note = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
        note->setName(KTSTR("KTSoundFileBrowserRequestsStopNotification"));
        note->setSender(browser);
        browser->handleNotification(note.get());
    }
    // The scale controls the browser fits phrases with, as the shipped panel
    // connects them, set to transpose into the key (both sync choices at 0).
    void plugScaleControls()
    {
        toneScalePopUp = KTRef<KTPopUpButton>::retain(browser->getToneScalePopUp());
        keyField = KTRef<KTTextField>::retain(browser->getToneKeyField());
        syncButton = KTRef<KTSwitchButton>::retain(browser->getScaleSyncButton());
        syncPopUp = KTRef<KTPopUpButton>::retain(browser->getScaleSyncPopUp());
        syncMatrix = KTRef<KTControlMatrix>::retain(browser->getScaleSyncMatrix());
        ASSERT_TRUE(toneScalePopUp && keyField && syncButton && syncPopUp && syncMatrix);
        syncPopUp->setIntValue(0);
        syncMatrix->setIntValue(0);
    }
    // The user's choice of the pop-up's item at index, as its menu sends it.
    static void chooseFromPopUp(KTPopUpButton* popUp, int index)
    {
        KTAction* choice = KTAction::createWithName(KTSTR("KTPopUpButtonAction"));
        choice->setSendingMenuItem(popUp->getItemAtIndex(index));
        popUp->handleAction(choice);
    }
    OVAuxVoice* voice() { return instrument->getAuxVoice(); }

    OVBrowser* browser = nullptr;
    KTRef<KTPopUpButton> toneScalePopUp;
    KTRef<KTTextField> keyField;
    KTRef<KTSwitchButton> syncButton;
    KTRef<KTPopUpButton> syncPopUp;
    KTRef<KTControlMatrix> syncMatrix;
};
