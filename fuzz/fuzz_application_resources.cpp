// The application's resource files from arbitrary bytes: the first byte picks
// the file ("Locales.xml", a language's "Locale.xml", or the archive
// "Resources.rrr"), the rest is its content. The launch's locale loading and
// the decision about the resource archive never crash or end the process:
// damaged files are logged and the launch goes on with the default locale or
// the resource folder.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

// A program folder of this process's own, holding "Resources".
const std::string& programFolder()
{
    static const std::string folder = [] {
        std::string path = fuzzScratchPath("application");
        mkdir(path.c_str(), 0700);
        mkdir((path + "/Resources").c_str(), 0700);
        mkdir((path + "/Resources/German.lproj").c_str(), 0700);
        return path;
    }();
    return folder;
}

class FuzzApplication : public KTApplication {
public:
    KTFilePath* getApplicationDirectory() override { return KTFilePathForSystemPath(programFolder().c_str()); }
    KTDictionary* getInfoDictionary() override { return nullptr; }
    // A faulty translation table ends the program; here the next input follows.
    void terminate() override {}
};

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

const char listingGerman[] = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Languages</key>"
                             "<array><string>German</string><string>English</string></array></dict></plist>";

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_application_resources)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    static FuzzApplication* application = [] {
        auto* made = new FuzzApplication;
        made->_initNewObject();
        return made;
    }();
    if (size == 0)
        return 0;
    const std::string resources = programFolder() + "/Resources";
    unlink((resources + "/Resources.rrr").c_str());
    unlink((resources + "/German.lproj/Locale.xml").c_str());
    switch (data[0] % 3) {
    case 0:
        writeFile(resources + "/Locales.xml", data + 1, size - 1);
        break;
    case 1:
        writeFile(resources + "/Locales.xml", reinterpret_cast<const uint8_t*>(listingGerman), sizeof(listingGerman) - 1);
        writeFile(resources + "/German.lproj/Locale.xml", data + 1, size - 1);
        break;
    default:
        writeFile(resources + "/Resources.rrr", data + 1, size - 1);
        break;
    }
    KTLocale::_removeAllLocales();
    _KTApplicationResetResourceState();
    KTCatchException([&] {
        if (KTFilePath* root = application->getResourceFilePath())
            root->getDirectoryContent();
        KTApplicationLoadLocales(application);
        application->getResourceFilePathWithNameAndTypes(KTSTR("Locale"), nullptr);
    });
    KTLocale::_removeAllLocales();
    _KTApplicationResetResourceState();
    return 0;
}
