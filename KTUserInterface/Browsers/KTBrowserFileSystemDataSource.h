// KTBrowserFileSystemDataSource: a ready-made browser data source over the
// file system. Its items are KTFilePaths; the first column lists the start
// folder (the file-system root without one), every folder is a branch, even
// an empty one, and every entry shows its name with extension. Entries come
// in the order the file system lists them, hidden ones included.
//
//     KTRef<KTBrowserFileSystemDataSource> files = KTRef<...>::adopt(KTNewObject<KTBrowserFileSystemDataSource>());
//     files->setDirectory(KTFilePath::createWithPosixPath(KTSTR("/tmp/samples")));
//     browser->setBrowserDataSource(files.get());
//     browser->reload();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"

class KTFilePath;

class KTBrowserFileSystemDataSource : public KTObject, public KTBrowserDataSource {
    KT_DECLARE_CLASS(KTBrowserFileSystemDataSource)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Retained; the same path changes nothing; no browser is reloaded.
    void setDirectory(KTFilePath* path);
    KTFilePath* getDirectory() const { return _directory; }

    // The folder's entries; an empty list for a folder that cannot be
    // listed, null for a file or a path that does not exist.
    KTList* getSubitemsForBrowserItem(KTBrowser* browser, KTObject* item) override;
    // The last path component.
    KTObject* getValueForBrowserItem(KTBrowser* browser, KTObject* item) override;
    // Whether the item is a folder.
    bool browserItemHasSubitems(KTBrowser* browser, KTObject* item) override;

private:
    KTFilePath* _directory = nullptr;
};

KTObject* _KTNew_KTBrowserFileSystemDataSource();
