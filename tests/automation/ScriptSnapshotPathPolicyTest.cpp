#include "automation/ScriptSnapshotPathPolicy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin {
namespace {

using platform::FileSystem;
using Case = ScriptSnapshotPathPolicy::ValidationError::Case;

class ScriptSnapshotPathPolicyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = context_.context().home;
        for (const auto& root : ScriptSnapshotPathPolicy::allowedRoots()) {
            ASSERT_TRUE(FileSystem::current()->createDirectory(root));
        }
        ASSERT_TRUE(FileSystem::current()->createDirectory(home_ + "/Desktop/Other"));
    }

    // The refusal's case, or nullopt when the path was accepted.
    std::optional<Case> refusal(const std::string& path) {
        auto result = ScriptSnapshotPathPolicy::validate(path);
        if (result) {
            return std::nullopt;
        }
        const auto* error = std::get_if<ScriptSnapshotPathPolicy::ValidationError>(&result.error());
        EXPECT_NE(error, nullptr) << ScriptSnapshotPathPolicy::description(result.error());
        return error != nullptr ? std::optional(error->kind()) : std::nullopt;
    }

    void link(const std::string& from, const std::string& to) {
        ASSERT_EQ(::symlink(to.c_str(), from.c_str()), 0);
    }

    platform::TemporaryProcessContext context_;
    std::string home_;
};

TEST_F(ScriptSnapshotPathPolicyTest, AcceptsPngFilesBelowTheRootsOnly) {
    struct Row {
        std::string path;
        std::optional<Case> refusal;
    };
    const std::string shots = home_ + "/Desktop/Screenshots";
    const Row rows[] = {
        {"~/Desktop/Screenshots/a.png", std::nullopt},
        {"  ~/Desktop/Screenshots/deeper/new/b.PNG \n", std::nullopt},
        {home_ + "/Library/Caches/com.tovelin.app/c.png", std::nullopt},
        {context_.context().temporaryDirectory + "/d.png", std::nullopt},
        {home_ + "/" + ScriptSnapshotPathPolicy::developerOutputFolder + "/e.png", std::nullopt},
        {"~/Desktop/f.png", Case::outsideAllowedRoots},
        {shots + "/../Other/g.png", Case::outsideAllowedRoots},
        {shots + "x/h.png", Case::outsideAllowedRoots},
        {"/etc/i.png", Case::outsideAllowedRoots},
        {"relative.png", Case::outsideAllowedRoots},
        {"", Case::empty},
        {" \t\n", Case::empty},
        {shots + "/j.jpg", Case::unsupportedExtension},
        {shots + "/png", Case::unsupportedExtension},
        {shots + "/.png", Case::unsupportedExtension},
        {"/etc/k.txt", Case::unsupportedExtension},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(refusal(row.path), row.refusal);
    }
    EXPECT_EQ(*ScriptSnapshotPathPolicy::validate(" ~/Desktop/Screenshots/./x/../a.png "),
              shots + "/a.png");
}

TEST_F(ScriptSnapshotPathPolicyTest, ResolvesLinksInTheParentButNeverWritesThroughOne) {
    const std::string shots = home_ + "/Desktop/Screenshots";
    // A parent that is a link into a root is accepted; the written path keeps the link.
    link(home_ + "/into", shots);
    EXPECT_EQ(*ScriptSnapshotPathPolicy::validate(home_ + "/into/a.png"), home_ + "/into/a.png");
    // A link inside a root pointing out of it is refused.
    link(shots + "/out", home_ + "/Desktop/Other");
    EXPECT_EQ(refusal(shots + "/out/b.png"), Case::outsideAllowedRoots);

    // Existing targets: a folder and a link (dangling too) are refused; a file is overwritten.
    ASSERT_TRUE(FileSystem::current()->createDirectory(shots + "/folder.png"));
    EXPECT_EQ(refusal(shots + "/folder.png"), Case::invalidExistingTarget);
    link(shots + "/dangling.png", home_ + "/nowhere.png");
    EXPECT_EQ(refusal(shots + "/dangling.png"), Case::invalidExistingTarget);
    ASSERT_TRUE(FileSystem::current()->writeFile(shots + "/old.png", "x"));
    EXPECT_TRUE(ScriptSnapshotPathPolicy::validate(shots + "/old.png"));
}

TEST_F(ScriptSnapshotPathPolicyTest, TextsNameTheResolvedRootsAndFileSystemErrors) {
    auto refused = ScriptSnapshotPathPolicy::validate("~/Desktop/a.png");
    ASSERT_FALSE(refused);
    std::string roots;
    for (const auto& root : ScriptSnapshotPathPolicy::allowedRoots()) {
        roots += (roots.empty() ? "" : ", ") + *FileSystem::current()->resolvingSymbolicLinks(root);
    }
    EXPECT_EQ(ScriptSnapshotPathPolicy::description(refused.error()),
              "Snapshot path must be under one of: " + roots + ".");
    EXPECT_EQ(ScriptSnapshotPathPolicy::ValidationError::invalidExistingTarget().description(),
              "Snapshot target must not be a directory or symlink.");
    EXPECT_EQ(ScriptSnapshotPathPolicy::ValidationError::unsupportedExtension().description(),
              "Snapshot path must end in .png.");
    EXPECT_EQ(ScriptSnapshotPathPolicy::ValidationError::empty().description(),
              "Expected a filesystem path string.");

    // An item whose attributes cannot be read fails with the file system's own error.
    const std::string path = home_ + "/Desktop/Screenshots/locked.png";
    FileSystem::current()->injectFault(path, platform::FileOperation::stat, EACCES);
    auto failed = ScriptSnapshotPathPolicy::validate(path);
    FileSystem::current()->clearFaults();
    ASSERT_FALSE(failed);
    ASSERT_TRUE(std::holds_alternative<platform::Error>(failed.error()));
    EXPECT_EQ(std::get<platform::Error>(failed.error()).code, EACCES);
}

// A path checked below a root, then a part of it swapped for a link to a folder outside the roots
// before the write: the write is refused and makes nothing where the link points. Untouched, the
// same kind of path gets its missing folders and its file, and no temporary file stays behind.
TEST_F(ScriptSnapshotPathPolicyTest, AWriteNeverGoesThroughALinkPutInTheWayAfterTheCheck) {
    const std::string shots = home_ + "/Desktop/Screenshots";
    const std::string outside = home_ + "/Desktop/Other";
    auto files = FileSystem::current();
    struct Row {
        const char* name;
        std::string target;
        /// What becomes a link to `outside` once the path was checked ("" for nothing).
        std::string swapped;
    };
    ASSERT_TRUE(files->createDirectory(shots + "/made/deeper"));
    const Row rows[] = {
        {"a missing folder on the way", shots + "/sub/deeper/a.png", shots + "/sub"},
        {"the file's own folder", shots + "/made/deeper/b.png", shots + "/made/deeper"},
        {"the file's name", shots + "/c.png", shots + "/c.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ScriptSnapshotPathPolicy::validate(row.target));
        if (files->fileExists(row.swapped)) {
            ASSERT_TRUE(files->removeItem(row.swapped));
        }
        link(row.swapped, outside);
        EXPECT_FALSE(ScriptSnapshotPathPolicy::write(row.target, "png"));
        EXPECT_EQ(*files->contentsOfDirectory(outside), std::vector<std::string>{});
        ASSERT_TRUE(files->removeItem(row.swapped));
    }
    const std::string fresh = shots + "/new/folders/shot.png";
    ASSERT_TRUE(ScriptSnapshotPathPolicy::validate(fresh));
    ASSERT_TRUE(ScriptSnapshotPathPolicy::write(fresh, "png"));
    EXPECT_EQ(*files->readFile(fresh), "png");
    EXPECT_EQ(*files->contentsOfDirectory(shots + "/new/folders"),
              std::vector<std::string>{"shot.png"});
    // Through a link into a root the path still writes: the link is the user's own, checked.
    link(home_ + "/into", shots);
    ASSERT_TRUE(ScriptSnapshotPathPolicy::write(home_ + "/into/linked.png", "png"));
    EXPECT_EQ(*files->readFile(shots + "/linked.png"), "png");
}

}  // namespace
}  // namespace tovelin
