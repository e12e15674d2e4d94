// The record of a known distance between two named points of a model, also used by the
// list readers to carry two names; the orientation state keeps its known lengths in it.
#pragma once

#include <string>

struct CLength {
    std::string firstName;
    std::string secondName;
    double distance = 0.0;
    double accuracy = 0.0;  // a-priori standard deviation of the distance
};

// The name under which the orientation code knows the record.
using CListEntry = CLength;
