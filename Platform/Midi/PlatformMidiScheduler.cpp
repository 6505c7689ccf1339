/*
 * Holds outgoing byte packets in a heap ordered by due time and hands each to the deliver callback
 * from one thread of its own. Callers push under the mutex and wake that thread, which sleeps
 * until the front item is due, takes it out and delivers it with the lock released.
 */
#include "Platform/Midi/PlatformMidiScheduler.h"

#include "Platform/System/PlatformClock.h"

#include <algorithm>
#include <chrono>

namespace Platform {

namespace {
// The heap's order: the earliest due first, and the earlier scheduled among equals.
bool isLater(const auto& a, const auto& b)
{
    // The standard heap keeps its largest element in front, so ordering by "later" puts the
    // earliest item there.
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}
} // namespace

MidiOutputScheduler::MidiOutputScheduler(Deliver deliver) : _deliver(std::move(deliver))
{
    _thread = std::thread([this] { run(); });
}

MidiOutputScheduler::~MidiOutputScheduler()
{
    {
        // Set under the mutex, so the thread cannot miss the stop between its check and its wait;
        // join then waits for a delivery under way.
        std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
        _items.clear();
    }
    _wake.notify_all();
    _thread.join();
}

void MidiOutputScheduler::schedule(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp)
{
    if (length == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // A stamp in the past goes out now, still behind what was given before it.
        const double now = getSystemUptime();
        // At uptime 5.0, stamps 4.9 and then 4.8 both get due 0.0 and leave in that order, ahead
        // of one stamped 5.01.
        Item item{timestamp > now ? timestamp : 0.0, _sequence++, timestamp, identity,
            std::vector<uint8_t>(bytes, bytes + length)};
        _items.push_back(std::move(item));
        std::push_heap(_items.begin(), _items.end(), [](const Item& a, const Item& b) { return isLater(a, b); });
    }
    _wake.notify_all();
}

void MidiOutputScheduler::flush(const std::string& identity)
{
    std::lock_guard<std::mutex> guard(_mutex);
    std::erase_if(_items, [&](const Item& item) { return item.identity == identity; });
    // Erasing from the middle breaks the heap order, so it is rebuilt. An item the thread has
    // already taken is still delivered.
    std::make_heap(_items.begin(), _items.end(), [](const Item& a, const Item& b) { return isLater(a, b); });
}

size_t MidiOutputScheduler::getPendingCount()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _items.size();
}

void MidiOutputScheduler::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stopping) {
        if (_items.empty()) {
            _wake.wait(lock);
            continue;
        }
        const double wait = _items.front().due - getSystemUptime();
        if (wait > 0.0) {
            // A newly scheduled item may be due sooner, so every wake-up looks at the front again.
            _wake.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        std::pop_heap(_items.begin(), _items.end(), [](const Item& a, const Item& b) { return isLater(a, b); });
        Item item = std::move(_items.back());
        _items.pop_back();
        lock.unlock();
        _deliver(item.identity, item.bytes, item.timestamp);
        lock.lock();
    }
}

} // namespace Platform
