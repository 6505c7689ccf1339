#include "KTFoundation/Runtime/KTMethodTable.h"

#include <algorithm>
#include <cstring>

KTMethodTable::KTMethodTable(const KTMethodEntry* entries, size_t count, SuperTableFunction superTable)
    : _superTable(superTable)
{
    _sorted.reserve(count);
    for (size_t i = 0; i < count; ++i)
        _sorted.push_back(&entries[i]);
    std::stable_sort(_sorted.begin(), _sorted.end(),
        [](const KTMethodEntry* a, const KTMethodEntry* b) { return std::strcmp(a->name, b->name) < 0; });
}

const KTMethodEntry* KTMethodTable::findOwn(const char* selector) const
{
    auto found = std::lower_bound(_sorted.begin(), _sorted.end(), selector,
        [](const KTMethodEntry* entry, const char* name) { return std::strcmp(entry->name, name) < 0; });
    if (found != _sorted.end() && std::strcmp((*found)->name, selector) == 0)
        return *found;
    return nullptr;
}

const KTMethodEntry* KTMethodTable::find(const char* selector) const
{
    for (const KTMethodTable* table = this; table; table = table->_superTable ? table->_superTable() : nullptr)
        if (const KTMethodEntry* entry = table->findOwn(selector))
            return entry;
    return nullptr;
}
