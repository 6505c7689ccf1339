// KTScopeExit: runs an action when a C++ scope ends, by return or by a raise,
// for clean-up that is not a reference (KTRef) or a pool
// (KTScopedAutoreleasePool): closing a file, clearing an object's working
// tables. dismiss() drops the action on the path that does its own clean-up.
//
//     KTScopeExit closeOnRaise([&] { file->close(); });
//     ... work that may raise ...
//     closeOnRaise.dismiss();
//     return file->close();
#pragma once

#include <utility>

template <class Action>
class KTScopeExit {
public:
    explicit KTScopeExit(Action action) : _action(std::move(action)) {}
    ~KTScopeExit()
    {
        if (_armed)
            _action();
    }
    KTScopeExit(const KTScopeExit&) = delete;
    KTScopeExit& operator=(const KTScopeExit&) = delete;

    void dismiss() { _armed = false; }

private:
    Action _action;
    bool _armed = true;
};
