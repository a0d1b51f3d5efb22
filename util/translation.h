#pragma once
#include <QString>

#include <functional>

class QCoreApplication;

// The windows' captions are written in Japanese; an English translation is compiled in
// and installed when the user's language is English.
namespace Translation {

// True when the language the environment asks for is English: LANGUAGE, else LC_ALL,
// else LC_MESSAGES, else LANG, the first one set and not empty decides. For LANGUAGE,
// a list such as "en:ja", only the first entry counts.
bool WantsEnglish(const std::function<QString(const char *)> &env);
bool WantsEnglish();

// Installs the English translation into the application; false when it cannot be loaded.
bool InstallEnglish(QCoreApplication *app);
// Takes it out again, so the captions are Japanese for windows made afterwards.
void RemoveEnglish(QCoreApplication *app);
bool EnglishInstalled();

} // namespace Translation
