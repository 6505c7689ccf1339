// The desktop's pasteboards: named stores of items, each item a set of
// flavours (a flavour name with its bytes), where a flavour may be promised
// and its bytes supplied later by the writer's promise keeper. Writers clear
// a pasteboard (which makes this process its owner) and then put flavours of
// items they number from 1; readers synchronise, then walk the items and
// copy the flavours they want.
//
//     std::shared_ptr<Platform::Pasteboard> clipboard = server.getPasteboard(Platform::kGeneralPasteboardName);
//     clipboard->clear();
//     clipboard->putItemFlavor(1, "public.utf8-plain-text", bytes, false, 0);
//     clipboard->synchronize();
//     std::vector<uint8_t> text;
//     clipboard->copyItemFlavorData(1, "public.utf8-plain-text", text);
//
// Two servers: the in-memory one below, in which every pasteboard is private
// to the process (tests, tools, and the find and drag pasteboards of the real
// program), and the GTK server (PlatformGtkPasteboard.h), whose general
// pasteboard is the X clipboard. X knows no sender-only flag, so sender-only
// flavours never leave the process there.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// The name of the pasteboard that is the desktop's clipboard, and of the one
// that holds the find string.
inline constexpr const char* kGeneralPasteboardName = "com.apple.pasteboard.clipboard";
inline constexpr const char* kFindPasteboardName = "com.apple.pasteboard.find";

// Status codes; 0 is success.
enum : int {
    PasteboardNoError = 0,
    // No item at that index (indexes count from 1).
    PasteboardBadIndexError = -25131,
    // No item with that identifier.
    PasteboardBadItemError = -25132,
    // The item has no such flavour.
    PasteboardBadFlavorError = -25133,
    // The item has the flavour already.
    PasteboardDuplicateFlavorError = -25134,
    // Another program owns the contents: clear before putting.
    PasteboardNotOwnerError = -25135,
    // A promised flavour nobody supplied.
    PasteboardNoPromiseKeeperError = -25136,
    // No receiver asked for files in a folder.
    PasteboardNoPasteLocationError = -25137,
};

// Flavour flags.
enum : unsigned { PasteboardFlavorSenderOnly = 1u };

using PasteboardItemIdentifier = uint64_t;

struct PasteboardFlavor {
    std::string name;
    unsigned flags = 0;
};

// What another program put (for the in-memory server's tests and for the GTK
// server's reading of the X clipboard): items in order, each flavour with its
// bytes, or deferred: read only when asked (fetchForeignFlavor).
struct PasteboardForeignFlavor {
    std::string name;
    std::vector<uint8_t> bytes;
    bool isDeferred = false;
};
struct PasteboardForeignItem {
    std::vector<PasteboardForeignFlavor> flavors;
};

class Pasteboard {
public:
    // Called when a reader asks for a promised flavour; puts the bytes with
    // putItemFlavor and answers a status. It must not let exceptions out.
    using PromiseKeeper = int (*)(Pasteboard& pasteboard, PasteboardItemIdentifier item, const std::string& flavor, void* context);

    explicit Pasteboard(std::string name) : _name(std::move(name)) {}
    virtual ~Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    const std::string& getName() const { return _name; }

    //==============================================================================
    // Writing

    // Empties the pasteboard and makes this process its owner.
    virtual int clear();
    // Puts a flavour of the item (a new item when the identifier is new).
    // promised: no bytes now; the promise keeper supplies them when asked.
    // Putting bytes for a promised flavour keeps the promise.
    virtual int putItemFlavor(PasteboardItemIdentifier item, const std::string& flavor, const std::vector<uint8_t>& bytes,
        bool promised, unsigned flags);
    virtual int setPromiseKeeper(PromiseKeeper keeper, void* context);
    // Drops the promise keeper when it was set with this context (its owner
    // goes away while the pasteboard stays).
    void forgetPromiseKeeperContext(void* context);

    //==============================================================================
    // Reading

    // Takes in what another program may have put since.
    virtual void synchronize() {}
    virtual int getItemCount(size_t& count);
    // index counts from 1.
    virtual int getItemIdentifier(size_t index, PasteboardItemIdentifier& item);
    virtual int copyItemFlavors(PasteboardItemIdentifier item, std::vector<PasteboardFlavor>& flavors);
    // A promised flavour asks the promise keeper first.
    virtual int copyItemFlavorData(PasteboardItemIdentifier item, const std::string& flavor, std::vector<uint8_t>& bytes);
    // The folder (as a URL) where the receiver of promised files wants them.
    virtual int copyPasteLocation(std::string& url);
    // True when this process wrote the present contents (after clear).
    bool isOwnedByThisProcess() const { return _isOwned; }

    //==============================================================================
    // What the tests (and the desktop's readers) do

    // Replaces the contents as another program's, this process no longer owner.
    void setForeignContents(const std::vector<PasteboardForeignItem>& items);
    void setPasteLocation(const std::string& url) { _pasteLocation = url; }

protected:
    struct Flavor {
        std::string name;
        unsigned flags = 0;
        bool isPromised = false;
        bool hasBytes = false;
        std::vector<uint8_t> bytes;
    };
    struct Item {
        PasteboardItemIdentifier identifier = 0;
        std::vector<Flavor> flavors;
    };
    Item* findItem(PasteboardItemIdentifier item);
    static Flavor* findFlavor(Item& item, const std::string& flavor);
    // Told after every change of the contents by this process.
    virtual void contentsDidChange() {}
    // A foreign flavour read only when asked (the GTK server's X targets): answers false when it cannot be read.
    virtual bool fetchForeignFlavor(PasteboardItemIdentifier, const std::string&, std::vector<uint8_t>&) { return false; }
    // Answers the bytes of a promised flavour through the keeper.
    int keepPromise(PasteboardItemIdentifier item, const std::string& flavor);

    std::vector<Item> _items;
    bool _isOwned = true;
    PromiseKeeper _promiseKeeper = nullptr;
    void* _promiseContext = nullptr;
    std::string _pasteLocation;

private:
    std::string _name;
};

// Hands out pasteboards by name: the same name gives the same pasteboard; an
// empty name a new private one with a unique name.
class PasteboardServer {
public:
    virtual ~PasteboardServer() = default;
    virtual std::shared_ptr<Pasteboard> getPasteboard(const std::string& name) = 0;
};

// Every pasteboard in the process's memory; named ones live as long as the server.
class InMemoryPasteboardServer : public PasteboardServer {
public:
    // The one the framework uses when it runs without a display.
    static InMemoryPasteboardServer& shared();

    std::shared_ptr<Pasteboard> getPasteboard(const std::string& name) override;
    // Forgets every named pasteboard (tests).
    void reset() { _pasteboards.clear(); }

private:
    std::map<std::string, std::shared_ptr<Pasteboard>> _pasteboards;
};

// The unique name of a new private pasteboard.
std::string makeUniquePasteboardName();

} // namespace Platform
