// The folders and the language name that segments put into their paths.
#pragma once

#include <string>

// The directories service's data folder (with its closing separator), or "" without one.
std::string QNDataDirectoryText();
std::string QNPluginDirectoryText();
// The English name of the current language, or "" without a locale.
std::string QNCurrentLanguageName();
// Replaces the first "%Language%" of the path by the current language's name.
void QNExpandLanguage(std::string* path);
