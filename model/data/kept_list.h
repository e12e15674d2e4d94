// The list a model save writes beside the files it keeps until it is complete: the names of
// the files the folder held ("name", or "sub/name" for a sub-folder's), each ended by NUL,
// the one byte a file name cannot hold.
#pragma once

#include <set>
#include <string>
#include <string_view>

std::string MakeKeptList(const std::set<std::string>& names);
// The names of a list's bytes. Empty names and names that are no plain file name, or a
// sub-folder's plain name and a plain file name, are left out; a last name without its
// NUL counts as well (the list was written whole, or not at all).
std::set<std::string> ReadKeptList(std::string_view bytes);
