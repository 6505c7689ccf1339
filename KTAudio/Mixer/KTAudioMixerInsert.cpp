/*
 * Implements the two kinds of effect slot on a mixer track. A slot reaches the mixer through its
 * track, and uses it to learn whether a new processor must be started at once and with what slice
 * size and sample rate. Both setProcessor methods put swapProcessor between the mixer's edit
 * calls, which swapProcessor itself does not make. The equaliser slot adds undo and makes itself
 * the processor's superobject, so that modelObjectDidChange can pass the processor's changes on.
 * The two classes have separate archive layouts and version numbers.
 */
#include "KTAudio/Mixer/KTAudioMixerInsert.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTAudioMixerInsert, KTModelObject)
KT_IMPLEMENT_METHOD_TABLE(KTAudioMixerInsert, KTModelObject,
    KT_SETTER(KTAudioMixerInsert, "_setTrack", "KTAudioMixerTrack *", _setTrack),
    KT_SETTER(KTAudioMixerInsert, "setProcessor", "KTAudioProcessor *", setProcessor),
    KT_SETTER(KTAudioMixerInsert, "setIsBypassing", "bool", setIsBypassing))
KT_IMPLEMENT_CLASS(KTAudioMixerEqualizer, KTAudioMixerInsert)

KTModelObjectChangeKind* KTAudioMixerInsert::processorChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("processorChangeKind"));
    return kind;
}

KTModelObjectChangeKind* KTAudioMixerInsert::bypassChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("bypassChangeKind"));
    return kind;
}

void KTAudioMixerInsert::initObject()
{
    KTModelObject::initObject();
}

void KTAudioMixerInsert::releaseObjects()
{
    // The processor is stopped while the slot still holds its reference.
    if (_processor && _processor->isRunning())
        _processor->stop();
    KTReleaseAndClear(_processor);
    KTModelObject::releaseObjects();
}

KTModelObject* KTAudioMixerInsert::getSuperobject()
{
    return _track;
}

KTAudioMixer* KTAudioMixerInsert::getMixer() const
{
    // A slot without a track has no mixer. The setters then just store the processor, and
    // _setupAndRunProcessor returns without starting it.
    return _track ? _track->getMixer() : nullptr;
}

// Archives are outside input: a mixer or device where an effect belongs is no effect.
static KTAudioProcessor* effectOrNil(KTObject* object)
{
    // An object of another class comes out of the cast as null, which leaves the slot empty.
    KTAudioProcessor* processor = KTCast<KTAudioProcessor>(object);
    if (KTCast<KTAudioMixer>(processor) || KTCast<KTAudioDevice>(processor))
        return nullptr;
    return processor;
}

// The track's reference is a back reference: the track that holds the slot
// sets it when it wakes, and a slot no track holds has none (an archive may
// name a track that does not hold the slot, which is then freed first).
void KTAudioMixerInsert::readTrackReference(KTCoder* coder)
{
    // Decoded for its place in the stream; without this the processor would be read from the wrong
    // position.
    coder->decodeObject();
    _track = nullptr;
}

// Class version 4: track reference, the processor in its plug-in form, bypass.
// Version 0 holds the processor as a plain object, version 2 one more int
// after it, and versions before 4 no bypass flag.
void KTAudioMixerInsert::encodeWithCoder(KTCoder* coder)
{
    coder->setVersionForClassname(KTSTR("KTAudioMixerInsert"), 4);
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObjectReference(_track);
    KTAudioProcessor::encodePlugInWithCoder(_processor, coder);
    coder->encodeBool(_isBypassing);
}

void KTAudioMixerInsert::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    const int version = coder->getVersionForClassname(KTSTR("KTAudioMixerInsert"));
    readTrackReference(coder);
    // The reads must follow the written order of each version. A version 2 archive gives the
    // reference, the plug-in form and one int that is dropped, and bypass becomes false; a version
    // 3 archive ends after the plug-in form; version 4 adds the flag.
    KTAudioProcessor* processor = version == 0 ? effectOrNil(coder->decodeObject())
                                               : KTAudioProcessor::decodePlugInWithCoder(coder);
    KTAssign(_processor, processor);
    if (version == 2)
        coder->decodeInt();
    _isBypassing = version >= 4 ? coder->decodeBool() : false;
}

void KTAudioMixerInsert::modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind)
{
    // A change in the held processor is announced again as a change of the slot, with the same
    // kind. Changes from other objects go just to the superclass.
    if (object && object == _processor)
        didChange(kind);
    KTModelObject::modelObjectDidChange(object, kind);
}

void KTAudioMixerInsert::swapProcessor(KTAudioProcessor* processor)
{
    // Holds the old processor through the swap, as KTAssign gives up the slot's own reference. The
    // old one is stopped first and the new one is set up before it is stored, so the same
    // processor passed again is stopped and restarted in a running mixer.
    KTRef<KTAudioProcessor> old = KTRef<KTAudioProcessor>::retain(_processor);
    KTAudioMixer* mixer = getMixer();
    if (old.get() && old->isRunning())
        old->stop();
    if (processor && mixer && mixer->isRunning())
        _setupAndRunProcessor(processor);
    KTAssign(_processor, processor);
    // Kept for the rest of the main thread's event, as editors may still show it.
    if (old.get())
        old->retain()->autorelease();
}

void KTAudioMixerInsert::setProcessor(KTAudioProcessor* processor)
{
    KTAudioMixer* mixer = getMixer();
    if (mixer)
        mixer->_willEditObjectGraph();
    swapProcessor(processor);
    if (mixer)
        mixer->_didEditObjectGraph();
    didChange(processorChangeKind());
}

void KTAudioMixerInsert::setIsBypassing(bool flag)
{
    // Registered before the assignment, so that the inverse carries the former flag.
    registerInverseMethodCall("setIsBypassing", "vc", int(_isBypassing));
    _isBypassing = flag;
    didChange(processorChangeKind());
}

void KTAudioMixerInsert::willRun()
{
    _setupAndRunProcessor(_processor);
}

void KTAudioMixerInsert::didStop()
{
    if (_processor && _processor->isRunning())
        _processor->stop();
}

void KTAudioMixerInsert::resetBuffers()
{
    if (_processor)
        _processor->resetBuffers();
}

void KTAudioMixerInsert::_setupAndRunProcessor(KTAudioProcessor* processor)
{
    KTAudioMixer* mixer = getMixer();
    if (!processor || !mixer)
        return;
    // A running processor is stopped before its slice size, sample rate and formats are changed.
    if (processor->isRunning())
        processor->stop();
    processor->setSampleFramesPerCycle(mixer->getSampleFramesPerCycle());
    processor->setSampleRate(mixer->getSampleRate());
    // _track cannot be null here, since getMixer found the mixer through it. Input and output
    // share the track's format: a stereo track needs stereo to stereo, and a processor that does
    // only mono to stereo is refused. A refused processor stays in the slot, stopped.
    const KTAudioChannelFormat format = _track->getChannelFormat();
    if (!processor->supportsChannelFormats(format, format)) {
        KTLog("MixerInsert: %s does not support %s channel format.", processor->getObjectDescription()->getCString(),
            format == KTAudioChannelFormatMono ? "mono" : "stereo");
        return;
    }
    processor->setInputChannelFormat(format);
    processor->setOutputChannelFormat(format);
    processor->run();
}

//==============================================================================
// Equaliser slot, class version 2: track reference, the equaliser as an
// object, bypass. Version 0 holds nothing, version 1 no bypass flag.

void KTAudioMixerEqualizer::initObject()
{
    KTAudioMixerInsert::initObject();
}

void KTAudioMixerEqualizer::releaseObjects()
{
    // The link is cleared only if it still points here, as the processor may have been given
    // another superobject since. This must come before the superclass call, which clears
    // _processor.
    if (_processor && _processor->getSuperobject() == this)
        _processor->setSuperobject(nullptr);
    KTAudioMixerInsert::releaseObjects();
}

void KTAudioMixerEqualizer::encodeWithCoder(KTCoder* coder)
{
    coder->setVersionForClassname(KTSTR("KTAudioMixerEqualizer"), 2);
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObjectReference(_track);
    coder->encodeObject(_processor);
    coder->encodeBool(_isBypassing);
}

void KTAudioMixerEqualizer::initWithCoder(KTCoder* coder)
{
    // Skips KTAudioMixerInsert::initWithCoder on purpose: that would read the insert layout under
    // the insert's version number. Encoding skips it in the same way.
    KTModelObject::initWithCoder(coder);
    const int version = coder->getVersionForClassname(KTSTR("KTAudioMixerEqualizer"));
    // Version 0 has no fields to read, so the slot keeps its initial state: no processor and no
    // bypass.
    if (version < 1)
        return;
    readTrackReference(coder);
    KTAssign(_processor, effectOrNil(coder->decodeObject()));
    if (_processor)
        _processor->setSuperobject(this);
    _isBypassing = version >= 2 ? coder->decodeBool() : false;
}

void KTAudioMixerEqualizer::setProcessor(KTAudioProcessor* processor)
{
    KTAudioMixer* mixer = getMixer();
    if (mixer)
        mixer->_willEditObjectGraph();
    // Must come before the swap, while _processor is still the old equaliser; for a slot that was
    // empty, undo empties it again.
    registerInverseMethodCall("setProcessor", "v@", _processor);
    // The replaced equaliser is detached so that its later changes no longer reach this slot. If
    // the same one is set again, its link stays in place.
    if (_processor && _processor != processor)
        _processor->setSuperobject(nullptr);
    swapProcessor(processor);
    if (_processor)
        _processor->setSuperobject(this);
    if (mixer)
        mixer->_didEditObjectGraph();
    didChange(processorChangeKind());
}
