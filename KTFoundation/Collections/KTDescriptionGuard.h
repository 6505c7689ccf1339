// Marks a container as being described on the calling thread, so that a
// container that holds itself (an archive can build one) is described once
// instead of recursing without end.
#pragma once

#include <algorithm>
#include <vector>

class KTDescriptionGuard {
public:
    explicit KTDescriptionGuard(const void* container)
        : _isReentered(std::find(active().begin(), active().end(), container) != active().end())
    {
        if (!_isReentered)
            active().push_back(container);
    }
    ~KTDescriptionGuard()
    {
        if (!_isReentered)
            active().pop_back();
    }
    KTDescriptionGuard(const KTDescriptionGuard&) = delete;
    KTDescriptionGuard& operator=(const KTDescriptionGuard&) = delete;

    bool isReentered() const { return _isReentered; }

private:
    static std::vector<const void*>& active()
    {
        thread_local std::vector<const void*> containers;
        return containers;
    }
    bool _isReentered;
};
