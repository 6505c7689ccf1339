// QVArrangement: the archive (class version 10, older versions read), reading
// an arrangement document straight from its file, and the class-wide paths
// that let the source-wave pool find sound files after a document moved.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

// Both paths are shared by every arrangement in the process and start as null. Writing an archive
// puts out the current path; reading one fills only the stored path, so opening a document leaves
// the current path alone and the last archive read decides the stored one.
static KTString* currentArrangementPath = nullptr;
static KTString* storedArrangementPath = nullptr;

void QVArrangement::setCurrentArrangementPosixPath(KTString* path) { KTAssign(currentArrangementPath, path); }
KTString* QVArrangement::getCurrentArrangementPosixPath() { return currentArrangementPath; }
void QVArrangement::setStoredArrangementPosixPath(KTString* path) { KTAssign(storedArrangementPath, path); }
KTString* QVArrangement::getStoredArrangementPosixPath() { return storedArrangementPath; }

// Null and an object of another class both give null, so callers treat a missing part and a
// mistyped one alike. The class test has to come first because static_cast checks nothing at run
// time.
template <class T>
static T* objectOfClass(KTObject* object, const char* className)
{
    return object && object->isKindOfClassWithName(KTString::createStaticWithConstCString(className)) ? static_cast<T*>(object) : nullptr;
}

//==============================================================================
// Writing

void QVArrangement::encodeWithCoder(KTCoder* coder)
{
    // The values carry no keys, so this order is the format: initWithCoder must read the same
    // types in the same sequence. A new value belongs at the end, with a higher kClassVersion and
    // a version test on the reading side.
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObject(currentArrangementPath);
    coder->encodeObject(_tracks);
    coder->encodeObject(_toneScale);
    coder->encodeObject(_timeTrack);
    // The sound range, the test parameters and the play range in quanta are not written here.
    coder->encodeDouble(getArrangementPlayTempo());
    coder->encodeFloat(_playInfo.pitchFactor);
    coder->encodeFloat(_playInfo.formantFactor);
    coder->encodeFloat(_playInfo.portamentoTime);
    coder->encodeDouble(_currentPosition);
    coder->encodeDouble(_playRangeStart);
    coder->encodeDouble(_playRangeEnd);
    coder->encodeBool(_loopMode);
    coder->encodeObject(_mixer);
    coder->encodeObject(_userInfo);
    coder->encodeObject(_quantizeMasterTrack);
}

//==============================================================================
// Reading

void QVArrangement::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    // The version decides which reads take place. One read too many or too few would shift every
    // value after it.
    const int v = coder->getVersionForClassname(KTSTR("QVArrangement"));
    _decodedVersion = v;
    // Archives before version 9 do not begin with a path; for them the stored path keeps whatever
    // an earlier reading left there.
    if (v >= 9) {
        KTObject* path = coder->decodeObject();
        setStoredArrangementPosixPath(objectOfClass<KTString>(path, "KTString"));
    }
    // The parts made by initObject give way to the archive's. The archive
    // makes every object before it reads any, so the decoded ones are checked
    // and taken once all are read; until then the coder holds them (owning
    // them here would leak an arrangement that a damaged archive puts inside
    // its own parts when the reading fails).
    for (int i = 0; _tracks && i < _tracks->getCount(); ++i)
        static_cast<QVTrack*>(_tracks->getObjectAtIndex(i))->_setArrangement(nullptr);
    // The tracks lose their pointer to this arrangement before the list goes, since a track held
    // elsewhere may outlive it. The tone scale and time track are detached in the same way.
    KTReleaseAndClear(_tracks);
    if (_toneScale)
        _toneScale->_setSuperobject(nullptr);
    KTReleaseAndClear(_toneScale);
    if (_timeTrack)
        _timeTrack->_setArrangement(nullptr);
    KTReleaseAndClear(_timeTrack);
    KTReleaseAndClear(_mixer);
    KTReleaseAndClear(_userInfo);
    _decodedTracks = coder->decodeObject();
    KTObject* toneScale = coder->decodeObject();
    KTObject* timeTrack = coder->decodeObject();
    double tempo;
    if (v >= 7) {
        tempo = coder->decodeDouble();
    } else {
        // Before version 7 the tempo was a float. Up to version 5 another float follows it, read
        // only to move past it.
        tempo = coder->decodeFloat();
        if (v <= 5)
            coder->decodeFloat();
    }
    // Archived factors are clamped like any others: a tempo of 0 becomes 1/64.
    _playTempo.store(clampedPlayTempo(tempo), std::memory_order_relaxed);
    _playInfo.pitchFactor = clampedPitchOrFormant(coder->decodeFloat());
    _playInfo.formantFactor = clampedPitchOrFormant(coder->decodeFloat());
    // For older archives the portamento time stays as it was before reading.
    if (v >= 8)
        _playInfo.portamentoTime = clampedPortamentoTime(coder->decodeFloat());
    if (v >= 7) {
        _currentPosition = coder->decodeDouble();
        _playRangeStart = v <= 1 ? _currentPosition : coder->decodeDouble();
        _playRangeEnd = coder->decodeDouble();
    } else {
        _currentPosition = coder->decodeFloat();
        // Version 1 holds no separate range start, so the position serves for it: the floats 3 and
        // 8 give position 3, start 3 and end 8.
        _playRangeStart = v <= 1 ? _currentPosition : coder->decodeFloat();
        _playRangeEnd = coder->decodeFloat();
    }
    _loopMode = coder->decodeBool();
    // Parts the version does not have become null without a read. A version 5 archive gives a
    // mixer and a user info but no quantize master track.
    _decodedMixer = v >= 4 ? coder->decodeObject() : nullptr;
    _decodedUserInfo = v >= 5 ? coder->decodeObject() : nullptr;
    _decodedQuantizeMasterTrack = v >= 10 ? coder->decodeObject() : nullptr;
    _decodedToneScale = toneScale;
    _decodedTimeTrack = timeTrack;
}

// Checks everything first and takes it over afterwards. Tracks, tone scale and time track are
// required; a mixer, user info or master track that is missing or of the wrong class counts as
// none.
void QVArrangement::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    KTList* tracks = objectOfClass<KTList>(_decodedTracks, "KTList");
    TZToneScale* toneScale = objectOfClass<TZToneScale>(_decodedToneScale, "TZToneScale");
    QVTimeTrack* timeTrack = objectOfClass<QVTimeTrack>(_decodedTimeTrack, "QVTimeTrack");
    KTAudioMixer* mixer = objectOfClass<KTAudioMixer>(_decodedMixer, "KTAudioMixer");
    KTDictionary* userInfo = objectOfClass<KTDictionary>(_decodedUserInfo, "KTDictionary");
    QVTrack* master = objectOfClass<QVTrack>(_decodedQuantizeMasterTrack, "QVTrack");
    // These pointers are borrowed from the coder, so they are cleared before the early return
    // below as well as on success.
    _decodedTracks = _decodedToneScale = _decodedTimeTrack = _decodedMixer = _decodedUserInfo = _decodedQuantizeMasterTrack = nullptr;
    bool usable = tracks && toneScale && timeTrack;
    for (int i = 0; usable && i < tracks->getCount(); ++i)
        usable = objectOfClass<QVTrack>(tracks->getObjectAtIndex(i), "QVTrack") != nullptr;
    // Leaving here keeps the tracks, tone scale and time track null, as initWithCoder left them,
    // and posts no notification.
    if (!usable) {
        coder->cancelCodingWithReason(KTSTR("QVArrangement: the archive holds no usable tracks, tone scale or time track."));
        return;
    }
    // A list that holds a track twice would chain its play structures twice.
    KTRef<KTList> own = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // An archived list A, B, A becomes A, B.
    for (int i = 0; i < tracks->getCount(); ++i)
        own->addObjectIfAbsent(tracks->getObjectAtIndex(i));
    KTAssign(_tracks, own.get());
    for (int i = 0; i < _tracks->getCount(); ++i)
        static_cast<QVTrack*>(_tracks->getObjectAtIndex(i))->_setArrangement(this);
    // The master track is not retained, so it is accepted only when the track list holds it;
    // otherwise nothing here would keep it alive.
    _quantizeMasterTrack = master && _tracks->containsObjectIdenticalTo(master) ? master : nullptr;
    KTAssign(_toneScale, toneScale);
    KTAssign(_timeTrack, timeTrack);
    KTAssign(_mixer, mixer);
    KTAssign(_userInfo, userInfo);
    // Archives before version 5 bring no user info, so an empty dictionary stands in.
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    _timeTrack->_setArrangement(this);
    _playRangeQuantaPending = true;
    if (!_toneScale->getSuperobject())
        _toneScale->_setSuperobject(this);
    // The player is not part of what is archived here, so a mixer without a superobject gets a new
    // one. A missing mixer stays null until first use.
    if (_mixer && !_mixer->getSuperobject()) {
        _mixer->setSuperobject(this);
        KTRef<QVArrangementPlayer> player = KTRef<QVArrangementPlayer>::adopt(KTNewObject<QVArrangementPlayer>());
        _mixer->setAudioFilePlayer(player.get());
    }
    // Posted last, so that observers find the parts in place and connected.
    postNotification("ArrangementDidChangeNotification");
}

//==============================================================================
// Reading a document's file

KTList* QVArrangement::getArchiveClassnames()
{
    // Built once and shared by all callers, so the list must not be changed. A class newly added
    // to the archive has to be named here too, or documents holding it cannot be read.
    static KTList* classnames = [] {
        const char* names[] = {"QVArrangement", "QVTrack", "QVMelody", "QVMelodyNote", "QVNote", "QVRawNote", "QVRhythmNote",
            "QVBezierTimeHandle", "QVBezierTimeModifier", "TZBezierCurve", "TZBezierSegment", "TZPosValue", "QVTimeTrack",
            "QVBarTimeDefinition", "QVTimeMarker", "TZToneScale", "QVWaveSegment", "QVSourceWave", "QVRawNoteSeparation",
            "QVPitchMatrixPeak", "QVPlayAlgorithmParams", "QVTransformationFilter", "QVDetectSoundfileParameters",
            "QVParameters", "QVData", "KTAudioMixer", "KTAudioMixerTrack", "KTAudioMixerAux", "KTAudioMixerInsert",
            "KTAudioMixerEqualizer", "KTHiPassEqualizer", "KTHiShelfEqualizer", "KTLoPassEqualizer", "KTLoShelfEqualizer",
            "KTParametricEqualizer", "KTPeakingEqualizer", "KTSimpleReverb", "KTSimpleLimiter", "KTAudioMeterProcessor",
            "KTDictionary", "KTList", "KTString", "KTNumber", "KTData", "KTStorage"};
        KTList* list = KTNewObject<KTList>();
        for (const char* name : names)
            list->addObject(KTString::createStaticWithConstCString(name));
        return list;
    }();
    return classnames;
}

QVArrangement* QVArrangement::createWithContentsOfFile(KTFilePath* path)
{
    if (!path)
        return nullptr;
    // Sound files named relative to the document are looked for beside it
    // while it is read; every path and setting is as before afterwards.
    QVSourceWavePool::DocumentScope document(path);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // The setting belongs to the shared pool, so it is remembered here and put back on the way
    // out.
    const bool autoruns = pool->autorunsPanels();
    pool->setAutorunsPanels(false);
    QVArrangement* arrangement = nullptr;
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    unarchiver->setAllowedClassnames(getArchiveClassnames());
    // The replacement is on the list of allowed classes, while the old name is not.
    unarchiver->registerReplacementClassname(KTSTR("KTFreeverb"), KTSTR("KTSimpleReverb"));
    // An exception while reading ends here with arrangement still null, so the pool setting is
    // still restored and the unarchiver released. A root object of another class also gives null.
    KTCatchException([&] {
        KTObject* root = unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), path);
        arrangement = objectOfClass<QVArrangement>(root, "QVArrangement");
    });
    if (arrangement) {
        // Kept beyond the unarchiver's life, handed out autoreleased.
        arrangement->retain()->autorelease();
        // What reading completes (the play chains, score positions missing
        // from older files) is no edit of the user's: done before there is
        // an undo manager to record it.
        for (int i = arrangement->getTracks()->getCount() - 1; i >= 0; --i)
            static_cast<QVTrack*>(arrangement->getTracks()->getObjectAtIndex(i))->addAllWaveSegmentsOfMelody();
        arrangement->createUndoManager();
    }
    pool->setAutorunsPanels(autoruns);
    // Comes after the arrangement has been retained above, because the unarchiver may hold the
    // only other reference to it.
    unarchiver->release();
    return arrangement;
}
