// A profile held in memory for tests: values by "section/key", and the order of writes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/settings.h"

// Both kinds of value are stored as text in one map, so an integer written as 7 reads back as the
// string "7" too. Lookups go through find, so asking for a missing key returns the default and
// adds nothing.
class MemoryProfile : public ProfileAccess {
public:
    int GetProfileInt(const std::string& s, const std::string& k, int def) override {
        auto it = values.find(s + "/" + k);
        // std::stoi throws if the stored text does not begin with a number.
        return it == values.end() ? def : std::stoi(it->second);
    }
    std::string GetProfileString(const std::string& s, const std::string& k,
                                 const std::string& def) override {
        auto it = values.find(s + "/" + k);
        return it == values.end() ? def : it->second;
    }
    void WriteProfileInt(const std::string& s, const std::string& k, int v) override {
        values[s + "/" + k] = std::to_string(v);
        // Repeats are kept: writing one key twice leaves one entry in values and two here.
        order.push_back(s + "/" + k);
    }
    void WriteProfileString(const std::string& s, const std::string& k,
                            const std::string& v) override {
        values[s + "/" + k] = v;
        order.push_back(s + "/" + k);
    }
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
};
