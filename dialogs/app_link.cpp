#include "dialogs/app_link.h"

#include "platform/base/strings.h"

namespace {
std::function<std::string()>& Source() {
    static std::function<std::string()> source;
    return source;
}
std::function<int()>& CoordinateSource() {
    static std::function<int()> source;
    return source;
}
}  // namespace

std::string CurrentUnitName() {
    return Source() ? Source()() : std::string("m");
}

void SetUnitNameSource(std::function<std::string()> source) {
    Source() = std::move(source);
}

int CurrentCoordinateSystem() {
    return CoordinateSource() ? CoordinateSource()() : 1;
}

void SetCoordinateSystemSource(std::function<int()> source) {
    CoordinateSource() = std::move(source);
}

std::vector<std::string> ReservedLayerNames() {
    std::vector<std::string> names;
    for (unsigned id : {19002u, 19003u, 19004u, 19005u, 19006u, 19011u})
        names.push_back(platform::LoadTranslatedString(id));
    return names;
}
