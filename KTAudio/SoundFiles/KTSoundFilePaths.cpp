// KTSoundFile's path operations: split-stereo pairs and free names beside a
// file for copies and exports.
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <algorithm>
#include <string>

namespace {

// A tag is set in both fields or in neither, so callers test separator alone. Putting stem,
// separator, side and extension back together gives the name that was split.
struct SplitName {
    std::string stem;      // the name before the tag
    char separator = 0;    // '.' or '-', 0 without a tag
    char side = 0;         // 'L' or 'R'
    std::string extension; // with its dot, or empty
};

// Names are split as the system's bytes, so every letter comes back.
std::string textOf(KTString* string) { return KTSystemTextForString(string); }

// The inverse of textOf: both go through the system's own encoding, so a name that is only split
// and rejoined still finds the same file.
KTString* stringOf(const std::string& text) { return KTStringForSystemText(text); }

SplitName splitName(const std::string& name)
{
    SplitName split;
    // A dot in first place starts a hidden name rather than an extension, so ".wav" is all stem.
    const size_t dot = name.rfind('.');
    std::string base = name;
    if (dot != std::string::npos && dot > 0) {
        split.extension = name.substr(dot);
        base = name.substr(0, dot);
    }
    // At least one character must remain in front of the tag. "kick-L.wav" splits into "kick",
    // '-', 'L', ".wav", while "-L.wav" keeps "-L" as its stem. Only capital letters count.
    if (base.size() > 2) {
        const char separator = base[base.size() - 2];
        const char side = base.back();
        if ((separator == '.' || separator == '-') && (side == 'L' || side == 'R')) {
            split.separator = separator;
            split.side = side;
            base.resize(base.size() - 2);
        }
    }
    split.stem = base;
    return split;
}

KTFilePath* pairPath(KTFilePath* path, const SplitName& split, char side)
{
    // Builds the name without looking at the disk, so callers test isFile themselves. Null when
    // the path has no directory.
    KTFilePath* directory = path->getDirectory();
    if (!directory)
        return nullptr;
    return directory->getSubpath(stringOf(split.stem + split.separator + side + split.extension));
}

bool isReadableExtension(const std::string& extension)
{
    KTList* types = KTSoundFile::getReadableFileTypes();
    for (int i = 0; i < types->getCount(); i++) {
        KTList* extensions = static_cast<KTFileType*>(types->getObjectAtIndex(i))->getExtensions();
        for (int j = 0; j < extensions->getCount(); j++) {
            // The extension is compared without its dot, unlike the one in SplitName. The casts to
            // unsigned char are needed because tolower is undefined for negative values, which
            // bytes above 0x7F can be.
            std::string known = textOf(static_cast<KTString*>(extensions->getObjectAtIndex(j)));
            if (known.size() == extension.size()
                && std::equal(known.begin(), known.end(), extension.begin(),
                    [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
                return true;
        }
    }
    return false;
}

// Drops characters (never half of one) from the end of text.
void shortenUtf8(std::string& text, size_t length)
{
    if (text.size() <= length)
        return;
    text.resize(length);
    // After the cut, trailing continuation bytes (10xxxxxx) go first and then the lead byte they
    // belonged to, so a multi-byte character at the cut disappears entirely.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
}

} // namespace

KTFilePath* KTSoundFile::getUnifiedPath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    const SplitName split = splitName(textOf(path->getLastPathComponent()));
    if (!split.separator)
        return path;
    KTFilePath* left = pairPath(path, split, 'L');
    KTFilePath* right = pairPath(path, split, 'R');
    // The left file stands for the pair only when both halves exist; a lone half or an untagged
    // name comes back as the path given.
    if (left && right && left->isFile() && right->isFile())
        return left;
    return path;
}

KTFilePath* KTSoundFile::getComplementaryPathForSplitStereoPath(KTFilePath* path, int side)
{
    if (!path || (side != 0 && side != 1))
        return nullptr;
    const SplitName split = splitName(textOf(path->getLastPathComponent()));
    if (!split.separator)
        return nullptr;
    // The side asked for is returned, 0 for left and 1 for right, whichever half path itself
    // names.
    KTFilePath* other = pairPath(path, split, side == 0 ? 'L' : 'R');
    return other && other->isFile() ? other : nullptr;
}

KTFilePath* KTSoundFile::createAlternameFilePath(KTFilePath* path, KTString* base, KTString* suffix, int reserve,
    bool mustBeNew)
{
    if (!path || !path->getDirectory())
        return nullptr;
    std::string name = base ? textOf(base) : textOf(path->getLastPathComponent());
    std::string extension;
    // Only a readable type's extension is split off, so the ending of a name like "Take 1.2" stays
    // part of the name unless "2" is such a type.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0
        && isReadableExtension(name.substr(dot + 1))) {
        extension = name.substr(dot + 1);
        name.resize(dot);
    }
    // The stereo tag is set aside so that it can go back behind the suffix and counter, where
    // splitName looks for it: "kick-L.wav" with suffix " copy" becomes " copy-L.wav" after the
    // stem, then " copy.1-L.wav".
    std::string tag;
    if (name.size() > 2) {
        const std::string end = name.substr(name.size() - 2);
        if (end == ".L" || end == ".R" || end == "-L" || end == "-R") {
            tag = end;
            name.resize(name.size() - 2);
        }
    }
    // Separators inside a given base would otherwise name a subdirectory.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    const std::string suffixText = textOf(suffix);
    const size_t limit = size_t(std::max(1, 31 - reserve));
    KTFilePath* directory = path->getDirectory();
    KTString* hfsType = path->getHFSType();
    for (int counter = 0; counter <= 10000; counter++) {
        std::string tail = suffixText;
        if (counter)
            tail.append(".").append(std::to_string(counter));
        tail += tag;
        if (!extension.empty())
            tail.append(".").append(extension);
        std::string stem = name;
        // Only the stem gives way to the limit, which counts bytes. With reserve 0 and the 13-byte
        // tail " copy.1-L.wav", 18 bytes of stem remain; a tail that fills the limit still leaves
        // room for one.
        shortenUtf8(stem, limit > tail.size() ? limit - tail.size() : 1);
        KTFilePath* candidate = directory->getSubpath(stringOf(stem + tail));
        if (!candidate)
            return nullptr;
        // Without mustBeNew the first candidate is returned even if it exists; with it, counters
        // up to 10000 are tried before giving up with null.
        if (mustBeNew && (candidate->isFile() || candidate->isDirectory()))
            continue;
        if (mustBeNew && hfsType && hfsType->getLength() > 0)
            candidate->setHFSType(hfsType);
        return candidate;
    }
    return nullptr;
}
