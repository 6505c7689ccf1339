// The temporary folders a test made and still holds. A test removes its
// folder when it ends; a death test's child ends the process inside the
// test instead (std::exit runs no fixture teardown), and what it still holds
// then goes as the process ends.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class FoldersRemovedAtExit {
public:
    static void add(const std::string& path) { all()._paths.push_back(path); }
    static void remove(const std::string& path) { std::erase(all()._paths, path); }

    ~FoldersRemovedAtExit()
    {
        std::error_code ignored;
        for (const std::string& path : _paths)
            std::filesystem::remove_all(path, ignored);
    }

private:
    static FoldersRemovedAtExit& all()
    {
        static FoldersRemovedAtExit folders;
        return folders;
    }

    std::vector<std::string> _paths;
};
