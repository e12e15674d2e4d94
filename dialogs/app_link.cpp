#include "dialogs/app_link.h"

namespace {
std::function<std::string()>& Source() {
    static std::function<std::string()> source;
    return source;
}
}  // namespace

std::string CurrentUnitName() {
    return Source() ? Source()() : std::string("m");
}

void SetUnitNameSource(std::function<std::string()> source) {
    Source() = std::move(source);
}
