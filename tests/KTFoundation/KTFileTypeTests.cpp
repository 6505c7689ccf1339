// File types and their registry, and the path operations that answer by type.
// The registry is process-wide: each test uses extensions of its own.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"

#include <gtest/gtest.h>

namespace {

// Returns a type that is not yet registered, so a test can use it unregistered or pass it to
// registerFileType itself. A null identifier leaves the type without one. Extensions and type
// codes are added in the order given. The new reference is handed to autorelease, so callers have
// nothing to release.
KTFileType* makeType(const char* identifier, std::initializer_list<const char*> extensions, std::initializer_list<const char*> hfsTypes = {})
{
    KTFileType* type = KTNewObject<KTFileType>();
    type->autorelease();
    if (identifier)
        type->setIdentifier(str(identifier));
    for (const char* e : extensions)
        type->addExtension(str(e));
    for (const char* h : hfsTypes)
        type->addHFSType(str(h));
    return type;
}

class FileTypeTest : public TemporaryFolderTest {};

TEST_F(FileTypeTest, LookupByExtensionIsExactThenCaseInsensitiveAndLastRegisteredWins)
{
    KTFileType* aiff = makeType("test.audio.aiff", {"taif", "taiff"}, {"TAIF"});
    KTFileType::registerFileType(aiff);
    // The extensions were added as taif, then taiff, and the later one is returned. The preferred
    // extension is therefore not simply the first in the list.
    EXPECT_EQ(textOf(aiff->getExtension()), "taiff");
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("taif")), aiff);
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("TAIF")), aiff);
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("TAIF")), aiff);
    EXPECT_EQ(KTFileType::getFileTypeForHFSType(str("TAIF")), aiff);
    EXPECT_EQ(KTFileType::getFileTypeForIdentifier(str("test.audio.aiff")), aiff);
    // A registered extension must match in full: taifx starts with taif but finds nothing.
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("taifx")), nullptr);

    KTFileType* firstText = makeType("test.text.one", {"ttxt"});
    KTFileType* secondText = makeType("test.text.two", {"ttxt"});
    KTFileType::registerFileType(firstText);
    KTFileType::registerFileType(secondText);
    // Both types claim ttxt, so the order of the two registrations above decides the result.
    // Swapping them would make firstText the answer.
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("ttxt")), secondText);

    // Same identifier: the newer type replaces the older one.
    KTFileType* replacement = makeType("test.text.one", {"ttx1"});
    KTFileType::registerFileType(replacement);
    EXPECT_EQ(KTFileType::getFileTypeForIdentifier(str("test.text.one")), replacement);
    EXPECT_TRUE(replacement->isRegistered());
    // A registered type that gains an extension is found by it at once.
    replacement->addExtension(str("ttx2"));
    EXPECT_EQ(KTFileType::getFileTypeForExtension(str("ttx2")), replacement);
}

TEST_F(FileTypeTest, EqualityOfRegisteredAndUnregisteredTypes)
{
    struct Case {
        const char* what;
        KTFileType* a;
        KTFileType* b;
        bool equal;
    };
    // When both types have identifiers, those alone decide: x.a equals x.a with no extension in
    // common, and x.a differs from x.b although both list a1. When one side has no identifier, it
    // must have exactly one extension and the other side must list it, so wav matches {wave, wav}
    // while {wav, x} does not match {wav}.
    const Case cases[] = {
        {"same identifier", makeType("x.a", {"a1"}), makeType("x.a", {"b1"}), true},
        {"different identifiers", makeType("x.a", {"a1"}), makeType("x.b", {"a1"}), false},
        {"unregistered single extension listed", makeType(nullptr, {"wav"}), makeType("x.w", {"wave", "wav"}), true},
        {"registered against unregistered", makeType("x.w", {"wave", "wav"}), makeType(nullptr, {"wav"}), true},
        {"both without identifier, same lists", makeType(nullptr, {"a", "b"}), makeType(nullptr, {"a", "b"}), true},
        {"two extensions are not a single one", makeType(nullptr, {"wav", "x"}), makeType("x.w", {"wav"}), false},
        {"extension not listed", makeType(nullptr, {"aif"}), makeType("x.w", {"wav"}), false},
    };
    // Each row is compared in one direction only, which is why the wav pair appears twice with its
    // sides swapped.
    for (const Case& c : cases)
        EXPECT_EQ(c.a->isEqualTo(c.b), c.equal) << c.what;
    // Null and objects of another class compare as unequal. A string that spells the identifier is
    // still not the type.
    EXPECT_FALSE(makeType("x.a", {})->isEqualTo(nullptr));
    EXPECT_FALSE(makeType("x.a", {})->isEqualTo(str("x.a")));
}

TEST_F(FileTypeTest, TypesOfPathsAndNormalisedLists)
{
    KTFileType* wave = makeType("test.audio.twav", {"twav"});
    KTFileType::registerFileType(wave);
    write("take.twav", "x");
    write("plain", "x");
    EXPECT_EQ(filePath("take.twav")->getFileType(), wave);
    // A name without an extension still yields a type object, with a null identifier and an empty
    // extension list rather than a null one. Callers can ask it for a title or its extensions
    // without a null check first.
    KTFileType* unknown = filePath("plain")->getFileType();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getIdentifier(), nullptr);
    EXPECT_EQ(unknown->getExtensions()->getCount(), 0);
    EXPECT_EQ(textOf(unknown->getTitle()), textOf(KTFileType::getTitleForUnregisteredTypes()));
    // No file called song.tzzz was written. The name is enough to get a type that carries its
    // unregistered extension.
    EXPECT_EQ(filePath("song.tzzz")->getFileType()->getExtension()->isEqualToCString("tzzz"), true);

    // Three strings go in and two types come out: the empty one is dropped, tqqq gets a new
    // unregistered type, and twav resolves to the registered object itself. The order of the input
    // is kept.
    KTList* normalised = KTFileType::createFileTypesForExtensions(KTList::createWithObjects(str(""), str("tqqq"), str("twav"), nullptr));
    ASSERT_EQ(normalised->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTFileType*>(normalised->getObjectAtIndex(0))->getExtension()), "tqqq");
    EXPECT_FALSE(static_cast<KTFileType*>(normalised->getObjectAtIndex(0))->isRegistered());
    EXPECT_EQ(normalised->getObjectAtIndex(1), wave);

    KTList* withWave = KTList::createWithObjects(wave, nullptr);
    // The list may hold types or plain extension strings. The ending is cut only if the list
    // covers it, so Take 1.twav keeps its name when the list holds just aif.
    EXPECT_EQ(textOf(KTFileType::getStringByDeletingFileExtensionFromString(str("Take 1.twav"), withWave)), "Take 1");
    EXPECT_EQ(textOf(KTFileType::getStringByDeletingFileExtensionFromString(str("Take 1.twav"), KTList::createWithObjects(str("aif"), nullptr))),
        "Take 1.twav");
    // Both types list twav, but it is returned once. The result is twav, tmp3, in order of first
    // appearance.
    KTList* extensions = KTFileType::getExtensionsOfFileTypes(KTList::createWithObjects(wave, makeType(nullptr, {"twav", "tmp3"}), nullptr));
    ASSERT_EQ(extensions->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTString*>(extensions->getObjectAtIndex(1))), "tmp3");
}

// The file's type code decides when the name's extension is missing or
// unknown; a known extension decides before the code.
TEST_F(FileTypeTest, AFileWhoseExtensionIsUnknownIsTypedByItsTypeCode)
{
    KTFileType* coded = makeType("test.coded", {"tcd1"}, {"TCD1"});
    KTFileType* named = makeType("test.named", {"tnm1"});
    KTFileType::registerFileType(coded);
    KTFileType::registerFileType(named);
    struct Case { const char* name; const char* code; KTFileType* expected; } cases[] = {
        {"unknown.tzq9", "TCD1", coded},
        {"bare", "TCD1", coded},
        {"known.tnm1", "TCD1", named},
        {"unknown.tzq8", "TZQ8", nullptr},
        {"uncoded.tzq7", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        write(c.name, "x");
        if (c.code) {
            KTHFSFilePath* writer = filePath(c.name);
            // The code has to be applied to the file before the lookup below can see it. A failed
            // write stops the test here, because the row would otherwise fail for a reason
            // unrelated to lookup.
            writer->setHFSType(str(c.code));
            ASSERT_TRUE(writer->applyTypeAndCreator()) << c.name;
        }
        KTHFSFilePath* reader = filePath(c.name);
        EXPECT_EQ(KTFileType::getFileTypeForFilePath(reader), c.expected) << c.name;
        // The two calls differ for an unknown file: getFileTypeForFilePath returns null, while
        // getFileType makes an unregistered type.
        KTFileType* made = reader->getFileType();
        ASSERT_NE(made, nullptr) << c.name;
        if (c.expected)
            EXPECT_EQ(made, c.expected) << c.name;
        else
            EXPECT_FALSE(made->isRegistered()) << c.name;
    }
}

TEST_F(FileTypeTest, PathsFoundByType)
{
    KTFileType* program = makeType("test.program", {"tprg", "tpr2"});
    KTFileType::registerFileType(program);
    std::filesystem::create_directories(path("bank/sub"));
    // A folder whose own name matches the type is listed as a result, and the search does not go
    // into it. That is why inner.tprg is absent from the expected names.
    std::filesystem::create_directories(path("bank/folder.tprg"));
    write("bank/a.tprg", "1");
    write("bank/sub/b.tpr2", "2");
    write("bank/sub/c.txt", "3");
    write("bank/folder.tprg/inner.tprg", "4");

    std::vector<std::string> found;
    KTList* paths = filePath("bank")->getFilePathsForType(program);
    for (int i = 0; i < paths->getCount(); ++i)
        found.push_back(textOf(static_cast<KTFilePath*>(paths->getObjectAtIndex(i))->getLastPathComponent()));
    // Sorting keeps the test independent of the order in which the folders are read.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.tprg", "b.tpr2", "folder.tprg"}));
    // Starting at a file gives an empty list, not null, even though the file itself has the type.
    EXPECT_EQ(filePath("bank/a.tprg")->getFilePathsForType(program)->getCount(), 0);

    // The name is given without an extension and the type's extensions are tried on it. Here b is
    // found through tpr2, the second one listed.
    KTFilePath* existing = KTFilePath::getExistingFile(filePath("bank/sub"), str("b"), program);
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(textOf(existing->getLastPathComponent()), "b.tpr2");
    EXPECT_EQ(KTFilePath::getExistingFile(filePath("bank"), str("missing"), program), nullptr);
    EXPECT_EQ(exceptionName(KTCatchException([&] { KTFilePath::getExistingFile(filePath("bank"), nullptr, program); })),
        "KTAssertionException");

    struct Case {
        const char* name;
        const char* expected;
    };
    // A bare name stays bare, and an extension the type lists is kept in whatever case it was
    // typed. In song.v2 the ending v2 is not one of the type's, so it counts as part of the name
    // and tpr2 is appended.
    for (const Case& c : {Case{"song", "song"}, Case{"song.tpr2", "song.tpr2"}, Case{"song.TPRG", "song.TPRG"}, Case{"song.v2", "song.v2.tpr2"}})
        EXPECT_EQ(textOf(filePath("bank")->getSubpathWithType(str(c.name), program)->getLastPathComponent()), c.expected) << c.name;
}

} // namespace
