/*
 * Fetches folder names and the language name by going from the framework to one of its services
 * and on to the value, with a fallback wherever a step on the way yields null.
 */
#include "QNResourcePaths.h"

#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"

std::string QNDataDirectoryText() {
    cIQNFramework* framework = QNFrameworkCached();
    cIQNDirectories* directories = framework ? framework->GetDirectories() : nullptr;
    const char* data = directories ? directories->GetDataDirectory() : nullptr;
    // A std::string must not be built from a null pointer, hence the fallback.
    return data ? data : "";
}

std::string QNPluginDirectoryText() {
    cIQNFramework* framework = QNFrameworkCached();
    cIQNDirectories* directories = framework ? framework->GetDirectories() : nullptr;
    const char* plugin = directories ? directories->GetPluginDirectory() : nullptr;
    return plugin ? plugin : "";
}

std::string QNCurrentLanguageName() {
    cIQNFramework* framework = QNFrameworkCached();
    cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
    cQNString name;
    if (locale) {
        locale->GetLanguageName(name, 0);
    }
    return name.Text();
}

void QNExpandLanguage(std::string* path) {
    static const std::string kLanguage = "%Language%";
    const size_t at = path->find(kLanguage);
    if (at != std::string::npos) {
        // The whole marker is cut out: with the language English, "Res/%Language%/x" becomes
        // "Res/English/x". The search is case-sensitive, and a second marker stays.
        path->replace(at, kLanguage.size(), QNCurrentLanguageName());
    }
}
