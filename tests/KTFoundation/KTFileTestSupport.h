// Helpers shared by the file and archive tests: a fresh temporary folder per
// test, removed with everything in it, and short ways to make and read files.
#pragma once

#include "KTStringTestSupport.h"
#include "KTTestSupport.h"
#include "../Platform/Files/TemporaryFolder.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Null and empty data both give an empty vector, so a comparison cannot tell them apart. The bytes
// are copied and outlive the data object.
inline std::vector<unsigned char> bytesOf(KTData* data)
{
    if (!data || data->getLength() == 0)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->getBytes());
    return std::vector<unsigned char>(bytes, bytes + data->getLength());
}

class TemporaryFolderTest : public PlatformTesting::TemporaryFolder {
protected:
    // An empty name means the root itself, without a trailing slash.
    std::string path(const std::string& relative) const { return relative.empty() ? root : root + "/" + relative; }
    KTHFSFilePath* filePath(const std::string& relative) const
    {
        // The cast is unchecked and relies on the factory creating the HFS class.
        return static_cast<KTHFSFilePath*>(KTFilePathForSystemPath(path(relative)));
    }
    void write(const std::string& relative, const std::string& contents) const
    {
        // The temporary stream closes at the end of the statement, so the contents can be read
        // back on the next line.
        std::ofstream(path(relative), std::ios::binary) << contents;
    }
    std::string read(const std::string& relative) const
    {
        // A missing file reads as an empty string.
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const
    {
        // The status is that of a link itself, so a dangling link still exists here.
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path(relative), ignored));
    }

    // Lives as long as the fixture, so pooled paths stay valid throughout a test.
    ScopedPool pool;
};
