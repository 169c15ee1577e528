#include "automation/ScriptSnapshotPathPolicy.h"

#include <cerrno>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

using platform::FileSystem;

// The extension of the last component, lower-cased; a name that only starts with a dot has none.
std::string lowercasedExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return platform::lowercased(name.substr(dot + 1));
}

std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// The folder with every link of its existing part resolved, then cleaned of "." and "..".
std::string resolvedFolder(const std::string& folder) {
    auto resolved = FileSystem::current()->resolvingSymbolicLinks(folder);
    return FileSystem::standardizePath(resolved ? *resolved : folder);
}

bool isInside(const std::string& path, const std::string& root) {
    if (path == root) {
        return true;
    }
    const std::string prefix = root == "/" ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string ScriptSnapshotPathPolicy::ValidationError::description() const {
    switch (kind_) {
        case Case::outsideAllowedRoots:
            return "Snapshot path must be under one of: " + allowedRoots_ + ".";
        case Case::empty:
            return "Expected a filesystem path string.";
        case Case::unsupportedExtension:
            return "Snapshot path must end in .png.";
        case Case::invalidExistingTarget:
            return "Snapshot target must not be a directory or symlink.";
    }
    return {};
}

std::string ScriptSnapshotPathPolicy::description(const Failure& failure) {
    if (const auto* refusal = std::get_if<ValidationError>(&failure)) {
        return refusal->description();
    }
    return std::get<platform::Error>(failure).description();
}

platform::Result<void> ScriptSnapshotPathPolicy::write(const std::string& target,
                                                       std::string_view bytes) {
    // Checked again before anything is made: what the path names may have changed since.
    auto recheck = validate(target);
    if (!recheck)
        return tl::unexpected(
            platform::makeError("ScriptSnapshotPathPolicy", 1, description(recheck.error())));
    if (*recheck != target)
        return tl::unexpected(
            platform::makeError("ScriptSnapshotPathPolicy", 2, "The snapshot path changed."));
    // Written below the root the check found, from the root down, never through a link: a folder
    // swapped for a link since the check stops the write before anything is made where it points.
    const std::string parent = resolvedFolder(parentFolder(target));
    const std::string name = target.substr(target.rfind('/') + 1);
    for (const auto& root : allowedRoots()) {
        const std::string resolvedRoot = resolvedFolder(root);
        if (!isInside(parent, resolvedRoot))
            continue;
        // The root is one of the program's own folders (what lies above it is the person's):
        // made when missing, as the first snapshot into ~/Desktop/Screenshots needs.
        if (!FileSystem::current()->fileExists(resolvedRoot))
            if (auto made = FileSystem::current()->createDirectory(resolvedRoot); !made)
                return tl::unexpected(made.error());
        const std::string below =
            parent == resolvedRoot ? "" : parent.substr(resolvedRoot.size() + 1) + "/";
        auto written = FileSystem::current()->writeFileBeneath(resolvedRoot, below + name, bytes);
        if (!written && (written.error().code == ELOOP || written.error().code == ENOTDIR))
            return tl::unexpected(
                platform::makeError("ScriptSnapshotPathPolicy", 1,
                                    ValidationError::invalidExistingTarget().description()));
        return written;
    }
    return tl::unexpected(
        platform::makeError("ScriptSnapshotPathPolicy", 2, "The snapshot path changed."));
}

std::vector<std::string> ScriptSnapshotPathPolicy::allowedRoots() {
    const auto context = platform::ProcessContext::current();
    return {context->temporaryDirectory, context->home + "/Desktop/Screenshots",
            context->home + "/Library/Caches/com.tovelin.app",
            context->home + "/" + developerOutputFolder};
}

tl::expected<std::string, ScriptSnapshotPathPolicy::Failure> ScriptSnapshotPathPolicy::validate(
    std::string_view text) {
    const std::string trimmed = platform::trimmed(text);
    if (trimmed.empty()) {
        return tl::unexpected(Failure(ValidationError::empty()));
    }
    if (lowercasedExtension(trimmed) != "png") {
        return tl::unexpected(Failure(ValidationError::unsupportedExtension()));
    }

    // "~" and "~/…" are the home folder (standardizing expands them); anything else that does not
    // start at the root is relative to the working folder.
    std::string expanded = trimmed;
    const bool home = expanded == "~" || expanded.rfind("~/", 0) == 0;
    if (expanded.front() != '/' && !home) {
        expanded = platform::ProcessContext::current()->currentDirectory + "/" + expanded;
    }
    const std::string target = FileSystem::standardizePath(expanded);

    auto fileSystem = FileSystem::current();
    if (auto attributes = fileSystem->attributesOfItem(target)) {
        if (attributes->type == platform::FileType::symbolicLink ||
            attributes->type == platform::FileType::directory) {
            return tl::unexpected(Failure(ValidationError::invalidExistingTarget()));
        }
    } else if (attributes.error().code != ENOENT) {
        return tl::unexpected(Failure(attributes.error()));
    }

    const std::string parent = resolvedFolder(parentFolder(target));
    std::string joinedRoots;
    for (const auto& root : allowedRoots()) {
        const std::string resolvedRoot = resolvedFolder(root);
        if (isInside(parent, resolvedRoot)) {
            return target;
        }
        joinedRoots += (joinedRoots.empty() ? "" : ", ") + resolvedRoot;
    }
    return tl::unexpected(Failure(ValidationError::outsideAllowedRoots(joinedRoots)));
}

}  // namespace tovelin
