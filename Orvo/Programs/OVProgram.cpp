// OVProgram: slots, parking, the program file and the modulation masks.
#include "Orvo/Programs/OVProgram.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVParameterMapping.h"

#include <algorithm>
#include <vector>

KT_IMPLEMENT_CLASS(OVProgram, KTObject)

void OVProgram::initObject()
{
    KTObject::initObject();
    _gain = kDefaultGain;
    _autosyncsTempoToHost = true;
    KTAssign(_title, KTSTR("Program"));
    _parameterMappings = KTNewObject<KTList>();
    for (int i = 0; i < kParameterMappingCount; ++i) {
        KTRef<OVParameterMapping> mapping = KTRef<OVParameterMapping>::adopt(KTNewObject<OVParameterMapping>());
        _parameterMappings->addObject(mapping.get());
    }
    _userInfo = KTNewObject<KTDictionary>();
    _delayedReleaseList = KTNewObject<KTList>();
}

void OVProgram::releaseObjects()
{
    // releaseObjects may run on a program that a failed read left half made,
    // and more than once.
    if (_delayedReleaseList)
        for (Slot& slot : _slots)
            releaseKeyMappingPointer(&slot);
    for (Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.exchange(nullptr))
            mapping->release();
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_parameterMappings);
    // A mapping that outlives the program (held elsewhere) must not point back at it.
    for (int i = 0; _delayedReleaseList && i < _delayedReleaseList->getCount(); ++i) {
        auto* mapping = static_cast<OVKeyMapping*>(_delayedReleaseList->getObjectAtIndex(i));
        if (mapping->getProgram() == this)
            mapping->setProgram(nullptr);
    }
    KTReleaseAndClear(_delayedReleaseList);
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

KTFileType* OVProgram::getFileType()
{
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTSTR("Zephra Program"));
        t->setIdentifier(KTSTR("org.zephra.program"));
        t->addExtension(KTSTR("zphd"));
        return t;
    }();
    return type;
}

void OVProgram::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

OVParameterMapping* OVProgram::getParameterMappingAtIndex(int index) const
{
    if (!_parameterMappings || index < 0 || index >= _parameterMappings->getCount())
        return nullptr;
    return static_cast<OVParameterMapping*>(_parameterMappings->getObjectAtIndex(index));
}

//==============================================================================
// The program file

void OVProgram::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_title);
    coder->encodeInt(_voiceMode);
    coder->encodeInt(kKeyCount);
    for (const Slot& slot : _slots)
        coder->encodeObject(slot.load(std::memory_order_relaxed));
    coder->encodeObject(_parameterMappings);
    coder->encodeObject(_userInfo);
    coder->encodeBool(_autosyncsTempoToHost);
}

namespace {

// Whether the dictionaries and lists reachable from the object lead back to
// the program or to a container on the way there (a shared container met
// twice is no cycle). Every container met is gathered, so that a refused
// file's containers can be emptied.
bool formsReferenceCycle(KTObject* object, OVProgram* program, std::vector<KTObject*>& path,
    std::vector<KTObject*>& containers)
{
    if (!object)
        return false;
    if (object == program)
        return true;
    KTList* members = nullptr;
    if (KTDictionary* dictionary = KTCast<KTDictionary>(object))
        members = dictionary->getAllObjects();
    else if (KTList* list = KTCast<KTList>(object))
        members = list;
    if (!members)
        return false;
    if (std::find(path.begin(), path.end(), object) != path.end())
        return true;
    if (std::find(containers.begin(), containers.end(), object) != containers.end())
        return false;
    containers.push_back(object);
    // Deeper than any program writes: taken as damaged.
    if (path.size() > 64)
        return true;
    path.push_back(object);
    bool cycle = false;
    const int count = members->getCount();
    // Every member is visited, so that all containers are gathered.
    for (int i = 0; i < count; ++i)
        cycle = formsReferenceCycle(members->getObjectAtIndex(i), program, path, containers) || cycle;
    path.pop_back();
    return cycle;
}

} // namespace

void OVProgram::refuseArchive(KTCoder* coder, const char* reason)
{
    coder->cancelCodingWithReason(KTString::createWithFormat("OVProgram: %s", reason));
}

void OVProgram::initWithCoder(KTCoder* coder)
{
    // Decoded objects belong to the coder's table until they are retained.
    KTObject::initWithCoder(coder);
    KTObject* title = coder->decodeObject();
    if (title && !KTCast<KTString>(title))
        return refuseArchive(coder, "the title is not a text.");
    KTAssign(_title, static_cast<KTString*>(title));
    _voiceMode = coder->decodeInt();
    // Writers always store 128 slots; a file with fewer leaves the keys after
    // them empty. More than 128 would have the values after the slots read
    // from the extra slots, so such a file is refused.
    const int32_t slotCount = coder->decodeInt();
    if (slotCount < 0 || slotCount > kKeyCount)
        return refuseArchive(coder, "the file does not hold at most 128 keys.");
    for (int key = 0; key < slotCount; ++key) {
        Slot& slot = _slots[key];
        KTObject* decoded = coder->decodeObject();
        if (decoded && !KTCast<OVKeyMapping>(decoded))
            return refuseArchive(coder, "a key holds something other than a key mapping.");
        if (decoded)
            decoded->retain();
        if (OVKeyMapping* old = slot.exchange(static_cast<OVKeyMapping*>(decoded)))
            old->release();
    }
    KTObject* mappings = coder->decodeObject();
    if (!KTCast<KTList>(mappings))
        return refuseArchive(coder, "the parameter mappings are not a list.");
    KTAssign(_parameterMappings, static_cast<KTList*>(mappings));
    KTObject* userInfo = coder->decodeObject();
    if (userInfo && !KTCast<KTDictionary>(userInfo))
        return refuseArchive(coder, "the user info is not a dictionary.");
    if (userInfo)
        KTAssign(_userInfo, static_cast<KTDictionary*>(userInfo));
    _autosyncsTempoToHost = coder->decodeBool();
    _gain = kDefaultGain;
}

void OVProgram::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // The list's members are read only once every object is: they are judged here.
    bool usable = _parameterMappings && _parameterMappings->getCount() == kParameterMappingCount;
    for (int i = 0; usable && i < kParameterMappingCount; ++i)
        usable = KTCast<OVParameterMapping>(_parameterMappings->getObjectAtIndex(i)) != nullptr;
    if (!usable)
        return refuseArchive(coder, "the parameter mappings are not eight parameter mappings.");
    // Retained both ways, a user info that holds the program (or holds
    // itself) would keep the program and everything it owns alive forever:
    // the file is refused and the cycle taken apart.
    std::vector<KTObject*> path, containers;
    if (formsReferenceCycle(_userInfo, this, path, containers)) {
        for (KTObject* container : containers) {
            if (KTDictionary* dictionary = KTCast<KTDictionary>(container))
                dictionary->removeAllObjects();
            else if (KTList* list = KTCast<KTList>(container))
                list->removeAllObjects();
        }
        return refuseArchive(coder, "the user info refers to the program or to itself.");
    }
    for (Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(std::memory_order_relaxed))
            mapping->setProgram(this);
}

//==============================================================================
// Slots

OVKeyMapping* OVProgram::getMappingForKey(uint8_t key) const noexcept
{
    // Sequentially consistent, as the slot stores and the renderer guard are:
    // a buffer that starts after a parking's ticket sees the new slot.
    return key < kKeyCount ? _slots[key].load() : nullptr;
}

QVArrangement* OVProgram::getArrangementForKey(uint8_t key) const
{
    OVKeyMapping* mapping = getMappingForKey(key);
    return mapping ? mapping->getArrangement() : nullptr;
}

uint8_t OVProgram::getKeyForArrangement(QVArrangement* arrangement) const
{
    for (int key = 0; key < kKeyCount; ++key) {
        OVKeyMapping* mapping = getMappingForKey(uint8_t(key));
        if (mapping && mapping->getArrangement() == arrangement)
            return uint8_t(key);
    }
    return 0;
}

KTList* OVProgram::getKeyMappings() const
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    for (int key = 0; key < kKeyCount; ++key)
        if (OVKeyMapping* mapping = getMappingForKey(uint8_t(key)))
            list->addObject(mapping);
    return list;
}

OVKeyMapping* OVProgram::getHighestKeyMapping() const
{
    for (int key = kKeyCount - 1; key >= 0; --key)
        if (OVKeyMapping* mapping = getMappingForKey(uint8_t(key)))
            return mapping;
    return nullptr;
}

OVKeyMapping* OVProgram::getLowestKeyMapping() const
{
    for (int key = 0; key < kKeyCount; ++key)
        if (OVKeyMapping* mapping = getMappingForKey(uint8_t(key)))
            return mapping;
    return nullptr;
}

void OVProgram::releaseKeyMappingPointer(Slot* slot)
{
    if (!slot)
        return;
    OVKeyMapping* mapping = slot->load(std::memory_order_acquire);
    if (!mapping)
        return;
    // The list's reference keeps the mapping alive for a voice that still
    // renders it; the slot's goes.
    _delayedReleaseList->addObject(mapping);
    slot->store(nullptr);
    mapping->setParkedRenderTicket(_instrument ? _instrument->getRenderTicket() : 0);
    mapping->release();
}

void OVProgram::replaceKeyMappingAtKey(OVKeyMapping* mapping, uint8_t key)
{
    Slot& slot = _slots[key];
    OVKeyMapping* old = slot.load(std::memory_order_acquire);
    if (old)
        _delayedReleaseList->addObject(old);
    slot.store(mapping);
    if (old) {
        old->setParkedRenderTicket(_instrument ? _instrument->getRenderTicket() : 0);
        old->release();
    }
}

void OVProgram::setArrangementForKey(QVArrangement* arrangement, uint8_t key)
{
    if (key >= kKeyCount)
        return;
    // Made whole apart, then put in place with one store.
    replaceKeyMappingAtKey(createKeyMappingForArrangement(arrangement, key), key);
}

OVKeyMapping* OVProgram::createKeyMappingForArrangement(QVArrangement* arrangement, uint8_t key)
{
    if (key >= kKeyCount)
        return nullptr;
    KTRef<OVKeyMapping> mapping = KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>());
    // Without an instrument the mapping keeps its own default tempo.
    if (_instrument)
        mapping->setTempo(_instrument->getTempo());
    mapping->setProgram(this);
    mapping->setArrangement(arrangement);
    mapping->setKey(key);
    if (OVKeyMapping* old = getMappingForKey(key)) {
        mapping->setGain(old->getGain());
        mapping->setPanorama(old->getPanorama());
        mapping->setQuantizeFactor(old->getQuantizeFactor());
        mapping->setFormant(old->getFormant());
        mapping->setPitch(old->getPitch());
        mapping->setFirstOutputChannelndex(old->getFirstOutputChannelndex());
    }
    return mapping.detach();
}

void OVProgram::setKeyMappingForKey(OVKeyMapping* mapping, uint8_t key)
{
    if (!mapping || key >= kKeyCount)
        return;
    if (_instrument)
        mapping->setTempo(_instrument->getTempo());
    mapping->setProgram(this);
    mapping->setKey(key);
    // The mapping is made ready before it goes into its slot, where voices
    // find it; the same mapping put on its own key again is not parked.
    mapping->updateArrangementFormant();
    mapping->updatePlaySegStructs();
    if (getMappingForKey(key) != mapping) {
        mapping->retain();
        replaceKeyMappingAtKey(mapping, key);
    }
}

void OVProgram::removeKeyMapping(OVKeyMapping* mapping)
{
    if (!mapping)
        return;
    for (Slot& slot : _slots)
        if (slot.load(std::memory_order_acquire) == mapping)
            return releaseKeyMappingPointer(&slot);
}

void OVProgram::resetMappings()
{
    for (Slot& slot : _slots)
        releaseKeyMappingPointer(&slot);
}

QVArrangement* OVProgram::makeMappingWithSoundFilePathAndKey(KTString* text, KTFilePath* filePath, uint8_t key)
{
    OVApplication* application = KTCast<OVApplication>(KTApplication::getApplication());
    QVArrangement* arrangement = application ? application->createArrangementWithSoundFilePath(text, filePath) : nullptr;
    if (arrangement)
        setArrangementForKey(arrangement, key);
    return arrangement;
}

void OVProgram::addKeyMapping(OVKeyMapping*)
{
    KTNotImplemented("addKeyMapping", __FILE__);
}

void OVProgram::performDelayedRelease()
{
    if (!_delayedReleaseList || _delayedReleaseList->getCount() == 0)
        return;
    if (!_instrument) {
        _delayedReleaseList->removeAllObjects();
        return;
    }
    // Released as soon as no key is held, a parked mapping would be freed
    // under a voice still sounding its release after the key went up.
    // A parked mapping is in no slot, so no voice takes it up once every
    // buffer that could have read it from its slot has ended (its ticket);
    // after that only the voices that play it still reach it, and each lets
    // go of it when it ends.
    // The voices are walked in the instrument's fixed table: the audio
    // thread reorders its voice list at every note-on.
    const uint64_t rendered = _instrument->getRenderedBufferCount();
    const std::vector<OVVoice*>& voices = _instrument->getPoolVoices();
    for (int i = _delayedReleaseList->getCount() - 1; i >= 0; --i) {
        auto* mapping = static_cast<OVKeyMapping*>(_delayedReleaseList->getObjectAtIndex(i));
        if (rendered < mapping->getParkedRenderTicket())
            continue;
        bool used = false;
        for (size_t v = 0; !used && v < voices.size(); ++v)
            used = voices[v]->isUsingKeyMapping(mapping);
        if (!used)
            _delayedReleaseList->removeObjectAtIndex(i);
    }
}

bool OVProgram::isPhraseOfAKeyMapping(const QVArrangement* arrangement) const
{
    if (!arrangement)
        return false;
    for (const Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(); mapping && mapping->getArrangement() == arrangement)
            return true;
    for (int i = 0; _delayedReleaseList && i < _delayedReleaseList->getCount(); ++i)
        if (static_cast<OVKeyMapping*>(_delayedReleaseList->getObjectAtIndex(i))->getArrangement() == arrangement)
            return true;
    return false;
}

bool OVProgram::isPhraseReachableByVoices(const QVArrangement* arrangement) const
{
    if (!arrangement)
        return false;
    if (isPhraseOfAKeyMapping(arrangement))
        return true;
    OVAuxVoice* preview = _instrument ? _instrument->getAuxVoice() : nullptr;
    return preview && preview->isRendered()
        && (preview->getFirstKeyMapping()->getArrangement() == arrangement
            || preview->getSecondKeyMapping()->getArrangement() == arrangement);
}

bool OVProgram::isReachableByVoices(const OVKeyMapping* mapping) const
{
    if (!mapping)
        return false;
    if (getMappingForKey(mapping->getKey()) == mapping)
        return true;
    for (int i = 0; _delayedReleaseList && i < _delayedReleaseList->getCount(); ++i)
        if (_delayedReleaseList->getObjectAtIndex(i) == mapping)
            return true;
    return isPhraseReachableByVoices(mapping->getArrangement());
}

//==============================================================================
// Forwarding

void OVProgram::setTempo(double tempo)
{
    // Each mapping's play tempo is one value: no buffer is held off.
    for (const Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(std::memory_order_acquire))
            mapping->setTempo(tempo);
}

void OVProgram::setTempoInRenderThread(double tempo) noexcept
{
    for (const Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(std::memory_order_acquire))
            mapping->setTempoInRenderThread(tempo);
}

void OVProgram::updateSampleRateAndBufferSize()
{
    OVRenderHold hold(_instrument);
    for (const Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(std::memory_order_acquire))
            mapping->updateSampleRateAndBufferSize();
}

void OVProgram::initArrangementsAfterLoading()
{
    OVRenderHold hold(_instrument);
    for (const Slot& slot : _slots)
        if (OVKeyMapping* mapping = slot.load(std::memory_order_acquire))
            mapping->initArrangementAfterLoading();
}

//==============================================================================
// Modulation masks

int32_t OVProgram::getModulatorMaskForKey(int32_t target, uint8_t key) const noexcept
{
    int32_t mask = 0;
    const int count = _parameterMappings ? std::min(_parameterMappings->getCount(), kParameterMappingCount) : 0;
    for (int i = 0; i < count; ++i) {
        auto* mapping = static_cast<OVParameterMapping*>(_parameterMappings->getObjectAtIndex(i));
        if (mapping->getTarget() == target && mapping->isValidForKey(key))
            mask |= 1 << i;
    }
    return mask;
}

int32_t OVProgram::getVolumeModulatorMaskForKey(uint8_t key) const noexcept
{
    return getModulatorMaskForKey(OVParameterMapping::volumeTarget, key);
}

int32_t OVProgram::getPanoramaModulatorMaskForKey(uint8_t key) const noexcept
{
    return getModulatorMaskForKey(OVParameterMapping::panoramaTarget, key);
}

int32_t OVProgram::getPitchModulatorMaskForKey(uint8_t key) const noexcept
{
    return getModulatorMaskForKey(OVParameterMapping::pitchTarget, key);
}

int32_t OVProgram::getFormantModulatorMaskForKey(uint8_t key) const noexcept
{
    return getModulatorMaskForKey(OVParameterMapping::formantTarget, key);
}
