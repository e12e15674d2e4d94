/*
 * Answers the dialogs' questions from the installed host, or from a built-in default while none is
 * installed.
 */
#include "dialogs/app_link.h"

#include "platform/base/strings.h"

namespace {
const CAppLinkHost* g_host = nullptr;

const CAppLinkHost& Host() {
    static const CAppLinkHost none;
    return g_host ? *g_host : none;
}
}  // namespace

// Keeps the pointer, not a copy, so the host must outlive its installation.
void SetAppLinkHost(const CAppLinkHost* host) {
    g_host = host;
}

std::string CurrentUnitName() {
    return Host().GetUnitName();
}

int CurrentCoordinateSystem() {
    return Host().GetCoordinateSystem();
}

std::vector<std::string> ReservedLayerNames() {
    std::vector<std::string> names;
    for (unsigned id : {19002u, 19003u, 19004u, 19005u, 19006u, 19011u})
        names.push_back(platform::LoadTranslatedString(id));
    return names;
}
