// Preset files (".wqpreset") and stored preset records as the find editor's
// preset list reads them: any bytes. The read answers nil or a tree of named
// entries; every preset in it folds its groups into a qualifier, tests an
// object with it and is copied as the editor copies presets.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorPreset.h"
#include "KTFoundation/Model/KTQualifier.h"

namespace {
void visit(KTDictionary* tree, int depth)
{
    KTList* keys = tree->getAllKeys();
    for (int i = 0; keys && i < keys->getCount() && depth < 80; i++) {
        KTObject* value = tree->getObjectForKey(keys->getObjectAtIndex(i));
        if (auto* folder = KTCast<KTDictionary>(value)) {
            visit(folder, depth + 1);
        } else if (auto* preset = KTCast<KTQualifierEditorPreset>(value)) {
            KTCatchException([&] {
                if (KTQualifier* q = preset->getQualifier())
                    q->evaluateWithObject(tree);
                KTQualifierEditorPreset::createCopyOfObject(preset);
            });
        }
    }
}
} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_preset_file)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    static KTDictionaryEditor* reader = [] {
        KTDictionaryEditor* made = KTNewObject<KTDictionaryEditor>();
        KTList* allowed = KTQualifierEditor::getPresetArchiveClassnames();
        for (int i = 0; i < allowed->getCount(); i++)
            made->addArchiveClassname(static_cast<KTString*>(allowed->getObjectAtIndex(i)));
        made->setArchiveValueCheck(KTQualifierEditor::isWellFormedPreset);
        return made;
    }();
    KTDictionary* tree = nullptr;
    KTCatchException([&] { tree = reader->getDictionaryFromArchiveData(KTData::createWithBytes(data, int64_t(size))); });
    if (tree)
        visit(tree, 0);
    return 0;
}
