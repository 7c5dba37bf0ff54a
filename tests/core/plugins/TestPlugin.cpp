// A plug-in for the loader tests; PLUGIN_VARIANT chooses what it reports and exports.
#include "PluginInterface.h"

#include <QLabel>

#include <cstring>
#include <string>

namespace {
// Grows with every recorded call and is not cleared, so it shows the order of calls.
std::string calls;
}

#if PLUGIN_VARIANT != 4
// Variant 4 does not export this function at all, while variant 3 exports it but leaves the
// structure untouched.
MVCRM_PLUGIN_EXPORT void GetInfo(TPluginInfo *info)
{
#if PLUGIN_VARIANT == 1 || PLUGIN_VARIANT == 5
    const char caption[] = "Сделки";
    info->Type = 3;
    info->SubType = 3;
#elif PLUGIN_VARIANT == 2
    const char caption[] = "Nowhere";
    info->Type = 3;
    info->SubType = 0;
#elif PLUGIN_VARIANT == 6
    const char caption[] = "Склад";
    info->Type = 3;
    info->SubType = 32;
#endif
#if PLUGIN_VARIANT != 3
    // Length in bytes without the closing zero, which is not copied either. "Сделки" in UTF-8
    // counts 12, not 6.
    info->CaptionLength = sizeof caption - 1;
    std::memcpy(info->Caption, caption, sizeof caption - 1);
#else
    (void)info; // reports nothing
#endif
}
#endif

MVCRM_PLUGIN_EXPORT void SetSessionInfo(IMVCRMConnector *connector)
{
    calls += connector ? "session;" : "no session;";
}

#if PLUGIN_VARIANT != 5
// Left out of variant 5, which otherwise reports the same as variant 1.
MVCRM_PLUGIN_EXPORT QWidget *ShowWindow(QWidget *, QWidget *host)
{
    // The host is the parent and so deletes the label.
    auto *window = new QLabel(QStringLiteral("plug-in window"), host);
    window->setObjectName(QStringLiteral("pluginWindow"));
    calls += "show;";
    return window;
}
#endif

MVCRM_PLUGIN_EXPORT void RefreshDetailData(std::int32_t bit, std::int32_t id, const char *ids)
{
    calls += "refresh " + std::to_string(bit) + " " + std::to_string(id) + " [" + ids + "];";
}

MVCRM_PLUGIN_EXPORT void RefreshData() {}

// What the program called, for the tests.
MVCRM_PLUGIN_EXPORT const char *TestPluginCalls()
{
    // Points into the string itself, so a later recorded call may invalidate it.
    return calls.c_str();
}
