// QVPreferences: the product family's preferences (the instrument's derive
// from it). This class holds what the resynthesis engine asks of it so far:
// two cached preference flags, read once per audio buffer. The preference
// panes write them through the setters.
//
//     QVPreferences::si()->setAlwaysUseBestQuality(true);
//     if (QVPreferences::si()->alwaysUseBestQuality()) ...
//
// Threads: the singleton is made on the main thread; the flags are atomics,
// written on the main thread and read from any thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>

class QVPreferences : public KTObject {
    KT_DECLARE_CLASS(QVPreferences)
public:
    // The installed preferences; without one, a plain QVPreferences is made
    // and installed. Kept for the life of the program.
    static QVPreferences* si();
    // Installs the object (retained) only when none is installed yet: the
    // first installed wins. Answers the one in force.
    static QVPreferences* setSI(QVPreferences* preferences);

    // Render every buffer in best quality (interpolation of the source).
    bool alwaysUseBestQuality() const noexcept { return _alwaysUseBestQuality.load(std::memory_order_relaxed); }
    void setAlwaysUseBestQuality(bool flag) noexcept { _alwaysUseBestQuality.store(flag, std::memory_order_relaxed); }
    // Process the two channels of stereo recordings each on its own.
    bool processStereoChannelsSeparately() const noexcept { return _processStereoChannelsSeparately.load(std::memory_order_relaxed); }
    void setProcessStereoChannelsSeparately(bool flag) noexcept
    {
        _processStereoChannelsSeparately.store(flag, std::memory_order_relaxed);
    }

    // Scale snapping also accepts the notes' original scale positions.
    bool shouldConsiderOriginalScaleNotesOnScaleSnap() const noexcept
    {
        return _considerOriginalScaleNotesOnScaleSnap.load(std::memory_order_relaxed);
    }
    void setConsiderOriginalScaleNotesOnScaleSnap(bool flag) noexcept
    {
        _considerOriginalScaleNotesOnScaleSnap.store(flag, std::memory_order_relaxed);
    }

    // The family's user actions in the shared action pool, their default
    // shortcuts handed to the default shortcut handler. So far the group
    // "Tools Commands" of the melody views' tools.
    virtual void setupUserActions();

    // Start-up steps of the application: the defaults, each written only
    // where its key is missing (the instrument never asks for them), and
    // the preference panes. Neither writes or installs anything here yet:
    // the family's keys and panes come with the family's preference window.
    virtual void setupDefaults();
    virtual void installPreferenceControllers();

private:
    std::atomic<bool> _alwaysUseBestQuality{false};
    std::atomic<bool> _processStereoChannelsSeparately{false};
    std::atomic<bool> _considerOriginalScaleNotesOnScaleSnap{false};
};

KTObject* _KTNew_QVPreferences();
