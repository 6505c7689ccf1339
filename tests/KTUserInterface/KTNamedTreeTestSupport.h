// A tree of named items for the tests of the tree views (outline, browser):
// "A/B" is B under A and "A/" gives A an empty subitem list. Items are
// distinct strings, so that views that compare by identity can be checked.
#pragma once

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

#include <map>
#include <string>

class NamedTestTree {
public:
    NamedTestTree() = default;
    NamedTestTree(const NamedTestTree&) = delete;
    NamedTestTree& operator=(const NamedTestTree&) = delete;
    ~NamedTestTree() { clear(); }

    // Adds the path's items that are missing.
    void add(const std::string& path)
    {
        KTObject* parent = nullptr;
        std::string prefix;
        size_t start = 0;
        while (start < path.size()) {
            const size_t slash = path.find('/', start);
            const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            prefix += (prefix.empty() ? "" : "/") + part;
            KTObject*& item = items[prefix];
            if (!item) {
                item = KTString::createWithCString(part.c_str());
                item->retain();
                listOf(parent)->addObject(item);
            }
            parent = item;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
            if (start == path.size())
                listOf(parent);
        }
    }
    KTObject* item(const std::string& path) { return items.at(path); }
    // The subitem list of the parent (null: the top level), made when missing.
    KTList* listOf(KTObject* parent)
    {
        KTList*& list = children[parent];
        if (!list)
            list = KTNewObject<KTList>();
        return list;
    }
    // Null for an item without a list (a leaf).
    KTList* subitemsOf(KTObject* parent)
    {
        auto found = children.find(parent);
        return found == children.end() ? nullptr : found->second;
    }
    void clear()
    {
        for (auto& [parent, list] : children)
            list->release();
        for (auto& [name, item] : items)
            item->release();
        children.clear();
        items.clear();
    }

private:
    std::map<std::string, KTObject*> items;
    std::map<KTObject*, KTList*> children;
};
