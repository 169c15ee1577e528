/*
 * Exercises FileSystem against real files in a temporary home, using injected faults to reach
 * errors a test can't easily provoke. A fault pairs a path prefix with an operation and an errno;
 * a call it matches fails with that code, and the tests then look at what is left on disk. The
 * call log shows which steps an operation took. Faults stay until cleared or used up, so tests
 * clear them before a new case or before reading the results back.
 */
#include "platform/foundation/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>

#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform {
namespace {

// context_ is declared first and so destroyed last: the temporary home outlives the FileSystem
// that works in it.
class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs_ = std::make_shared<FileSystem>();
        // install returns the instance it replaces; TearDown puts that one back, so a FileSystem
        // carrying faults from one test doesn't stay installed for the next.
        previous_ = FileSystem::install(fs_);
        home_ = context_.context().home;
        ASSERT_TRUE(fs_->writeFile(home_ + "/settings.json", "old contents"));
    }
    void TearDown() override { FileSystem::install(previous_); }

    // A failed listing comes back as an empty list, so a comparison with expected names fails in
    // the ordinary way instead of dereferencing an error.
    std::vector<std::string> namesIn(const std::string& folder) {
        auto names = fs_->contentsOfDirectory(folder);
        return names ? *names : std::vector<std::string>{};
    }

    TemporaryProcessContext context_;
    std::shared_ptr<FileSystem> fs_;
    std::shared_ptr<FileSystem> previous_;
    std::string home_;
};

TEST_F(FileSystemTest, AtomicWriteFailureLeavesTheOldFileIntact) {
    for (int code : {EACCES, ENOSPC, EIO}) {
        SCOPED_TRACE(code);
        fs_->clearFaults();
        // The fault is set on the folder, so by prefix it covers settings.json and anything
        // written beside it. It is limited to writes, which leaves the read and the listing below
        // free to check the result.
        fs_->injectFault(home_, FileOperation::write, code);
        auto written = fs_->writeFile(home_ + "/settings.json", std::string(4096, 'n'));
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().code, code);
        EXPECT_EQ(written.error().domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(*fs_->readFile(home_ + "/settings.json"), "old contents");
        // No temporary file is left next to it.
        EXPECT_EQ(namesIn(home_), std::vector<std::string>{"settings.json"});
    }
    fs_->clearFaults();
    ASSERT_TRUE(fs_->writeFile(home_ + "/settings.json", "new"));
    EXPECT_EQ(*fs_->readFile(home_ + "/settings.json"), "new");
    EXPECT_EQ(namesIn(home_), std::vector<std::string>{"settings.json"});
}

TEST_F(FileSystemTest, PlainWriteFailureLosesWhatAnAtomicOneKeeps) {
    // The failing write gets half way: five of the ten bytes land, and the previous text is
    // already gone. This is the loss the atomic write avoids.
    fs_->injectFault(home_ + "/settings.json", FileOperation::write, ENOSPC);
    auto written =
        fs_->writeFile(home_ + "/settings.json", "0123456789", WriteOptions{.atomically = false});
    ASSERT_FALSE(written);
    EXPECT_EQ(*fs_->readFile(home_ + "/settings.json"), "01234");
}

TEST_F(FileSystemTest, EachOperationFailsWithTheInjectedErrno) {
    ASSERT_TRUE(fs_->createDirectory(home_ + "/Folder"));
    struct Row {
        FileOperation operation;
        int code;
        std::function<std::optional<Error>()> call;
    };
    const std::string file = home_ + "/settings.json";
    // Takes any result type and keeps just its error, so calls with different return types fit the
    // one signature in Row. The row lambdas hold references to this and to file, so both must
    // outlive rows.
    auto errorOf = [](auto result) -> std::optional<Error> {
        return result ? std::nullopt : std::optional<Error>(result.error());
    };
    std::vector<Row> rows = {
        {FileOperation::read, EACCES, [&] { return errorOf(fs_->readFile(file)); }},
        {FileOperation::read, EIO, [&] { return errorOf(fs_->readFile(file)); }},
        {FileOperation::createDirectory, EACCES,
         [&] { return errorOf(fs_->createDirectory(home_ + "/New/Deep")); }},
        {FileOperation::list, EIO, [&] { return errorOf(fs_->contentsOfDirectory(home_)); }},
        {FileOperation::remove, EACCES, [&] { return errorOf(fs_->removeItem(file)); }},
        {FileOperation::copy, ENOSPC,
         [&] { return errorOf(fs_->copyItem(file, home_ + "/copy.json")); }},
        {FileOperation::move, EACCES,
         [&] { return errorOf(fs_->moveItem(file, home_ + "/moved.json")); }},
        {FileOperation::trash, EACCES, [&] { return errorOf(fs_->trashItem(file)); }},
        {FileOperation::stat, EIO, [&] { return errorOf(fs_->attributesOfItem(file)); }},
        {FileOperation::readLink, EACCES,
         [&] { return errorOf(fs_->resolvingSymbolicLinks(file)); }},
        {FileOperation::openForAppend, EACCES, [&] { return errorOf(fs_->openForAppend(file)); }},
        {FileOperation::setPermissions, EACCES,
         [&] { return errorOf(fs_->setPermissions(file, 0600)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(operationName(row.operation));
        fs_->clearFaults();
        // Every path in the rows starts with home_, so one prefix serves them all; the operation
        // decides which call fails.
        fs_->injectFault(home_, row.operation, row.code);
        auto error = row.call();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, row.code);
        EXPECT_NE(error->message.find(home_), std::string::npos);
        // Everything is where it was.
        fs_->clearFaults();
        EXPECT_EQ(*fs_->readFile(file), "old contents");
        // The comparison is ordered, and it also shows that no failed call left something behind:
        // no New, copy.json or moved.json.
        EXPECT_EQ(namesIn(home_), (std::vector<std::string>{"Folder", "settings.json"}));
    }
}

TEST_F(FileSystemTest, FaultsMatchByPrefixAndOperationAndCanBeCounted) {
    // The last field is how many times the fault fires. It can be set before the folder exists,
    // and creating the folder and writing the file don't trigger it because it matches reads
    // alone.
    fs_->injectFault(FileFault{home_ + "/Folder", FileOperation::read, EIO, 1});
    ASSERT_TRUE(fs_->createDirectory(home_ + "/Folder"));
    ASSERT_TRUE(fs_->writeFile(home_ + "/Folder/a", "a"));
    EXPECT_TRUE(fs_->readFile(home_ + "/settings.json"));  // other prefix
    // The read of settings.json above did not use up the single count, as its path doesn't match;
    // this one does, so the next read succeeds.
    EXPECT_EQ(fs_->readFile(home_ + "/Folder/a").error().code, EIO);
    EXPECT_EQ(*fs_->readFile(home_ + "/Folder/a"), "a");  // used up

    fs_->injectFault(home_ + "/Folder", std::nullopt, EACCES);  // every operation
    // The file is there, yet fileExists answers false: it has no error to return, so a fault shows
    // as absence.
    EXPECT_FALSE(fs_->fileExists(home_ + "/Folder/a"));
    EXPECT_EQ(fs_->writeFile(home_ + "/Folder/b", "b").error().code, EACCES);
}

TEST_F(FileSystemTest, CallLogRecordsOperationAndPath) {
    // Drops the write made by SetUp, which would otherwise be the first entry.
    fs_->clearCallLog();
    const std::string file = home_ + "/settings.json";
    (void)fs_->readFile(file);
    (void)fs_->copyItem(file, home_ + "/copy.json");
    (void)fs_->removeItem(home_ + "/missing");
    // A copy is one entry holding both paths, and the removal is logged although its path doesn't
    // exist.
    EXPECT_EQ(fs_->callLog(), (std::vector<FileCall>{
                                  {FileOperation::read, file, ""},
                                  {FileOperation::copy, file, home_ + "/copy.json"},
                                  {FileOperation::remove, home_ + "/missing", ""},
                              }));

    // Bounded: the oldest calls make way, so a long run does not keep every call it made.
    for (std::size_t i = 0; i < FileSystem::kCallLogCapacity; ++i)
        (void)fs_->fileExists(home_ + "/probe");
    // The loop made exactly as many calls as the log holds, so the three entries from before must
    // have been pushed out: the front is a probe, not the read of settings.json.
    auto log = fs_->callLog();
    ASSERT_EQ(log.size(), FileSystem::kCallLogCapacity);
    EXPECT_EQ(log.front().path, home_ + "/probe");
    EXPECT_EQ(log.back().path, home_ + "/probe");
}

TEST_F(FileSystemTest, MoveAcrossDevicesCopiesThenRemoves) {
    ASSERT_TRUE(fs_->createDirectory(home_ + "/Tree/Sub"));
    ASSERT_TRUE(fs_->writeFile(home_ + "/Tree/Sub/x", "x"));
    const std::string target = context_.context().desktopRoot + "/Tree";
    // EXDEV is what a rename reports when source and target lie on different devices. Injecting it
    // on the move alone leaves the copy and the removal of the fallback working.
    fs_->injectFault(home_ + "/Tree", FileOperation::move, EXDEV);
    fs_->clearCallLog();
    ASSERT_TRUE(fs_->moveItem(home_ + "/Tree", target));
    EXPECT_EQ(*fs_->readFile(target + "/Sub/x"), "x");
    EXPECT_FALSE(fs_->fileExists(home_ + "/Tree"));
    auto log = fs_->callLog();
    // The copy must come before the removal, or a failure between them would lose the tree. The
    // log may hold more than these steps, hence the lower bound.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1].operation, FileOperation::copy);
    EXPECT_EQ(log[2].operation, FileOperation::remove);
}

TEST_F(FileSystemTest, MoveAcrossDevicesWhoseRemovalFailsKeepsOnlyTheSource) {
    ASSERT_TRUE(fs_->writeFile(home_ + "/icon.png", "png"));
    const std::string target = context_.context().desktopRoot + "/icon.png";
    fs_->injectFault(home_ + "/icon.png", FileOperation::move, EXDEV);
    // This fault names the source path only, so the copy already made at the target can still be
    // taken away again. The caller sees EACCES from the removal, not the EXDEV that started the
    // fallback.
    fs_->injectFault(home_ + "/icon.png", FileOperation::remove, EACCES);
    auto moved = fs_->moveItem(home_ + "/icon.png", target);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, EACCES);
    fs_->clearFaults();
    EXPECT_EQ(*fs_->readFile(home_ + "/icon.png"), "png");
    EXPECT_FALSE(fs_->fileExists(target));
}

TEST_F(FileSystemTest, CopyAndMoveRefuseAnExistingTargetAndAMissingSource) {
    ASSERT_TRUE(fs_->writeFile(home_ + "/other", "other"));
    // An existing target is refused rather than overwritten, for copy and move alike; the read
    // further down confirms its contents survived.
    EXPECT_EQ(fs_->copyItem(home_ + "/settings.json", home_ + "/other").error().code, EEXIST);
    EXPECT_EQ(fs_->moveItem(home_ + "/settings.json", home_ + "/other").error().code, EEXIST);
    EXPECT_EQ(fs_->copyItem(home_ + "/gone", home_ + "/new").error().code, ENOENT);
    EXPECT_EQ(*fs_->readFile(home_ + "/other"), "other");
    EXPECT_EQ(fs_->removeItem(home_ + "/gone").error().code, ENOENT);
}

TEST_F(FileSystemTest, TrashGoesToTheDesktopTrashUnderAFreeName) {
    ASSERT_TRUE(fs_->writeFile(home_ + "/Bar.app", "1"));
    auto first = fs_->trashItem(home_ + "/Bar.app");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, context_.context().trashDirectory() + "/Bar.app");
    ASSERT_TRUE(fs_->writeFile(home_ + "/Bar.app", "2"));
    auto second = fs_->trashItem(home_ + "/Bar.app");
    ASSERT_TRUE(second);
    // The first Bar.app still occupies the name, so the second gets a number, placed before the
    // extension so that the item keeps its .app ending.
    EXPECT_EQ(*second, context_.context().trashDirectory() + "/Bar 2.app");
    EXPECT_EQ(*fs_->readFile(*second), "2");
    EXPECT_FALSE(fs_->fileExists(home_ + "/Bar.app"));
}

// A file copy appears whole with its own permissions and never replaces, or writes through,
// what stands at the target; only regular files are copied.
TEST_F(FileSystemTest, CopyFileNeverReplacesTheTarget) {
    const std::string copy = home_ + "/copy.json";
    ASSERT_TRUE(fs_->copyFile(home_ + "/settings.json", copy, 0600));
    EXPECT_EQ(*fs_->readFile(copy), "old contents");
    EXPECT_EQ(fs_->attributesOfItem(copy)->permissions, 0600u);

    const std::string outside = home_ + "/outside";
    ASSERT_TRUE(fs_->writeFile(outside, "theirs"));
    const std::string link = home_ + "/planted";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    // The link itself counts as an existing target. Had it been followed, the copy would have
    // overwritten the file outside.
    EXPECT_EQ(fs_->copyFile(home_ + "/settings.json", link).error().code, EEXIST);
    EXPECT_EQ(fs_->copyFile(home_ + "/settings.json", copy).error().code, EEXIST);
    EXPECT_EQ(*fs_->readFile(outside), "theirs");

    const std::string fifo = home_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block a plain open for reading, so a source that isn't a regular
    // file has to be turned down, here with EINVAL.
    EXPECT_EQ(fs_->copyFile(fifo, home_ + "/from-fifo").error().code, EINVAL);
    EXPECT_EQ(fs_->copyFile(home_ + "/missing", home_ + "/x").error().code, ENOENT);
    for (const std::string& name : namesIn(home_))
        EXPECT_EQ(name.find(".tovelin-"), std::string::npos) << "a temporary file left: " << name;
}

TEST_F(FileSystemTest, LinksAreDescribedNotFollowed) {
    const std::string link = home_ + "/link";
    ASSERT_EQ(::symlink((home_ + "/settings.json").c_str(), link.c_str()), 0);
    EXPECT_EQ(fs_->attributesOfItem(link)->type, FileType::symbolicLink);
    EXPECT_EQ(fs_->attributesOfItem(home_ + "/settings.json")->type, FileType::regular);
    EXPECT_EQ(*fs_->destinationOfSymbolicLink(link), home_ + "/settings.json");
    // Asking for the destination of something that isn't a link gives EINVAL, as readlink does.
    EXPECT_EQ(fs_->destinationOfSymbolicLink(home_ + "/settings.json").error().code, EINVAL);

    // Appending through a link is refused, so a planted link cannot redirect a log.
    auto opened = fs_->openForAppend(link);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, ELOOP);
    // Without options, opening for append doesn't create the file.
    EXPECT_EQ(fs_->openForAppend(home_ + "/absent").error().code, ENOENT);

    auto appendable = fs_->openForAppend(home_ + "/settings.json");
    ASSERT_TRUE(appendable);
    ASSERT_TRUE(appendable->write(" plus"));
    appendable->close();
    EXPECT_EQ(*fs_->readFile(home_ + "/settings.json"), "old contents plus");

    // Removing the link leaves its target.
    ASSERT_TRUE(fs_->removeItem(link));
    EXPECT_TRUE(fs_->fileExists(home_ + "/settings.json"));
}

// A log in a shared folder is created in the same open that appends to it, with its own
// permissions; what someone else planted there (a FIFO that would block the writer, a folder) is
// refused instead of written to.
TEST_F(FileSystemTest, AppendingCreatesInOneOpenAndRefusesAnythingButAFile) {
    const std::string log = context_.context().tmp + "/breadcrumb.log";
    AppendOptions create{.createWithPermissions = 0600};
    {
        auto created = fs_->openForAppend(log, create);
        ASSERT_TRUE(created);
        ASSERT_TRUE(created->write("one\n"));
    }
    // The same options on an existing file append to it: the first line is kept, not truncated.
    // The block above has already let go of its handle.
    ASSERT_TRUE(fs_->openForAppend(log, create)->write("two\n"));
    EXPECT_EQ(*fs_->readFile(log), "one\ntwo\n");
    auto attributes = fs_->attributesOfItem(log);
    EXPECT_EQ(attributes->permissions, 0600u);
    EXPECT_EQ(attributes->ownerIdentifier, static_cast<std::uint32_t>(::geteuid()));

    const std::string fifo = context_.context().tmp + "/fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // ENXIO is the POSIX answer to a non-blocking open for writing on a FIFO that has no reader; a
    // blocking open would wait here instead.
    EXPECT_EQ(fs_->openForAppend(fifo, create).error().code, ENXIO);
    EXPECT_EQ(fs_->openForAppend(context_.context().tmp, create).error().code, EISDIR);

    const std::string link = context_.context().tmp + "/link.log";
    ASSERT_EQ(::symlink(log.c_str(), link.c_str()), 0);
    EXPECT_EQ(fs_->openForAppend(link, create).error().code, ELOOP);
    EXPECT_EQ(*fs_->readFile(log), "one\ntwo\n");
}

TEST_F(FileSystemTest, ResolvesLinksOfTheExistingPartOnly) {
    ASSERT_TRUE(fs_->createDirectory(home_ + "/real"));
    ASSERT_EQ(::symlink((home_ + "/real").c_str(), (home_ + "/alias").c_str()), 0);
    auto resolved = fs_->resolvingSymbolicLinks(home_ + "/alias/not/yet");
    ASSERT_TRUE(resolved);
    // The temporary home may itself lie behind a link, as /var does on macOS, so the expected path
    // starts from the resolved home. The missing part, not/yet, is appended unchanged.
    auto realHome = fs_->resolvingSymbolicLinks(home_);
    EXPECT_EQ(*resolved, *realHome + "/real/not/yet");
}

TEST(FileSystemPaths, StandardizeIsLexical) {
    // Needed for the ~ row, which expands to this context's home.
    TemporaryProcessContext context;
    struct Row {
        const char* input;
        std::string expected;
    };
    // Dots are worked out on the text alone. At the root, a parent step goes nowhere, so /../x is
    // /x; in a relative path it must stay once nothing is left to cancel: in a/../../b the first
    // cancels a and the second remains, giving ../b. Only a bare ~ component expands, so ~user is
    // kept, and the root keeps its slash.
    const Row rows[] = {
        {"/a/./b/../c/", "/a/c"},
        {"/a//b///", "/a/b"},
        {"/../x", "/x"},
        {"a/../../b", "../b"},
        {"~/Library/../Desktop", context.context().home + "/Desktop"},
        {"~user", "~user"},
        {"/", "/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(FileSystem::standardizePath(row.input), row.expected);
    }
}

}  // namespace
}  // namespace tovelin::platform
