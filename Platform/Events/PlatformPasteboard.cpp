// Pasteboards held in the process's memory, and the server that names them.
#include "Platform/Events/PlatformPasteboard.h"

#include <unistd.h>

namespace Platform {

// The pointer leads into _items, so it holds only until an item is added or the contents are
// replaced.
Pasteboard::Item* Pasteboard::findItem(PasteboardItemIdentifier item)
{
    for (Item& candidate : _items)
        if (candidate.identifier == item)
            return &candidate;
    return nullptr;
}

Pasteboard::Flavor* Pasteboard::findFlavor(Item& item, const std::string& flavor)
{
    for (Flavor& candidate : item.flavors)
        if (candidate.name == flavor)
            return &candidate;
    return nullptr;
}

int Pasteboard::clear()
{
    _items.clear();
    _isOwned = true;
    // The old keeper goes with the promises it served, so a writer sets its keeper after clear,
    // not before.
    _promiseKeeper = nullptr;
    _promiseContext = nullptr;
    contentsDidChange();
    return PasteboardNoError;
}

int Pasteboard::putItemFlavor(PasteboardItemIdentifier item, const std::string& flavor, const std::vector<uint8_t>& bytes,
    bool promised, unsigned flags)
{
    if (!_isOwned)
        return PasteboardNotOwnerError;
    // Identifier 0 is refused; items number from 1, as setForeignContents numbers them too.
    if (item == 0)
        return PasteboardBadItemError;
    Item* target = findItem(item);
    if (!target) {
        // Adding may move the items in memory, so the pointer is taken from the vector afterwards.
        _items.push_back(Item{item, {}});
        target = &_items.back();
    }
    // After a flavour is promised, a first put with bytes fills it and a second answers
    // PasteboardDuplicateFlavorError. Filling keeps the flags given with the promise and ignores
    // the new ones.
    if (Flavor* existing = findFlavor(*target, flavor)) {
        // Only a promise may be filled in, and only once.
        if (promised || !existing->isPromised || existing->hasBytes)
            return PasteboardDuplicateFlavorError;
        // A kept promise offers nothing new: the flavour was there already.
        existing->bytes = bytes;
        existing->hasBytes = true;
        return PasteboardNoError;
    }
    Flavor added;
    added.name = flavor;
    // Bits other than sender-only are dropped: flags of 3 are stored as 1.
    added.flags = flags & PasteboardFlavorSenderOnly;
    added.isPromised = promised;
    added.hasBytes = !promised;
    // Bytes passed along with a promise are ignored; the flavour stays without any until it is
    // filled.
    if (!promised)
        added.bytes = bytes;
    target->flavors.push_back(std::move(added));
    contentsDidChange();
    return PasteboardNoError;
}

int Pasteboard::setPromiseKeeper(PromiseKeeper keeper, void* context)
{
    if (!_isOwned)
        return PasteboardNotOwnerError;
    _promiseKeeper = keeper;
    _promiseContext = context;
    return PasteboardNoError;
}

void Pasteboard::forgetPromiseKeeperContext(void* context)
{
    // Another writer's keeper, set with a different context, stays. Promised flavours remain
    // listed, but reading an unfilled one then answers PasteboardNoPromiseKeeperError.
    if (_promiseContext == context) {
        _promiseKeeper = nullptr;
        _promiseContext = nullptr;
    }
}

int Pasteboard::getItemCount(size_t& count)
{
    count = _items.size();
    return PasteboardNoError;
}

int Pasteboard::getItemIdentifier(size_t index, PasteboardItemIdentifier& item)
{
    // With two items, 1 and 2 pass while 0 and 3 are refused. Index 0 must not reach the
    // subtraction below, where the unsigned value would wrap.
    if (index < 1 || index > _items.size())
        return PasteboardBadIndexError;
    item = _items[index - 1].identifier;
    return PasteboardNoError;
}

int Pasteboard::copyItemFlavors(PasteboardItemIdentifier item, std::vector<PasteboardFlavor>& flavors)
{
    flavors.clear();
    Item* found = findItem(item);
    if (!found)
        return PasteboardBadItemError;
    // Promised and deferred flavours are listed as well, without asking for their bytes.
    for (const Flavor& flavor : found->flavors)
        flavors.push_back(PasteboardFlavor{flavor.name, flavor.flags});
    return PasteboardNoError;
}

int Pasteboard::keepPromise(PasteboardItemIdentifier item, const std::string& flavor)
{
    if (!_promiseKeeper)
        return PasteboardNoPromiseKeeperError;
    return _promiseKeeper(*this, item, flavor, _promiseContext);
}

int Pasteboard::copyItemFlavorData(PasteboardItemIdentifier item, const std::string& flavor, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    Item* found = findItem(item);
    if (!found)
        return PasteboardBadItemError;
    Flavor* wanted = findFlavor(*found, flavor);
    if (!wanted)
        return PasteboardBadFlavorError;
    // Deferred flavours of foreign contents take this path; promises of this process take the next
    // one.
    if (!wanted->hasBytes && !_isOwned) {
        // The fetch may run the desktop's loop, which may change the contents.
        std::vector<uint8_t> fetched;
        if (!fetchForeignFlavor(item, flavor, fetched))
            return PasteboardBadFlavorError;
        // Pointers found before the fetch may dangle by now, so item and flavour are looked up
        // afresh.
        found = findItem(item);
        wanted = found ? findFlavor(*found, flavor) : nullptr;
        if (!wanted)
            return PasteboardBadFlavorError;
        // Bytes that arrived during the fetch win over the fetched ones. Storing them spares later
        // reads another fetch.
        if (!wanted->hasBytes) {
            wanted->bytes = std::move(fetched);
            wanted->hasBytes = true;
        }
    }
    if (!wanted->hasBytes) {
        // The keeper answers through putItemFlavor, so success is judged by hasBytes, not by its
        // status: a keeper that reports success but puts nothing yields
        // PasteboardNoPromiseKeeperError, and bytes it did put are returned even if it reports an
        // error.
        const int status = keepPromise(item, flavor);
        // The keeper may have changed the contents: look again.
        found = findItem(item);
        wanted = found ? findFlavor(*found, flavor) : nullptr;
        if (!wanted || !wanted->hasBytes)
            return status != PasteboardNoError ? status : PasteboardNoPromiseKeeperError;
    }
    bytes = wanted->bytes;
    return PasteboardNoError;
}

int Pasteboard::copyPasteLocation(std::string& url)
{
    url = _pasteLocation;
    // The location is independent of the items: neither clear nor setForeignContents resets it.
    return url.empty() ? PasteboardNoPasteLocationError : PasteboardNoError;
}

void Pasteboard::setForeignContents(const std::vector<PasteboardForeignItem>& items)
{
    _items.clear();
    _isOwned = false;
    _promiseKeeper = nullptr;
    _promiseContext = nullptr;
    PasteboardItemIdentifier identifier = 0;
    // Items are numbered 1, 2, 3 in the order given. contentsDidChange is not called, as it tells
    // only of changes by this process.
    for (const PasteboardForeignItem& foreign : items) {
        Item item;
        item.identifier = ++identifier;
        for (const PasteboardForeignFlavor& given : foreign.flavors) {
            Flavor flavor;
            flavor.name = given.name;
            // A deferred flavour has no bytes yet and is not marked as promised;
            // copyItemFlavorData fetches it on the first read.
            flavor.hasBytes = !given.isDeferred;
            flavor.bytes = given.bytes;
            item.flavors.push_back(std::move(flavor));
        }
        _items.push_back(std::move(item));
    }
}

//==============================================================================
// The server

std::string makeUniquePasteboardName()
{
    // The process id separates programs running at once, the counter the names within one process;
    // the first name ends in ".1".
    static uint64_t lastNumber = 0;
    return "org.zephra.pasteboard." + std::to_string(getpid()) + "." + std::to_string(++lastNumber);
}

InMemoryPasteboardServer& InMemoryPasteboardServer::shared()
{
    static InMemoryPasteboardServer server;
    return server;
}

std::shared_ptr<Pasteboard> InMemoryPasteboardServer::getPasteboard(const std::string& name)
{
    // Unnamed pasteboards are not entered in the map, so they live only as long as someone holds
    // the pointer.
    if (name.empty())
        return std::make_shared<Pasteboard>(makeUniquePasteboardName());
    // The reference is to the map's own slot, created null for a new name, so the assignment below
    // also registers the pasteboard.
    std::shared_ptr<Pasteboard>& pasteboard = _pasteboards[name];
    if (!pasteboard)
        pasteboard = std::make_shared<Pasteboard>(name);
    return pasteboard;
}

} // namespace Platform
