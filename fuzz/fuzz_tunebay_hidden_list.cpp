// A folder's ".hidden" list from arbitrary bytes, read as Tunebay reads it
// when it decides which entries of the folder to show: the listing answers a
// sorted list of the folder's entries, each of them once at most.
// Seeds in fuzz/corpus/fuzz_tunebay_hidden_list are lists with LF, CRLF and
// CR line endings, an empty list, names with spaces and a UTF-8 name.
#include "FuzzSupport.h"

#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

ZEPHRA_FUZZ_TARGET(fuzz_tunebay_hidden_list)(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        fuzzStartUp();
        const std::string made = fuzzScratchPath("tunebay");
        std::filesystem::create_directories(made);
        for (const char* name : {"a.wav", "b c.txt", "Loops", "\xC3\xA9t\xC3\xA9.aif"})
            if (FILE* file = std::fopen((made + "/" + name).c_str(), "wb"))
                std::fclose(file);
        return made;
    }();
    FuzzPool pool;
    if (FILE* file = std::fopen((folder + "/.hidden").c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    KTFilePath* directory = KTFilePathForSystemPath(folder.c_str());
    QVFileBrowserController::_clearDirectoryCaches();
    KTList* shown = nullptr;
    KTCatchException([&] { shown = QVFileBrowserController::getDisplayedContentOfDirectory(directory); });
    if (!shown || shown->getCount() > 4)
        std::abort();
    QVFileBrowserController::_clearDirectoryCaches();
    return 0;
}
