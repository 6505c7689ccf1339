// Shared fixtures of the time-map tests: maps built from a short list of
// sections, a root object that owns an undo manager (the place an
// arrangement takes), and a serial coder that replays values in order so
// that archives of older class versions can be written by hand.
#pragma once

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/KTTestSupport.h"

#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct SectionSpec {
    int num;
    int denom;
    double tempo;
    double start;
};

// The first spec replaces the initial section's values; the others are added.
inline QVTimeTrack* makeTimeTrack(std::initializer_list<SectionSpec> specs)
{
    QVTimeTrack* track = KTNewObject<QVTimeTrack>();
    bool first = true;
    for (const SectionSpec& spec : specs) {
        if (first) {
            track->getFirstTimeDefinition()->initWith(spec.num, spec.denom, spec.tempo, spec.start);
            first = false;
            continue;
        }
        QVBarTimeDefinition* section = KTNewObject<QVBarTimeDefinition>();
        section->initWith(spec.num, spec.denom, spec.tempo, spec.start);
        track->_addBarPosition(section);
        section->release();
    }
    track->calcClicks();
    return track;
}

inline QVBarTimeDefinition* sectionOf(QVTimeTrack* track, int index)
{
    return static_cast<QVBarTimeDefinition*>(track->getBarPositions()->getObjectAtIndex(index));
}

// Stands where the arrangement stands: the root of the tree, owning the undo
// manager that every time-map edit registers with.
class UndoRoot : public KTModelObject {
public:
    void initObject() override
    {
        KTModelObject::initObject();
        manager = KTNewObject<KTUndoManager>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(manager);
        KTModelObject::releaseObjects();
    }
    KTUndoManager* getUndoManager() override { return manager; }
    KTUndoManager* manager = nullptr;
};

inline UndoRoot* makeUndoRoot() { return static_cast<UndoRoot*>((new UndoRoot)->_initNewObject()); }

// Values in write order; decoding reads them back in the same order and
// raises past the end, as a truncated archive would.
class SerialTestCoder : public KTCoder {
public:
    using Value = std::variant<int32_t, bool, float, double, KTObject*>;
    ~SerialTestCoder() override
    {
        for (KTObject* object : held)
            object->release();
    }
    static SerialTestCoder* make() { return static_cast<SerialTestCoder*>((new SerialTestCoder)->_initNewObject()); }

    bool supportsSerialEncoding() override { return true; }
    bool supportsSerialDecoding() override { return true; }
    void encodeInt(int32_t v) override { values.emplace_back(v); }
    void encodeBool(bool v) override { values.emplace_back(v); }
    void encodeFloat(float v) override { values.emplace_back(v); }
    void encodeDouble(double v) override { values.emplace_back(v); }
    void encodeObject(KTObject* o) override { values.emplace_back(hold(o)); }
    void encodeObjectReference(KTObject* o) override { values.emplace_back(hold(o)); }
    int32_t decodeInt() override { return std::get<int32_t>(next()); }
    bool decodeBool() override { return std::get<bool>(next()); }
    float decodeFloat() override { return std::get<float>(next()); }
    double decodeDouble() override { return std::get<double>(next()); }
    KTObject* decodeObject() override { return std::get<KTObject*>(next()); }
    int getVersionForClassname(KTString* name) override
    {
        auto found = versions.find(name->getCString());
        return found == versions.end() ? 0 : found->second;
    }
    void setVersionForClassname(KTString* name, int version) override { versions[name->getCString()] = version; }
    void cancelCodingWithReason(KTString* reason) override
    {
        cancelled = true;
        KTCoder::cancelCodingWithReason(reason);
    }

    std::vector<Value> values;
    std::map<std::string, int> versions;
    size_t position = 0;
    bool cancelled = false;

private:
    KTObject* hold(KTObject* o)
    {
        if (o) {
            o->retain();
            held.push_back(o);
        }
        return o;
    }
    const Value& next()
    {
        if (position >= values.size())
            KTException::raiseFormat(KTSTR("KTCodingException"), "read past the end");
        return values[position++];
    }
    std::vector<KTObject*> held;
};
