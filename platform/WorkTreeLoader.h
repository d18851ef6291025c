#pragma once

#include "GitSupport.h"
#include "IgnorePattern.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What git's ignore rules need of one work tree, read through libgit2: the paths its index tracks,
// its submodules, core.ignorecase, and the patterns of core.excludesFile and info/exclude. The
// .gitignore files inside are read folder by folder as the rules are asked (ReadPatternFile).

using PathList = std::vector<std::string_view>; // sorted bytewise

struct WorkTree
{
    std::string root; // absolute, symlinks resolved, with a trailing '/'
    Git::Index index; // holds the paths below
    PathList tracked; // relative to the root: files and submodules
    PathList submodules;
    std::vector<IgnorePattern> infoExclude;
    std::vector<IgnorePattern> excludesFile;
    bool ignoreCase = false;
};

// `root` as GitWorkTree::root has it. Throws GitFailure for a repository that cannot be read.
// Returns null once `stop` is set, seen within a few milliseconds: libgit2 reads a large index in
// one call it cannot break off (about a second for a million entries), so with a stop flag that
// call runs on a thread of its own, left to finish and clean up alone when the load is stopped.
std::unique_ptr<WorkTree> LoadWorkTree(git_repository *repository, std::string root,
                                       const std::atomic<bool> *stop = nullptr);

// A file of patterns that cannot be read holds none, as git has it. Git does not follow a
// symlinked .gitignore inside the work tree (`followLinks` false).
std::vector<IgnorePattern> ReadPatternFile(const std::string &path, bool followLinks);

inline bool Holds(const PathList &list, std::string_view path)
{
    return std::binary_search(list.begin(), list.end(), path);
}
