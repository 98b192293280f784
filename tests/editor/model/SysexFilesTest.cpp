/*
 * Checks how PatchLibrary turns patches into sysex files and back. The first tests call its static
 * functions directly: file names, the bytes of single and bank files, the search for dumps in
 * arbitrary bytes, and the names given to imports. The later ones use a fixture with a real
 * library in a temporary folder and follow files through import into the list and the saved
 * library file. Saves are counted by watching the library's folder, so a needless second write
 * shows up.
 */
#include "PatchLibrary.h"

#include "PumpMainQueue.h"
#include "StoreFixtures.h"
#include "TemporaryFolder.h"

#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

using namespace vorn::testing;

namespace {

LibraryPatch entry(std::string name, std::optional<std::int64_t> slot = std::nullopt,
                   std::optional<Bytes> ext = std::nullopt, Bytes data = initPatch()) {
    return LibraryPatch{"id", std::move(name), std::move(data), slot, std::move(ext)};
}

Bytes named(const std::string& name) {
    return MatrixProtocol::patchWithName(initPatch(), name);
}

// The flag picks the message form: true addresses the edit buffer, false is a program dump, here
// with number 0. Both are 275 bytes long.
Bytes dump(const Bytes& patch, bool editBuffer = true) {
    return MatrixProtocol::patchDumpMessageNumberToEditBuffer(patch, 0, editBuffer);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An extension message is eight bytes: a fixed start, the two extension bytes at positions 5 and 6
// (here 0x40 and 0x01), and the closing 0xF7.
const Bytes kExtension{0xF0, 0x7D, 'Q', 'K', 0x10, 0x40, 0x01, 0xF7};

} // namespace

TEST(SysexFiles, NamesExportedFiles) {
    struct Case {
        LibraryPatch entry;
        const char* name;
    };
    // Slots are padded to three digits, so 12 gives "012" while 1105 keeps its four. Slash, colon
    // and NUL turn into dashes, spaces stay, and an empty name becomes "Patch". The NUL case
    // passes its length of 3, because a plain literal would end at the "a".
    for (const Case& c :
         {Case{entry("A/B:C", 12), "012 A-B-C.syx"}, Case{entry("", std::nullopt), "Patch.syx"},
          Case{entry("BRASS", 7), "007 BRASS.syx"}, Case{entry(" Pad ", std::nullopt), " Pad .syx"},
          Case{entry(std::string("a\0b", 3)), "a-b.syx"}, Case{entry("..", std::nullopt), "...syx"},
          Case{entry("X", 1105), "1105 X.syx"}})
        EXPECT_EQ(PatchLibrary::fileName(c.entry), c.name);
}

TEST(SysexFiles, ASinglePatchFileIsTheEditBufferDumpAndTheExtensionMessage) {
    const auto plain = PatchLibrary::fileData(entry("X"));
    EXPECT_EQ(plain.size(), 275u);
    EXPECT_EQ(plain, dump(initPatch()));
    const auto zero = PatchLibrary::fileData(entry("X", std::nullopt, Bytes{0, 0}));
    ASSERT_EQ(zero.size(), 283u) << "zero extension bytes are written too";
    EXPECT_EQ((Bytes(zero.end() - 8, zero.end())), (Bytes{0xF0, 0x7D, 'Q', 'K', 0x10, 0, 0, 0xF7}));
    // The extension bytes lose their top bit, as MIDI data bytes must stay below 0x80: 0xC0
    // becomes 0x40 and 0x81 becomes 0x01, which are the bytes of kExtension.
    const auto masked = PatchLibrary::fileData(entry("X", std::nullopt, Bytes{0xC0, 0x81}));
    EXPECT_EQ((Bytes(masked.end() - 8, masked.end())), kExtension);
    // One extension byte is not enough for a message, so the file is the dump alone.
    EXPECT_EQ(PatchLibrary::fileData(entry("X", std::nullopt, Bytes{0x40})).size(), 275u);
}

TEST(SysexFiles, ABankNumbersItsDumpsModuloAHundred) {
    // Each entry carries extension bytes so that the size check below proves a bank leaves them
    // out.
    std::vector<LibraryPatch> entries(150, entry("X", std::nullopt, Bytes{0x40, 1}));
    const auto bank = PatchLibrary::bankData(entries);
    ASSERT_EQ(bank.size(), 150u * 275u) << "no extension messages";
    for (std::size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(bank[i * 275 + 3], 0x01) << "program dump";
        // The number starts again after 99: entry 100 gets 0 and entry 149 gets 49.
        EXPECT_EQ(bank[i * 275 + 4], i % 100);
    }
    EXPECT_TRUE(PatchLibrary::bankData({}).empty());
}

TEST(SysexFiles, WritesNewFilesAndTakesTheNextNumberForATakenName) {
    TemporaryFolder folder;
    writeText(folder / "NAME.syx", "old");
    writeText(folder / "NAME 2.syx", "old 2");
    // The link points at nothing, so a check that follows links would call the name free, and
    // writing through it would create "outside". The name has to count as taken.
    std::filesystem::create_symlink(folder / "outside", folder / "LINK.syx");
    const auto written = PatchLibrary::writeFiles(
        {entry("NAME"), entry("NAME"), entry("LINK"), entry("BRASS", 7)}, folder.path());
    std::vector<std::string> names;
    for (const auto& p : written)
        names.push_back(p.filename());
    // The first NAME finds the plain name and 2 in use and takes 3; the second then finds 3 in use
    // as well. The paths come back in the order of the entries.
    EXPECT_EQ(names, (std::vector<std::string>{"NAME 3.syx", "NAME 4.syx", "LINK 2.syx",
                                               "007 BRASS.syx"}));
    EXPECT_EQ(fileText(folder / "NAME.syx"), "old");
    EXPECT_FALSE(std::filesystem::exists(folder / "outside")) << "no link followed";
    EXPECT_EQ(fileText(folder / "007 BRASS.syx")->size(), 275u);
    // A folder that does not exist gives an empty list of written files.
    EXPECT_TRUE(PatchLibrary::writeFiles({entry("X")}, folder / "missing").empty());
}

TEST(SysexFiles, FindsDumpsAndTheirExtensionMessagesAnywhereInAFile) {
    const Bytes a = named("A"), b = named("B");
    Bytes badChecksum = dump(a);
    // Copied before the bit is flipped, so this dump lacks its last byte and has no other fault.
    const Bytes cut(badChecksum.begin(), badChecksum.end() - 1);
    // Byte 273 is the checksum, just before the closing byte. One flipped bit there leaves the
    // rest of the dump valid.
    badChecksum[273] ^= 1;
    struct Case {
        const char* what;
        Bytes file;
        std::vector<PatchLibrary::ImportedPatch> patches;
    };
    // Both dump forms count. A new 0xF0 inside an unfinished message starts a fresh one. An
    // extension belongs to the dump right before it: ahead of the first dump it is ignored, after
    // two it goes to the second, and when two follow each other the first one wins.
    const std::vector<Case> cases{
        {"bare", concat({dump(a), dump(b, false)}), {{a, std::nullopt}, {b, std::nullopt}}},
        {"junk around",
         concat({{0x01, 0xF7, 0x42}, dump(a), {0x00, 0x7F}, dump(b), {0x13, 0xF0, 0x01}}),
         {{a, std::nullopt}, {b, std::nullopt}}},
        {"F0 F0", concat({{0xF0, 0x12}, dump(a)}), {{a, std::nullopt}}},
        {"extension first", concat({kExtension, dump(a)}), {{a, std::nullopt}}},
        {"extension after two",
         concat({dump(a), dump(b), kExtension, {0xF0, 0x7D, 'Q', 'K', 0x10, 1, 1, 0xF7}}),
         {{a, std::nullopt}, {b, Bytes{0x40, 0x01}}}},
        {"bad checksum", concat({badChecksum, dump(b)}), {{b, std::nullopt}}},
        {"cut short", cut, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatchLibrary::patchesInSysex(c.file), c.patches) << c.what;
}

TEST(SysexFiles, NamesImportsAfterThePatchesOrTheFile) {
    auto names = [](std::vector<std::string> patchNames, const std::string& base = "bank") {
        std::vector<Bytes> patches;
        for (const auto& n : patchNames)
            patches.push_back(named(n));
        return PatchLibrary::importNames(patches, base);
    };
    // One repeated name among different ones is accepted. Only when several patches all share a
    // name, as in the next case, are they numbered after the file.
    EXPECT_EQ(names({"A", "A", "B"}), (std::vector<std::string>{"A", "A", "B"}));
    EXPECT_EQ(names({"PAD", "PAD"}), (std::vector<std::string>{"bank 01", "bank 02"}));
    // A patch without a usable name takes the file's name, with no number because it is alone.
    EXPECT_EQ(names({" @ @"}, "solo"), std::vector<std::string>{"solo"});
    EXPECT_EQ(names({" BRASS  "}), std::vector<std::string>{"BRASS"});
    EXPECT_TRUE(names({}).empty());
    for (const char* odd : {"@@@@", "-- --", "BNK 1: 5", ""}) {
        std::vector<std::string> hundred;
        for (int i = 0; i < 100; ++i)
            hundred.push_back(std::string(1, 'P').append(std::to_string(i)));
        // The other 99 names are distinct and usable, so this one alone makes the whole bank take
        // numbered names. With 100 patches the numbers have three digits; the bank of 32 below has
        // two.
        hundred[41] = odd;
        const auto result = names(hundred);
        ASSERT_EQ(result.size(), 100u);
        EXPECT_EQ(result.front(), "bank 001") << odd;
        EXPECT_EQ(result.back(), "bank 100") << odd;
    }
    std::vector<std::string> thirtyTwo(32, "SAME");
    const auto bank = names(thirtyTwo);
    EXPECT_EQ(bank.front(), "bank 01");
    EXPECT_EQ(bank.back(), "bank 32");
}

// Gives each test a library of its own in a subfolder, apart from the files that put writes. The
// folder is declared before the library, so it is destroyed after it.
class SysexImportTest : public ::testing::Test {
protected:
    void SetUp() override { library = PatchLibrary::make(folder / "Vorn"); }
    void TearDown() override {
        // Path overrides are process-wide, so the values saved at construction go back for later
        // tests. Running the queue here lets pending work finish while the library and its folder
        // still exist.
        foundation::Paths::setOverridesForTesting(paths);
        foundation::MainQueue::shared().runUntilIdle();
    }
    std::filesystem::path put(const std::string& name, const Bytes& bytes) {
        const auto file = folder / name;
        EXPECT_FALSE(foundation::writeFileAtomically(file, bytes));
        return file;
    }
    TemporaryFolder folder;
    std::shared_ptr<PatchLibrary> library;
    const foundation::Paths::Overrides paths = foundation::Paths::overridesForTesting();
};

// Counts the files moved into place under one name in a folder: each
// atomic write of that file is one.
class WriteCounter {
public:
    WriteCounter(const std::filesystem::path& file)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
        EXPECT_GE(fd_, 0);
        // The watch is on the folder because a rename puts a new file under the name, and a watch
        // on the old file would not follow it. The folder must exist by now. IN_CLOSE_WRITE also
        // catches a file written in place.
        EXPECT_GE(inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE),
                  0);
    }
    ~WriteCounter() { ::close(fd_); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    // The writes since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // The descriptor does not block, so a failed read here normally means that no events
            // are left.
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                // The fixed part is copied out; the name follows it in the buffer, padded with
                // NULs to event.len bytes. Events about the folder itself have a length of 0 and
                // no name.
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof(inotify_event);
                if (event.len > 0 && name_ == name) ++count;
                // The step includes the padding: a 16-byte header and "Library.json" padded to 16
                // bytes move it on by 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
    }

private:
    int fd_;
    std::string name_;
};

TEST_F(SysexImportTest, ImportsEveryPatchWithNewIdsAndSavesOnce) {
    const auto file =
        put("strings.syx", concat({dump(named("VIOLA")), kExtension, dump(named("CELLO"))}));
    WriteCounter writes(library->fileURL());
    // The result counts patches, not files: two from the first file and none from the missing or
    // the empty one. The empty file is not an error, as the check on lastImportErrors shows.
    EXPECT_EQ(library->importFiles({file, folder / "missing.syx", put("empty.syx", {})}), 2);
    EXPECT_EQ(writes.take(), 1);
    ASSERT_EQ(library->patches->size(), 2u);
    EXPECT_EQ(library->patches->at(0).name, "VIOLA");
    EXPECT_EQ(library->patches->at(0).ext, (Bytes{0x40, 0x01}));
    EXPECT_EQ(library->patches->at(1).slot, std::nullopt);
    EXPECT_TRUE(library->lastSave().written);
    EXPECT_EQ(LibraryFile::decode(bytesOf(*fileText(library->fileURL())))->size(), 2u);
    EXPECT_EQ(library->lastImportErrors().size(), 1u) << "the missing file";

    EXPECT_EQ(library->importFiles({file}), 2) << "twice adds twice";
    EXPECT_EQ(writes.take(), 1);
    ASSERT_EQ(library->patches->size(), 4u);
    EXPECT_NE(library->patches->at(0).id, library->patches->at(2).id);
}

TEST_F(SysexImportTest, RefusesAFileOverOneMegabyteWithAClearError) {
    Bytes big = dump(named("BIG"));
    // One byte over the limit of 1,048,576. The file still starts with a valid dump, so its size
    // is the only reason to refuse it.
    big.resize((1u << 20) + 1, 0);
    EXPECT_EQ(library->importFiles({put("huge.syx", big)}), 0);
    ASSERT_EQ(library->lastImportErrors().size(), 1u);
    EXPECT_NE(library->lastImportErrors()[0].find("huge.syx is larger than 1 MB"),
              std::string::npos);
    EXPECT_FALSE(library->lastSave().written) << "nothing added, nothing saved";
}

TEST_F(SysexImportTest, DroppedFilesAreImportedInFileNameOrder) {
    // With no usable name in the patch, each import is named after its file, which makes the order
    // of import visible in the list.
    const Bytes unnamed = named("@@@@@@@@");
    foundation::DroppedItems items;
    for (const char* name : {"10.syx", "9.syx", "a.syx"})
        items.push_back(
            std::make_shared<foundation::DroppedItemProvider>(put(name, dump(unnamed))));
    // An item without a file adds nothing and is left out of the file count: four items, three
    // files.
    items.push_back(std::make_shared<foundation::DroppedItemProvider>(std::nullopt));
    std::optional<std::pair<std::int64_t, std::int64_t>> result;
    library->importDropped(
        items, [&](std::int64_t added, std::int64_t files) { result.emplace(added, files); });
    // The answer comes through the main queue, so the test has to run the queue until it is there.
    ASSERT_TRUE(pumpMainQueueUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, (std::pair<std::int64_t, std::int64_t>{3, 3}));
    std::vector<std::string> names;
    for (const auto& p : library->patches.get())
        names.push_back(p.name);
    // Numbers in names compare by value; plain text order would put "10" before "9".
    EXPECT_EQ(names, (std::vector<std::string>{"9", "10", "a"}));
}

TEST_F(SysexImportTest, ADragFileLandsInAFreshTemporaryFolder) {
    foundation::Paths::setOverridesForTesting(
        {.home = folder.path(), .config = std::nullopt, .temporary = folder / "tmp"});
    const auto first = PatchLibrary::dragFile(entry("BRASS", 7));
    const auto second = PatchLibrary::dragFile(entry("BRASS", 7));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "007 BRASS.syx");
    // The path has the form tmp/drag-.../007 BRASS.syx. Each drag gets its own folder, so the
    // second file keeps the same name without a number added.
    EXPECT_EQ(first->parent_path().parent_path(), folder / "tmp");
    EXPECT_EQ(first->parent_path().filename().string().rfind("drag-", 0), 0u);
    EXPECT_NE(first->parent_path(), second->parent_path());
    EXPECT_EQ(library->patchesInSysex(bytesOf(*fileText(*first))).size(), 1u);
}
