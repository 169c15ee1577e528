#pragma once
// Where the maker's pages live: the source-hosting account (its repositories, their issue pages),
// the page that lists the maker's applications and the donation page. The addresses are the
// library's settings, kept in this one place; the paths and query keys that callers append
// ("/issues", "/issues/new", "template") are theirs. Texts; any thread.
#include <string>

namespace tovelin {

struct VellProjectLinks {
    /// The maker's account on the source-hosting service, ending in a slash: a repository's
    /// address is this followed by the repository's name.
    static const std::string& repositoryBaseURL();
    /// The maker's page listing its applications.
    static const std::string& moreAppsURL();
    /// The maker's donation page on GitHub Sponsors.
    static const std::string& donationURL();
};

}  // namespace tovelin
