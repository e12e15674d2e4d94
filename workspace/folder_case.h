// The names of one folder resolved without regard to case, as ResolvePathCase resolves
// folder + name, the folder read once for all of them: a list of many names beside its folder
// (a damaged one of thousands of lines among them) costs one read of the folder, not one a
// name. The folder's entries are those of the first name that needed them. Beside
// ResolvePathCase in paths.cpp, whose matching it shares.
#pragma once

#include <string>
#include <vector>

class FolderCase {
public:
    // The folder with its trailing '/'.
    explicit FolderCase(std::string folder);
    std::string Resolve(const std::string& name);

private:
    std::string folder_;
    bool listed_ = false;
    bool readable_ = false;
    std::vector<std::string> names_;
};
