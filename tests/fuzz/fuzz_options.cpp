// The settings store on arbitrary settings file bytes.
#include "fuzz_support.h"

#include "settings/def_opt.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"

using FuzzSupport::Check;

namespace {

// Writes the record's settings text and loads it back into a record that starts from
// the defaults.
QString SaveAndReload(const QString &settings)
{
    FuzzSupport::WriteFile(Paths::SettingsFile(), Codepage::ToCp932(settings));
    Opt() = Options();
    QString error;
    Check(Def_Opt::LoadOptions(&error), "a file just written loads");
    Check(error.isEmpty(), "no message for a good file");
    return Def_Opt::SettingsText(Opt());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::WriteFile(Paths::SettingsFile(),
                           QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    Opt() = Options();
    QString error;
    Check(Def_Opt::LoadOptions(&error), "a small regular file loads");
    const Options &o = Opt();
    Check(int(o.ck_low1) + int(o.ck_low2) + int(o.ck_low3) <= 1, "at most one depth choice");

    const QString first = Def_Opt::SettingsText(o);
    Check(Lib_string::LineCount(first) == 35, "the settings text has 35 lines");
    // Whatever the file held, what the program writes reads back as itself once the
    // first save has normalised it (trimmed blanks, characters code page 932 lacks).
    const QString second = SaveAndReload(first);
    const QString third = SaveAndReload(second);
    Check(second == third, "saved settings read back unchanged");
    return 0;
}
