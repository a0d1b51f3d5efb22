/*
 * Decides from the locale environment variables whether English is wanted, then installs or
 * removes one compiled-in English translator. Its pointer lives in a single function-local static
 * that InstallEnglish, RemoveEnglish and EnglishInstalled share, so a second install does nothing.
 */
#include "util/translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace Translation {

namespace {
QTranslator *&installed()
{
    static QTranslator *translator = nullptr;
    return translator;
}
} // namespace

bool WantsEnglish(const std::function<QString(const char *)> &env)
{
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = env(name);
        if (value.isEmpty())
            continue;
        // Only the first colon-separated entry of LANGUAGE counts: "ja:en" gives "ja", hence
        // false, without consulting LANG.
        if (qstrcmp(name, "LANGUAGE") == 0)
            value = value.section(QLatin1Char(':'), 0, 0);
        // "en", "en_US.UTF-8", "en@boldquot"; not "eo" nor a locale such as "C".
        return value == QLatin1String("en") || value.startsWith(QLatin1String("en_"))
               || value.startsWith(QLatin1String("en.")) || value.startsWith(QLatin1String("en@"));
    }
    return false;
}

bool WantsEnglish()
{
    return WantsEnglish([](const char *name) { return qEnvironmentVariable(name); });
}

bool InstallEnglish(QCoreApplication *app)
{
    if (installed())
        return true;
    auto *translator = new QTranslator(app);
    // Embedded by the build next to the windows.
    if (!translator->load(QStringLiteral(":/i18n/gathro_en.qm"))) {
        delete translator;
        // Nothing is recorded on failure, so a later call tries the load again.
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return true;
}

void RemoveEnglish(QCoreApplication *)
{
    if (QTranslator *translator = installed()) {
        QCoreApplication::removeTranslator(translator);
        // Deleting the QObject also detaches it from app, its parent, so it is not deleted a
        // second time.
        delete translator;
        installed() = nullptr;
    }
}

bool EnglishInstalled()
{
    return installed() != nullptr;
}

} // namespace Translation
