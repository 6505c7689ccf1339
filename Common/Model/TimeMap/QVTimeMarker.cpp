// QVTimeMarker: titled ranges stored in seconds or quanta.
#include "Common/Model/TimeMap/QVTimeMarker.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstring>

// Keeps a titled range in two forms, seconds and quanta, and treats the form named by the base as
// the current one. Getters return the current form directly or have the time track convert it;
// setters convert the incoming value to the current form and hand it to an underscore primitive. A
// primitive registers its inverse with the old value, stores the new one and reports the change,
// so undo comes back through the same primitives by way of the method table at the end.
static void setUpTimeMarker(KTClassDescription* description) { description->setVersion(1); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVTimeMarker, KTModelObject, setUpTimeMarker)

KTModelObjectChangeKind* QVTimeMarker::timeMarkerDidChangeKind()
{
    // Built on the first call and kept, so callers get the same pointer and a kind can be compared
    // by identity, as QVTimeTrack::modelObjectDidChange does with the sections' kind.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("timeMarkerDidChangeKind"));
    return kind;
}

void QVTimeMarker::releaseObjects()
{
    // The title is owned and released here. The time track is a plain back pointer: the track
    // clears it when it lets the marker go, so it must not be released.
    KTReleaseAndClear(_title);
    KTModelObject::releaseObjects();
}

KTModelObject* QVTimeMarker::getSuperobject() { return _timeTrack; }

void QVTimeMarker::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    // The order of these calls is the archive format; initWithCoder reads the values back in the
    // same sequence.
    coder->encodeObject(_title);
    coder->encodeDouble(_startTime);
    coder->encodeDouble(_endTime);
    coder->encodeInt(_startQuanta);
    coder->encodeInt(_endQuanta);
    coder->encodeInt(_base);
    coder->encodeObjectReference(_timeTrack);
}

void QVTimeMarker::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVTimeMarker"));
    KTObject* title = coder->decodeObject();
    // An object of another class is passed over and the title stays as it was, so the cast never
    // meets a foreign object.
    if (title && title->isKindOfClassWithName(KTSTR("KTString")))
        KTAssign(_title, static_cast<KTString*>(title));
    _startTime = coder->decodeDouble();
    _endTime = coder->decodeDouble();
    _startQuanta = coder->decodeInt();
    _endQuanta = coder->decodeInt();
    int base = coder->decodeInt();
    // Maps any stored number to a valid base: 0 gives seconds, while 1 and everything else, say 7,
    // give quanta.
    _base = base == QVTimeMarkerBaseSeconds ? QVTimeMarkerBaseSeconds : QVTimeMarkerBaseQuanta;
    // Version 0 archives end before the track reference. Such a marker gets its track when
    // QVTimeTrack::awakeAfterUsingCoder points its markers back at itself.
    if (version >= 1) {
        KTObject* track = coder->decodeObject();
        _timeTrack = track && track->isKindOfClassWithName(KTSTR("QVTimeTrack")) ? static_cast<QVTimeTrack*>(track) : nullptr;
    }
}

QVTimeTrack* QVTimeMarker::requireTimeTrack()
{
    // Called while the arguments of a primitive are still being worked out, so a raise here leaves
    // no inverse registered and no field changed.
    if (!_timeTrack)
        KTException::raiseFormat(KTSTR("KTAssertionException"), "Assertion failed in line %d of %s: %s.", __LINE__,
            "Common/Model/QVTimeMarker", "_timeTrack");
    return _timeTrack;
}

//==============================================================================
// Getters

double QVTimeMarker::getStartTime()
{
    // A quanta marker asks the track afresh on each call and caches nothing; _startTime may then
    // hold an outdated value and is not consulted.
    return _base == QVTimeMarkerBaseQuanta ? requireTimeTrack()->getTimeForQuanta(_startQuanta) : _startTime;
}

double QVTimeMarker::getEndTime()
{
    return _base == QVTimeMarkerBaseQuanta ? requireTimeTrack()->getTimeForQuanta(_endQuanta) : _endTime;
}

int QVTimeMarker::getStartQuanta()
{
    // The mirror case: _startQuanta is ignored while the base is seconds. The 1 is the grid handed
    // to the track.
    return _base == QVTimeMarkerBaseSeconds ? requireTimeTrack()->getQuantaForTime(_startTime, 1) : _startQuanta;
}

int QVTimeMarker::getEndQuanta()
{
    return _base == QVTimeMarkerBaseSeconds ? requireTimeTrack()->getQuantaForTime(_endTime, 1) : _endQuanta;
}

//==============================================================================
// Setters

void QVTimeMarker::setStartTime(double time)
{
    // Only the field of the current base is written. For a quanta marker at 4/4 and 120, 2.0
    // seconds becomes 12288 quanta and _startTime keeps its old value.
    if (_base == QVTimeMarkerBaseQuanta)
        _setStartQuanta(requireTimeTrack()->getQuantaForTime(time, 1));
    else
        _setStartTime(time);
}

void QVTimeMarker::setEndTime(double time)
{
    if (_base == QVTimeMarkerBaseQuanta)
        _setEndQuanta(requireTimeTrack()->getQuantaForTime(time, 1));
    else
        _setEndTime(time);
}

void QVTimeMarker::setStartQuanta(int quanta)
{
    if (_base == QVTimeMarkerBaseSeconds)
        _setStartTime(requireTimeTrack()->getTimeForQuanta(quanta));
    else
        _setStartQuanta(quanta);
}

void QVTimeMarker::setEndQuanta(int quanta)
{
    if (_base == QVTimeMarkerBaseSeconds)
        _setEndTime(requireTimeTrack()->getTimeForQuanta(quanta));
    else
        _setEndQuanta(quanta);
}

void QVTimeMarker::setSmartTitle(KTString* title)
{
    if (!title || title->getLength() == 0)
        title = KTSTR("Marker");
    // Without a track there are no other titles to compare with, so the title is taken as it is.
    if (!_timeTrack) {
        _setTitle(title);
        return;
    }
    KTString* candidate = title;
    for (int n = 1;; ++n) {
        QVTimeMarker* holder = _timeTrack->getMarkerWithTitle(candidate);
        // A title this marker already carries counts as free, so setting it again does not add a
        // number. With "Verse" and "Verse 1" held by other markers, the loop tries both and
        // settles on "Verse 2".
        if (!holder || holder == this)
            break;
        candidate = KTString::createWithFormat("%@ %i", title, n);
    }
    _setTitle(candidate);
}

//==============================================================================
// Primitives

void QVTimeMarker::_setTitle(KTString* title)
{
    // Registered before the assignment, while _title still holds the value that undo must restore.
    registerInverseMethodCall("_setTitle", "v@", _title);
    KTAssign(_title, title);
    didChange(timeMarkerDidChangeKind());
    // The title is the one marker property that also posts this notification. The sender is the
    // marker here, but the track when markers are inserted or removed, so observers must expect
    // both.
    KTNotificationCenter::getDefaultCenter()->postNotification(QVTimeTrack::timeMarkerDidChangeNotificationName(), this, nullptr, 3);
}

void QVTimeMarker::_setStartTime(double time)
{
    registerInverseMethodCall("_setStartTime", "vd", _startTime);
    _startTime = time;
    didChange(timeMarkerDidChangeKind());
}

void QVTimeMarker::_setEndTime(double time)
{
    registerInverseMethodCall("_setEndTime", "vd", _endTime);
    _endTime = time;
    didChange(timeMarkerDidChangeKind());
}

void QVTimeMarker::_setStartQuanta(int quanta)
{
    registerInverseMethodCall("_setStartQuanta", "vi", int(_startQuanta));
    _startQuanta = quanta;
    didChange(timeMarkerDidChangeKind());
}

void QVTimeMarker::_setEndQuanta(int quanta)
{
    registerInverseMethodCall("_setEndQuanta", "vi", int(_endQuanta));
    _endQuanta = quanta;
    didChange(timeMarkerDidChangeKind());
}

void QVTimeMarker::_setBase(QVTimeMarkerBase base)
{
    // The base travels as an int, which is why the method table needs invokeSetBase to turn it
    // back into the enum.
    registerInverseMethodCall("_setBase", "vi", int(_base));
    _base = base;
    didChange(timeMarkerDidChangeKind());
}

namespace {
intptr_t invokeSetBase(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVTimeMarker*>(self)->_setBase(KTGetTypedArgument<int>("int", 1, arguments) == 0 ? QVTimeMarkerBaseSeconds : QVTimeMarkerBaseQuanta);
    return 0;
}
} // namespace

// The names here are the strings the primitives pass to registerInverseMethodCall. Rename a
// primitive in both places, or its undo no longer finds a method.
KT_IMPLEMENT_METHOD_TABLE(QVTimeMarker, KTModelObject,
    KT_HIDDEN_SETTER(QVTimeMarker, "_setTitle", "KTString *", _setTitle),
    KT_HIDDEN_SETTER(QVTimeMarker, "_setStartTime", "double", _setStartTime),
    KT_HIDDEN_SETTER(QVTimeMarker, "_setEndTime", "double", _setEndTime),
    KT_HIDDEN_SETTER(QVTimeMarker, "_setStartQuanta", "int", _setStartQuanta),
    KT_HIDDEN_SETTER(QVTimeMarker, "_setEndQuanta", "int", _setEndQuanta),
    KT_HIDDEN_METHOD("_setBase", &invokeSetBase))
