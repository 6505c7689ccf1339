// MIDI device files as users exchange them (the devices page's import): any
// bytes. The read answers nil or a device made only of the offered device
// classes, their banks and mappings and plain values, which then describes
// itself, lists its mappings and is written back.
#include "FuzzSupport.h"

#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"

ZEPHRA_FUZZ_TARGET(fuzz_midi_device_import)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    static KTMidiDevicesPrefCtrl* page = [] {
        KTMidiControllerDevice::getClassDescriptionOfClass();
        KTMidiControllerBank::getClassDescriptionOfClass();
        KTMidiControllerMapping::getClassDescriptionOfClass();
        KTMidiDevicesPrefCtrl* made = KTNewObject<KTMidiDevicesPrefCtrl>();
        made->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), KTSTR("Generic Controller"));
        made->registerMidiDeviceClassWithTitle(KTSTR("KTMidiDevice"), KTSTR("Device"));
        return made;
    }();
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTMidiDevice* device = nullptr;
    KTCatchException([&] { device = page->readMidiDeviceFromFile(path, nullptr); });
    if (!device)
        return 0;
    KTCatchException([&] {
        device->getObjectDescription();
        if (KTString* title = device->getTitle())
            title->getCString();
        if (auto* surface = KTCast<KTMidiControllerDevice>(device)) {
            KTList* banks = surface->getBanks();
            for (int b = 0; b < banks->getCount(); ++b)
                if (auto* bank = KTCast<KTMidiControllerBank>(banks->getObjectAtIndex(b)))
                    bank->getMappings()->getCount();
            surface->updateMappingArray();
        }
        KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
        archiver->autorelease();
        archiver->getDataForRootObject(device);
    });
    return 0;
}
