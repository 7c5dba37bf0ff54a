#pragma once

#include <QString>
#include <QStringList>

// Set when the login dialog is shown: whether plug-ins are loaded in this run, and their folder.
extern bool PluginsEnabled;
extern QString PluginFolder;

// False when the first argument after the program, upper-cased, contains "NOPLUGIN".
bool PluginsEnabledByArguments(const QStringList &arguments);
