/*
 * Holds the run's plug-in settings; a missing first argument means enabled.
 */
#include "PluginSwitch.h"

bool PluginsEnabled = true;
QString PluginFolder;

bool PluginsEnabledByArguments(const QStringList &arguments)
{
    return !arguments.value(1).toUpper().contains(QLatin1String("NOPLUGIN"));
}
