#pragma once
// Where automation may write window snapshots: a PNG file below one of four folders of the user's
// own (the temporary folder, "~/Desktop/Screenshots", "~/Library/Caches/com.tovelin.app" and the
// developer output folder), never onto a directory or a symbolic link. Every writer of a snapshot
// checks its path here before it creates a folder or writes a byte, so no caller — a script, a
// URL, a test — can make the program write anywhere else.
//
// The check reads the file system (through the facade): symbolic links in the parent folder are
// resolved before it is compared with the resolved roots, so a link inside a root that points
// outside it is refused, and one outside that points inside is accepted. Stateless; any thread.
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <variant>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin {

class ScriptSnapshotPathPolicy {
  public:
    class ValidationError {
      public:
        enum class Case { outsideAllowedRoots, empty, unsupportedExtension, invalidExistingTarget };

        static ValidationError outsideAllowedRoots(std::string allowedRoots) {
            return ValidationError(Case::outsideAllowedRoots, std::move(allowedRoots));
        }
        static ValidationError empty() { return ValidationError(Case::empty, {}); }
        static ValidationError unsupportedExtension() {
            return ValidationError(Case::unsupportedExtension, {});
        }
        static ValidationError invalidExistingTarget() {
            return ValidationError(Case::invalidExistingTarget, {});
        }

        Case kind() const { return kind_; }
        /// The resolved roots joined by ", " (outsideAllowedRoots only).
        const std::string& allowedRoots() const { return allowedRoots_; }
        /// The text the user sees.
        std::string description() const;
        bool operator==(const ValidationError&) const = default;

      private:
        ValidationError(Case kind, std::string allowedRoots)
            : kind_(kind), allowedRoots_(std::move(allowedRoots)) {}
        Case kind_;
        std::string allowedRoots_;
    };

    /// A refusal of the policy, or the file system's error when an existing item at the path
    /// cannot be looked at.
    using Failure = std::variant<ValidationError, platform::Error>;
    static std::string description(const Failure& failure);

    /// The path to write (expanded and standardized; links in it are not resolved), or why not.
    static tl::expected<std::string, Failure> validate(std::string_view text);

    /// Writes `bytes` to `target`, a path `validate` gave: checks the path again, then makes its
    /// missing folders from the allowed root down and writes the file through a temporary one,
    /// never following a link below the root (a link or folder put in the way meanwhile is
    /// refused, and nothing is made outside the roots). The error's description says what went
    /// wrong.
    static platform::Result<void> write(const std::string& target, std::string_view bytes);

    /// The four folders, in order, as written (not resolved).
    static std::vector<std::string> allowedRoots();
    /// Below the home folder: where development builds and their checks put their pictures.
    static constexpr const char* developerOutputFolder = "Library/Developer/Tovelin/Snapshots";
};

}  // namespace tovelin
