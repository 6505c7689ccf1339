// The browser data source's defaults and the file-system data source.
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"

// Supplies a browser data source's default text and subitem test, and a source that browses
// folders. The default test fetches the item's list and looks for at least one entry, while the
// file-system source just asks whether the path is a folder, so it lists nothing to decide on an
// arrow. For the null item that source lists its start directory, or "/" when none is set.
KTObject* KTBrowserDataSource::getValueForBrowserItem(KTBrowser*, KTObject*) { return KTSTR("Item"); }

bool KTBrowserDataSource::browserItemHasSubitems(KTBrowser* browser, KTObject* item)
{
    // Without a browser there is no cache to go through, so the source is asked directly. A null
    // list and an empty one both give false.
    KTList* subitems = browser ? browser->_getSubitemsForBrowserItem(item) : getSubitemsForBrowserItem(browser, item);
    return subitems && subitems->getCount() > 0;
}

//==============================================================================
// The file-system source

// Registered under the interface's name as its superclass, as the class
// descriptions of the framework know it.
_KT_IMPLEMENT_CLASS(KTBrowserFileSystemDataSource, KTObject::getClassDescriptionOfClass(), "KTBrowserDataSource",
    KTBrowserFileSystemDataSource::setUpClassDescription)

void KTBrowserFileSystemDataSource::setUpClassDescription(KTClassDescription* d)
{
    KTRelationship* directory = KT_RELATIONSHIP_MEMBER(d, KTBrowserFileSystemDataSource, _directory, "KTFilePath", false);
    directory->setSourceOwnsDestination(false);
    directory->setSourceRetainsDestination(true);
}

void KTBrowserFileSystemDataSource::releaseObjects()
{
    KTReleaseAndClear(_directory);
    KTObject::releaseObjects();
}

void KTBrowserFileSystemDataSource::setDirectory(KTFilePath* path) { KTAssign(_directory, path); }

KTList* KTBrowserFileSystemDataSource::getSubitemsForBrowserItem(KTBrowser*, KTObject* item)
{
    KTFilePath* folder = nullptr;
    if (!item)
        folder = _directory ? _directory : KTFilePath::createWithPosixPath(KTSTR("/"));
    else if (KTFilePath* path = KTCast<KTFilePath>(item); path && path->isDirectory())
        folder = path;
    // An item that is neither null nor a folder path leaves folder null, and the answer is null,
    // not an empty list.
    return folder ? folder->getDirectoryContent() : nullptr;
}

KTObject* KTBrowserFileSystemDataSource::getValueForBrowserItem(KTBrowser*, KTObject* item)
{
    // An item that is not a path has no text and gives null.
    KTFilePath* path = KTCast<KTFilePath>(item);
    KTString* posix = path ? path->getPosixPath() : nullptr;
    return posix ? posix->getLastPathComponent() : nullptr;
}

bool KTBrowserFileSystemDataSource::browserItemHasSubitems(KTBrowser*, KTObject* item)
{
    KTFilePath* path = KTCast<KTFilePath>(item);
    return path && path->isDirectory();
}
