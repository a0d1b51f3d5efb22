/*
 * Loads libcurl at run time the first time CurlApi::Get is called, fills one CurlApi table with
 * every function pointer the program uses, and runs curl's global initialisation. LoadLibcurl does
 * the work and records the first reason it fails. Get keeps its Loaded result in a function-local
 * static behind std::call_once, so threads racing on the first call share a single load. Later
 * calls return the same table, or null with the same stored reason.
 */
#include "fetch/curl_api.h"

#include <QLibrary>

#include <mutex>

namespace {

struct Loaded
{
    CurlApi api{};
    bool ok = false;
    QString error;
};

// Stores the symbol cast to the slot's pointer type. Only the first missing symbol is named in
// error, because later misses find it already set.
template<typename F>
bool Resolve(QLibrary &library, const char *name, F &slot, QString &error)
{
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot && error.isEmpty())
        error = QStringLiteral("%1: %2 is missing").arg(library.fileName(), QLatin1String(name));
    return slot != nullptr;
}

Loaded LoadLibcurl()
{
    Loaded out;
    // The soname the program was built against; the library stays loaded for good.
    QLibrary library(QStringLiteral("curl"), 4);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        out.error = QStringLiteral("libcurl cannot be loaded: %1").arg(library.errorString());
        return out;
    }
    CurlApi &a = out.api;
    QString &e = out.error;
    // The bitwise & rather than && makes every Resolve run even after a miss, so each slot is
    // tried. The message still names the first missing symbol.
    const bool all = Resolve(library, "curl_global_init", a.global_init, e)
                     & Resolve(library, "curl_easy_init", a.easy_init, e)
                     & Resolve(library, "curl_easy_setopt", a.easy_setopt, e)
                     & Resolve(library, "curl_easy_getinfo", a.easy_getinfo, e)
                     & Resolve(library, "curl_easy_cleanup", a.easy_cleanup, e)
                     & Resolve(library, "curl_easy_strerror", a.easy_strerror, e)
                     & Resolve(library, "curl_multi_init", a.multi_init, e)
                     & Resolve(library, "curl_multi_setopt", a.multi_setopt, e)
                     & Resolve(library, "curl_multi_add_handle", a.multi_add_handle, e)
                     & Resolve(library, "curl_multi_remove_handle", a.multi_remove_handle, e)
                     & Resolve(library, "curl_multi_socket_action", a.multi_socket_action, e)
                     & Resolve(library, "curl_multi_info_read", a.multi_info_read, e)
                     & Resolve(library, "curl_multi_cleanup", a.multi_cleanup, e)
                     & Resolve(library, "curl_multi_strerror", a.multi_strerror, e)
                     & Resolve(library, "curl_share_init", a.share_init, e)
                     & Resolve(library, "curl_share_setopt", a.share_setopt, e)
                     & Resolve(library, "curl_share_cleanup", a.share_cleanup, e);
    if (!all)
        return out;
    // Reached only when all symbols resolved. A non-OK result leaves ok false, so Get returns null
    // from then on.
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        out.error = QStringLiteral("libcurl could not be initialised");
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace

const CurlApi *CurlApi::Get(QString *error)
{
    static std::once_flag once;
    static Loaded loaded;
    // The load is tried once per process. A failure is never retried, and every later call reports
    // the same error.
    std::call_once(once, [] { loaded = LoadLibcurl(); });
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}
